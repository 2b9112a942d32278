#pragma once
// A bound on the orderly end that a signal asks of the process: once armed,
// a thread of its own runs the owner's end step when the process has had
// `boundSeconds` since the signal to end and has not, whatever the other
// threads do (one may be held for good in a call that never returns or
// never looks at a cancel). The time its threads were kept waiting for a
// processor (processor_waits.h) is not counted: on a busy machine the end
// is slower, not held, and runs to its end. A process whose threads keep
// waiting so is still ended `longestSeconds` after the signal. Both on the
// monotonic clock. A process that ends in time never meets the bound.
//
// The bound is one per process: `arm` is static, so that a signal handler
// can reach it, and at most one SignalBound lives at a time.

#include <initializer_list>
#include <thread>

class SignalBound {
public:
    static constexpr int boundSeconds = 10;
    static constexpr int longestSeconds = 60;

    // Runs on the bound's thread once the bound has passed, with the
    // signal's number, when the bound was armed (monotonic milliseconds) and
    // how much of the time since then was not counted (milliseconds the
    // threads were kept waiting for a processor), while the other threads
    // may still be working. It ends the process; should it return, the
    // process ends with the status 128 + number.
    using EndStep = void (*)(int number, long long armedAtMs, long long waitedMs);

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
