#include "engine/stop_bound.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace {

// Read end, write end. The handler writes the signal's number; the owner
// writes 0 to end an unarmed watcher.
int boundPipe[2] = {-1, -1};
std::atomic<bool> boundArmed{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set in a signal handler");
// When the handler armed the bound (the monotonic clock).
std::atomic<long long> armedAtNs{0};
static_assert(std::atomic<long long>::is_always_lock_free, "set in a signal handler");
std::atomic<StopBound::LastStep> boundLastStep{nullptr};

long long monotonicNanoseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

int nextByte()
{
    for (;;) {
        unsigned char byte = 0;
        const ssize_t got = ::read(boundPipe[0], &byte, 1);
        if (got == 1) return byte;
        if (got < 0 && errno == EINTR) continue;
        return 0;
    }
}

void sleepUntil(long long monotonicNs)
{
    const timespec until{static_cast<time_t>(monotonicNs / 1000000000LL), static_cast<long>(monotonicNs % 1000000000LL)};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

void sayBoundPassed(int number)
{
    const char* abbreviation = ::sigabbrev_np(number);
    char line[160];
    const int length = std::snprintf(line, sizeof line, "\nThe program did not end within %d s of SIG%s; it ends now.\n",
                                     StopBound::boundSeconds, abbreviation ? abbreviation : "NAL");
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

void watchStopBound()
{
    const int number = nextByte();
    if (number <= 0) return;
    // An armed bound is not stopped: the owner leaves this thread running.
    sleepUntil(armedAtNs.load() + StopBound::boundSeconds * 1000000000LL);
    sayBoundPassed(number);
    if (const StopBound::LastStep lastStep = boundLastStep.load()) lastStep(number);
    endAsBySignal(number);
}

// The thread inherits the mask of its creator: the stop signals are handled
// on the other threads, never on this one.
std::thread startWatcher()
{
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    for (int number : {SIGINT, SIGTERM}) sigaddset(&blocked, number);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    std::thread watcher(watchStopBound);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return watcher;
}

}  // namespace

StopBound::StopBound(LastStep lastStep)
{
    if (::pipe2(boundPipe, O_CLOEXEC) != 0) {
        std::perror("No pipe for the bound on stopping; a second Ctrl-C ends the program");
        return;
    }
    boundLastStep.store(lastStep);
    watcher_ = startWatcher();
}

StopBound::~StopBound()
{
    if (!watcher_.joinable()) return;
    boundLastStep.store(nullptr);
    if (boundArmed.load()) {
        watcher_.detach();
        return;
    }
    const unsigned char stop = 0;
    [[maybe_unused]] const ssize_t written = ::write(boundPipe[1], &stop, 1);
    watcher_.join();
    ::close(boundPipe[0]);
    ::close(boundPipe[1]);
    boundPipe[0] = boundPipe[1] = -1;
}

void StopBound::arm(int number) noexcept
{
    if (boundPipe[1] < 0 || boundArmed.exchange(true)) return;
    armedAtNs.store(monotonicNanoseconds());
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(boundPipe[1], &byte, 1);
}
