#pragma once
// Hand-offs from a worker thread to the interface thread, and the check that
// a model changes only on the interface thread.

#include <type_traits>

#include <QMetaObject>
#include <QObject>
#include <QThread>

// Runs `work` on the thread of `context` and waits for its result; runs it
// at once when the caller is already on that thread.
template <class Work>
auto runOnThreadOf(QObject* context, Work work) -> std::invoke_result_t<Work>
{
    using Result = std::invoke_result_t<Work>;
    if (QThread::currentThread() == context->thread()) return work();
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(context, work, Qt::BlockingQueuedConnection);
    } else {
        Result result{};
        QMetaObject::invokeMethod(context, work, Qt::BlockingQueuedConnection, &result);
        return result;
    }
}

// Logs a critical line naming `what` when the caller is not on the thread of
// `model`; the count of such calls is kept for the tests.
void expectModelThread(const QObject* model, const char* what);
int modelThreadViolations();
