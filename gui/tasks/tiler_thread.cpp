/*
 * Prepares and then runs one job on the worker thread, with callbacks that lead its progress and
 * cancel checks back to this object. Progress values wait in the pending members until
 * reportProgress, or the end of the run, sends them on. Each run first resets the cancel flag and
 * the progress state, so the object can render again; done is its last signal.
 */
#include "tasks/tiler_thread.h"

#include <QDebug>

#include "job/tiling_job.h"

namespace {

// Shortest time between two progress reports of one stage.
constexpr qint64 kReportIntervalMs = 100;

}  // namespace

TilerThread::TilerThread(TilingJob* job) : job_(job) {}

void TilerThread::reportProgress(int stage, double done, double total)
{
    const bool stageChanged = stage != lastStage_;
    // Sends the old stage's held values before the new stage overwrites them.
    if (stageChanged && pending_) flushProgress();
    lastStage_ = stage;
    pendingDone_ = done;
    pendingTotal_ = total;
    pending_ = true;
    const bool stageEnd = done >= total;
    if (stageChanged || stageEnd || !lastReport_.isValid() || lastReport_.elapsed() >= kReportIntervalMs)
        flushProgress();
}

void TilerThread::flushProgress()
{
    pending_ = false;
    lastReport_.start();
    emit progress(lastStage_, pendingDone_, pendingTotal_);
}

void TilerThread::run()
{
    cancelled_.store(false);
    lastStage_ = -1;
    pending_ = false;
    lastReport_.invalidate();
    ErrorInfo record;
    initError(&record);
    TilingJob* job = job_;
    job->setCancelCallback([this] { return isCancelled() ? 1 : 0; });
    job->setProgressCallback([this](int stage, double done, double total) {
        reportProgress(stage, done, total);
    });
    job->runFlags().keepUnfinished = 1;
    job->runFlags().resume = 1;

    result_ = job->prepare(&record);
    if (result_ != 0) {
        emit error(QString::fromUtf8(errorMessage(&record)));
        clearError(&record);
    } else {
        result_ = job->run(&record);
        if (result_ != 0) {
            // A cancelled run ends without an error message; done(false) alone reports it.
            if (!isCancelled()) emit error(QString::fromUtf8(errorMessage(&record)));
            clearError(&record);
        }
    }
    if (pending_) flushProgress();
    // Failures have cleared the record by now, so what is left is a warning from a job that
    // succeeded.
    if (hasError(&record)) {
        const QString warning = QString::fromUtf8(errorMessage(&record));
        qWarning().noquote() << " TilerThread  error " + warning;
        emit error(warning);
    }
    clearError(&record);
    // The callbacks hold this object, so they leave the job before done hands it back.
    job->setCancelCallback(nullptr);
    job->setProgressCallback(nullptr);
    emit done(result_ == 0);
}
