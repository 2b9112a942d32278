#pragma once
// Hands work from a worker thread to the thread of a context object (the
// interface thread) and waits until it has run there. Once closed (the owner
// is going away), no further work runs and a waiting worker is released, so
// joining the worker never deadlocks with a hand-off in flight.

#include <QMutex>
#include <QObject>
#include <QWaitCondition>

#include <functional>
#include <memory>

class HandOffGate : public std::enable_shared_from_this<HandOffGate> {
public:
    explicit HandOffGate(QObject* context) : context_(context) {}

    // True once `work` has run on the context's thread (at once when the
    // caller is on it); false, without running it, when the gate is closed.
    bool run(const std::function<void()>& work);
    // Refuses further work and releases a waiting worker.
    void close();
    bool isClosed() const;

private:
    struct Ticket {
        bool done = false;
    };

    QObject* context_;
    mutable QMutex mutex_;
    QWaitCondition finished_;
    bool closed_ = false;
};
