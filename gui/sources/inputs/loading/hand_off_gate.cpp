/*
 * Posts a worker's function to the context's event loop and blocks the worker on a condition
 * variable until that function has run or the gate closes; mutex_ guards closed_ and the ticket's
 * flag.
 */
#include "sources/inputs/loading/hand_off_gate.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>

bool HandOffGate::run(const std::function<void()>& work)
{
    if (QThread::currentThread() == context_->thread()) {
        if (isClosed()) return false;
        work();
        return true;
    }
    auto ticket = std::make_shared<Ticket>();
    QMutexLocker lock(&mutex_);
    if (closed_) return false;
    // The queued call shares ownership of the gate and the ticket, because close() can release the
    // worker before that call runs.
    std::shared_ptr<HandOffGate> self = shared_from_this();
    QMetaObject::invokeMethod(
        context_,
        [self, ticket, work] {
            if (self->isClosed()) return;
            work();
            QMutexLocker done(&self->mutex_);
            ticket->done = true;
            self->finished_.wakeAll();
        },
        Qt::QueuedConnection);
    while (!ticket->done && !closed_) finished_.wait(&mutex_);
    return ticket->done;
}

void HandOffGate::close()
{
    QMutexLocker lock(&mutex_);
    closed_ = true;
    finished_.wakeAll();
}

bool HandOffGate::isClosed() const
{
    QMutexLocker lock(&mutex_);
    return closed_;
}
