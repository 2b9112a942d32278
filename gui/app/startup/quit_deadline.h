#pragma once
// The bound on the orderly quit that a termination signal asks for: once
// armed, a thread of its own ends the process when it has had
// `boundSeconds` to quit and has not, whatever the other threads do (the
// window's thread may be held in a call that never returns); the time its
// threads were kept waiting for a processor is not counted, up to
// `longestSeconds` after the signal (signal_bound.h). It ends it with one
// line on the standard error stream, giving the whole seconds since the
// signal, and the status a process killed by that signal shows (128 + its
// number). Tile stores are crash-safe, so a render
// ended so is a stopped run that can be resumed.
//
// With VELMORA_QUIT_BOUND_RECORD set to 1 when the bound is made, the line
// is followed by the program's own record of the bound, "quit bound: armed
// at A ms, ended at E ms, W ms of it waiting for a processor" (the
// monotonic clock), so that a test can tell the bound it held without
// timing the process from outside.

#include "render/platform/signal_bound.h"

class QuitDeadline {
public:
    static constexpr int boundSeconds = SignalBound::boundSeconds;

    QuitDeadline();
    // Ends the thread unless the bound runs: an armed bound keeps running
    // until the process ends, so that the teardown after the event loop is
    // held to it too.
    ~QuitDeadline() = default;
    QuitDeadline(const QuitDeadline&) = delete;
    QuitDeadline& operator=(const QuitDeadline&) = delete;

    // Starts the bound for the signal `number`; later calls change nothing.
    // Async-signal-safe: called from the signal handler.
    static void arm(int number) noexcept { SignalBound::arm(number); }

private:
    SignalBound bound_;
};
