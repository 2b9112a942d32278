#include "engine/stop_bound.h"

#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace {

std::atomic<StopBound::LastStep> boundLastStep{nullptr};

// The line gives the whole seconds that passed since the signal: the
// bound's own time, and more when the process was kept waiting for a
// processor.
void sayBoundPassed(int number, long long armedAtMs)
{
    const char* abbreviation = ::sigabbrev_np(number);
    const long long passedSeconds = (SignalBound::monotonicMilliseconds() - armedAtMs) / 1000;
    char line[160];
    const int length = std::snprintf(line, sizeof line, "\nThe program did not end within %lld s of SIG%s; it ends now.\n",
                                     passedSeconds, abbreviation ? abbreviation : "NAL");
    if (length > 0) [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, size_t(length));
}

// What a second signal does: the signal's default action, for the whole
// process (the handler has already put it back).
[[noreturn]] void endAsBySignal(int number)
{
    ::signal(number, SIG_DFL);
    sigset_t own;
    sigemptyset(&own);
    sigaddset(&own, number);
    ::pthread_sigmask(SIG_UNBLOCK, &own, nullptr);
    ::raise(number);
    ::_exit(128 + number);
}

void endAfterBound(int number, long long armedAtMs, long long /*waitedMs*/)
{
    sayBoundPassed(number, armedAtMs);
    if (const StopBound::LastStep lastStep = boundLastStep.load()) lastStep(number);
    endAsBySignal(number);
}

// The end step, with the owner's last step in place before the bound can run.
SignalBound::EndStep endStepWith(StopBound::LastStep lastStep)
{
    boundLastStep.store(lastStep);
    return endAfterBound;
}

}  // namespace

// The stop signals are handled on the other threads, never on the bound's.
StopBound::StopBound(LastStep lastStep)
    : bound_({SIGINT, SIGTERM}, endStepWith(lastStep), "No pipe for the bound on stopping; a second Ctrl-C ends the program")
{
}

StopBound::~StopBound()
{
    boundLastStep.store(nullptr);
}
