#pragma once
// Work on a thread the program cannot stop and does not join, because it may
// wait on a file for good: a loader in the open of a file, a tile set opened
// by `runDetached`. Such work may still reach the services when it ends, so
// the program must not free them under it: at exit it asks how long such
// work is still running (`waitingWorkEnded`), and ends without its teardown
// when the work has not ended within a bound.

// Counts the work running in its scope.
class WaitingWorkScope {
public:
    WaitingWorkScope();
    ~WaitingWorkScope();
    WaitingWorkScope(const WaitingWorkScope&) = delete;
    WaitingWorkScope& operator=(const WaitingWorkScope&) = delete;
};

// True as soon as no such work runs; false when some still runs after
// `boundMs` milliseconds (0: asks without waiting).
bool waitingWorkEnded(int boundMs);
