#include "render/platform/signal_bound.h"

#include "render/platform/processor_waits.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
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
std::atomic<SignalBound::EndStep> boundEndStep{nullptr};

long long monotonicNanoseconds() noexcept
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

constexpr long long kSecondNs = 1000000000LL;
// How often the bound looks whether the threads wait for a processor.
constexpr long long kLookNs = kSecondNs / 10;

// Sleeps until the process has had the bound's time since `armedNs`, not
// counting the looks that found its threads waiting for a processor, or
// until the longest time has passed; returns the time not counted.
long long waitOutBound(long long armedNs)
{
    ProcessorWaits waits;
    const long long latest = armedNs + SignalBound::longestSeconds * kSecondNs;
    long long lastLook = monotonicNanoseconds();
    long long counted = lastLook - armedNs;
    long long waited = 0;
    while (counted < SignalBound::boundSeconds * kSecondNs && lastLook < latest) {
        const long long left = SignalBound::boundSeconds * kSecondNs - counted;
        sleepUntil(std::min({lastLook + kLookNs, lastLook + left, latest}));
        const long long now = monotonicNanoseconds();
        const long long slice = now - lastLook;
        lastLook = now;
        (waits.waitedSinceLastLook(slice) ? waited : counted) += slice;
    }
    return waited;
}

void watchBound()
{
    const int number = nextByte();
    if (number <= 0) return;
    // An armed bound is not stopped: the owner leaves this thread running.
    const long long armedNs = armedAtNs.load();
    const long long waitedNs = waitOutBound(armedNs);
    if (const SignalBound::EndStep endStep = boundEndStep.load()) endStep(number, armedNs / 1000000, waitedNs / 1000000);
    ::_exit(128 + number);
}

// The thread inherits the mask of its creator.
std::thread startWatcher(std::initializer_list<int> blocked)
{
    sigset_t blockedSet, previous;
    sigemptyset(&blockedSet);
    for (int number : blocked) sigaddset(&blockedSet, number);
    ::pthread_sigmask(SIG_BLOCK, &blockedSet, &previous);
    std::thread watcher(watchBound);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return watcher;
}

}  // namespace

SignalBound::SignalBound(std::initializer_list<int> blocked, EndStep endStep, const char* noPipeMessage)
{
    if (::pipe2(boundPipe, O_CLOEXEC) != 0) {
        std::perror(noPipeMessage);
        return;
    }
    boundEndStep.store(endStep);
    watcher_ = startWatcher(blocked);
}

SignalBound::~SignalBound()
{
    if (!watcher_.joinable()) return;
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

void SignalBound::arm(int number) noexcept
{
    if (boundPipe[1] < 0 || boundArmed.exchange(true)) return;
    armedAtNs.store(monotonicNanoseconds());
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(boundPipe[1], &byte, 1);
}

long long SignalBound::monotonicMilliseconds() noexcept
{
    return monotonicNanoseconds() / 1000000;
}
