#pragma once
// A job for a thread pool of the program's own (never Qt's global pool,
// which the window's painting needs): runs one callable; the pool deletes
// it afterwards.

#include <QObject>
#include <QRunnable>

#include <functional>
#include <utility>

class Worker : public QObject, public QRunnable {
    Q_OBJECT

public:
    explicit Worker(std::function<void()> job = {}) : job_(std::move(job)) { setAutoDelete(true); }

    void run() override
    {
        if (job_) job_();
    }

signals:
    void finished();

private:
    std::function<void()> job_;
};
