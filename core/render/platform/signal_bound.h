#pragma once
// A bound on the orderly end that a signal asks of the process: once armed,
// a thread of its own runs the owner's end step `boundSeconds` after the
// signal came (the monotonic clock), whatever the other threads do (one may
// be held for good in a call that never returns or never looks at a
// cancel). A process that ends in time never meets it.
//
// The bound is one per process: `arm` is static, so that a signal handler
// can reach it, and at most one SignalBound lives at a time.

#include <initializer_list>
#include <thread>

class SignalBound {
public:
    static constexpr int boundSeconds = 10;

    // Runs on the bound's thread once the bound has passed, with the
    // signal's number and when the bound was armed (monotonic milliseconds),
    // while the other threads may still be working. It ends the process;
    // should it return, the process ends with the status 128 + number.
    using EndStep = void (*)(int number, long long armedAtMs);

    // The signals in `blocked` are blocked on the bound's thread, so that
    // they are handled on the other threads, never on this one.
    SignalBound(std::initializer_list<int> blocked, EndStep endStep, const char* noPipeMessage);
    // Ends the thread unless the bound runs: an armed bound keeps running
    // until the process ends, so that the teardown after the run is held to
    // it too.
    ~SignalBound();
    SignalBound(const SignalBound&) = delete;
    SignalBound& operator=(const SignalBound&) = delete;

    // Starts the bound for the signal `number`; later calls change nothing.
    // Async-signal-safe: called from the signal handler.
    static void arm(int number) noexcept;

    // The monotonic clock in milliseconds, the clock of `armedAtMs`.
    static long long monotonicMilliseconds() noexcept;

private:
    std::thread watcher_;
};
