#pragma once
// The bound on the stop that Ctrl-C or SIGTERM asks of a console program:
// once armed, a thread of its own ends the process when it has had
// `boundSeconds` to stop and has not, whatever the other threads do (one
// may be held for good inside a GDAL call that never looks at the cancel);
// the time its threads were kept waiting for a processor is not counted,
// up to `longestSeconds` after the signal (signal_bound.h). It ends it as a
// second signal would: one line on the standard error stream giving the
// whole seconds since the signal, the owner's last step (the clean-up a
// stopped run does), and the process killed by that signal.
// A run that answers the stop in time ends the usual way and never meets it.

#include "render/platform/signal_bound.h"

class StopBound {
public:
    static constexpr int boundSeconds = SignalBound::boundSeconds;

    // Runs on the bound's thread before the process ends, with the signal's
    // number, while the other threads may still be working.
    using LastStep = void (*)(int signalNumber);

    explicit StopBound(LastStep lastStep = nullptr);
    // Ends the thread unless the bound runs: an armed bound keeps running
    // until the process ends, so that the teardown after the run is held to
    // it too (the last step is dropped: the run ended by itself).
    ~StopBound();
    StopBound(const StopBound&) = delete;
    StopBound& operator=(const StopBound&) = delete;

    // Starts the bound for the signal `number`; later calls change nothing.
    // Async-signal-safe: called from the signal handler.
    static void arm(int number) noexcept { SignalBound::arm(number); }

private:
    SignalBound bound_;
};
