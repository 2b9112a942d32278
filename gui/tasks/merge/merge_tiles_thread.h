#pragma once
// The worker of one merge: creates the output tile set from the first
// input's metadata and merges every input into it through the core, with
// progress and stop going through the task's job. A run that fails or is
// stopped removes the output it created.

#include <atomic>

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QThread>

#include "job/base/error_info.h"

class TilingJob;

class MergeTilesThread : public QThread {
    Q_OBJECT

public:
    explicit MergeTilesThread(TilingJob* job);
    // Stops a running merge and waits for it, so that the job outlives it.
    ~MergeTilesThread() override;

    // Only while the thread is not running.
    void setOutputFile(const QString& path);
    void setInputFiles(const QStringList& paths);
    void setJob(TilingJob* job);
    // Asks the core's cancel callback to stop the merge; clearStop, before a
    // start, forgets an earlier request.
    void requestStop();
    void clearStop();

signals:
    void progress(int stage, double done, double total);
    void error(const QString& msg);
    void done(bool success);

protected:
    void run() override;

private:
    int merge();
    void cleanUp();
    void reportProgress(int stage, double done, double total);

    TilingJob* job_ = nullptr;
    ErrorInfo error_;
    QString outputPath_;
    QStringList inputPaths_;
    int result_ = -1;
    std::atomic_bool stop_{false};
    int lastStage_ = -1;
    QElapsedTimer sinceReport_;
};
