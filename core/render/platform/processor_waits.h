#pragma once
// Whether the threads of this process are kept waiting for a processor by
// the rest of the machine, from the kernel's own account of each thread (its
// state, and its time on a processor, under /proc/self/task). On a busy
// machine a thread that is ready to run waits its turn, and so do the
// threads that wait on it: the whole process is slower by those waits, not
// held. Threads that crowd each other on the processors the process has
// are not kept waiting by the machine.
//
// A look neither allocates nor locks, so that it can be taken on a thread
// while the others hold any lock. Where the account cannot be read the
// threads never seem to wait.

class ProcessorWaits {
public:
    // The first look; the calling thread is always left out.
    ProcessorWaits() noexcept;
    ProcessorWaits(const ProcessorWaits&) = delete;
    ProcessorWaits& operator=(const ProcessorWaits&) = delete;

    // True when, since the previous look `sinceNs` ago, a thread is ready to
    // run now and has been on a processor for less than half of that time,
    // while the process's threads together had less than half of the time
    // of the processors it may run on. A thread that sleeps or waits on
    // anything else is not waiting for a processor, nor is one that runs as
    // much as it wants (even one that never stops). Takes the next look.
    bool waitedSinceLastLook(long long sinceNs) noexcept;

    // The most threads followed; more are not looked at.
    static constexpr int mostThreads = 1024;

private:
    struct ThreadRun {
        long id;
        long long runNs;  // time on a processor so far
    };

    long self_;
    int processors_;  // those the process may run on
    ThreadRun runs_[mostThreads];
    int runCount_ = 0;
};
