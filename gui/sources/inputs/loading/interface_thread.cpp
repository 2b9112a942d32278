/*
 * Compares the calling thread with the model's own; a mismatch is counted atomically and logged,
 * and the caller carries on.
 */
#include "sources/inputs/loading/interface_thread.h"

#include <atomic>

#include <QDebug>

namespace {
std::atomic<int> violations{0};
}

void expectModelThread(const QObject* model, const char* what)
{
    if (QThread::currentThread() == model->thread()) return;
    ++violations;
    qCritical() << what << "changed a model outside its thread";
}

int modelThreadViolations() { return violations.load(); }
