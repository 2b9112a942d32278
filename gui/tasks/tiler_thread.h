#pragma once
// The worker thread of one task's render: installs the job's progress and
// cancel callbacks, prepares and runs the job and reports progress, errors
// and the outcome as signals (queued to the interface thread).
//
// Per-tile progress is coalesced: a report goes out when the stage changes,
// when the stage ends (done reaches total) or when enough time has passed
// since the last one; the last values of each stage always reach the
// interface.

#include <atomic>

#include <QElapsedTimer>
#include <QThread>

class TilingJob;

class TilerThread : public QThread {
    Q_OBJECT

public:
    explicit TilerThread(TilingJob* job);

    // The job the next run renders; set before start, never during a run.
    void setJob(TilingJob* job) { job_ = job; }
    TilingJob* job() const { return job_; }
    int result() const { return result_; }

    // From any thread.
    void cancel() { cancelled_.store(true); }
    bool isCancelled() const { return cancelled_.load(); }
    void reportProgress(int stage, double done, double total);

signals:
    void progress(int stage, double done, double total);
    void error(const QString& msg);
    void done(bool success);

protected:
    void run() override;

private:
    void flushProgress();

    TilingJob* job_;
    int result_ = -1;
    std::atomic<bool> cancelled_{false};
    // Coalescing of progress reports; worker thread only.
    QElapsedTimer lastReport_;
    int lastStage_ = -1;
    double pendingDone_ = 0.0;
    double pendingTotal_ = 0.0;
    bool pending_ = false;
};
