/*
 * Turns SIGINT and SIGTERM into a cooperative stop: the handler sets a process-wide flag, which
 * the job reads through its cancel callback, and arms StopBound. InterruptStop installs the
 * handlers and puts the default dispositions back when destroyed. Once set, the flag stays set.
 */
#include "engine/interrupts.h"

#include <signal.h>

#include <atomic>

#include "job/tiling_job.h"

namespace {

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set in a signal handler");

void setDisposition(int signalNumber, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
}

void onInterrupt(int number)
{
    stopRequested.store(true);
    // The next one takes the default way out: the process ends at once.
    setDisposition(SIGINT, SIG_DFL);
    setDisposition(SIGTERM, SIG_DFL);
    StopBound::arm(number);
}

}  // namespace

InterruptStop::InterruptStop(TilingJob& job, StopBound::LastStep lastStep) : bound_(lastStep)
{
    // `bound_` is constructed before the handlers go in, since a signal may arrive at once.
    setDisposition(SIGINT, onInterrupt);
    setDisposition(SIGTERM, onInterrupt);
    job.setCancelCallback([] { return interruptRequested() ? 1 : 0; });
}

InterruptStop::~InterruptStop()
{
    setDisposition(SIGINT, SIG_DFL);
    setDisposition(SIGTERM, SIG_DFL);
}

bool interruptRequested()
{
    return stopRequested.load();
}
