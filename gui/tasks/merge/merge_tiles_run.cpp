// One merge run of the merge list: start, progress, stop, end and the
// preview of the result.

#include <cmath>

#include <QDebug>

#include "app/framework/usage_events.h"
#include "app/registry/service_manager.h"
#include "job/tiling_job.h"
#include "preview/server/tile_server.h"
#include "preview/sources/base/viewer_source.h"
#include "tasks/merge/merge_tiles_service.h"
#include "tasks/merge/merge_tiles_thread.h"

void MergeTilesService::sendScreen(const QString& label)
{
    if (UsageEvents* analytics = ServiceManager::instance()->get<UsageEvents>())
        analytics->sendScreen(label, QString());
}

void MergeTilesService::startMerge()
{
    thread_->wait();  // a stopped run ends before the next one starts
    thread_->clearStop();
    setMergeAborted(false);
    setMerging(true);
    QStringList paths;
    for (ViewerSource* input : std::as_const(inputs_)) paths.append(input->filepath());
    thread_->setJob(job());
    thread_->setOutputFile(outputPath_);
    thread_->setInputFiles(paths);
    thread_->start(QThread::InheritPriority);
}

void MergeTilesService::stopMerge()
{
    setMergeAborted(true);
    setMerging(false);
    thread_->requestStop();
    sendScreen(QStringLiteral("merge-stopped"));
    setStateMessage(tr("Merging stopped"));
}

// The output is not opened here: the worker writes it until it ends, so
// whether a finalizing stage comes shows in the stage numbers alone.
void MergeTilesService::mergeTick(int id, double done, double total)
{
    if (id != currentStage_) {
        currentStage_ = id;
        const int count = inputs_.size();
        setStateMessage(id > count ? tr("Finalizing...") : tr("Merging %1 of %2 ...").arg(id).arg(count));
        sparse();
        if (id > count) expectedExtraStages_ = 1;
    }
    setTotal(total);
    setDone(done);
}

// The worker's result decides: it is true only when the core merged every
// input (finalizing stage included) and the output was closed.
void MergeTilesService::onDone(bool success)
{
    setMerging(false);
    sendScreen(QStringLiteral("merge-finished"));
    currentStage_ = -1;
    expectedExtraStages_ = 0;
    if (success) emit mergeFinished();
    else emit mergeFailed();
}

// A failed run keeps its stage counters until the next successful one.
void MergeTilesService::onError(const QString& error)
{
    setMergeAborted(true);
    setMerging(false);
    thread_->requestStop();
    sendScreen(QStringLiteral("merge-stopped"));
    setStateMessage(tr("Merging stopped"));
    // A stop leaves the core without a message: "Merging stopped" stays.
    if (!error.isEmpty()) {
        qWarning().noquote() << error;
        setStateMessage(error);
    }
    emit mergeFailed();
}

// The result's preview is made off the window's thread (opening a tile set
// may wait on a file beside it) and taken when it comes.
bool MergeTilesService::loadOutputPreview()
{
    const QString extension = outputExtension();
    if (outputPath_.isEmpty() || extension.isEmpty() || !outputPath_.endsWith(extension)) return false;
    removeOutputFile();
    TileServer* server = tileServer();
    if (!server) return false;
    server->addSourceDetached(this, outputPath_, [this](ViewerSource* preview) { takeOutputPreview(preview); });
    return true;
}

void MergeTilesService::takeOutputPreview(ViewerSource* preview)
{
    if (!preview) {
        onError(tr("Failed to create the output file after merging!"));
        return;
    }
    removeOutputFile();
    preview->setParent(this);
    byUid_.insert(preview->uid(), preview);
    setOutputFile(preview);
    emit resultReady();
}
