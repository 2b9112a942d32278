#pragma once
// Work that may wait on a file, run off the window's thread on threads of
// the program's own, a fixed number at work however many groups there are,
// the rest queued in order, the groups taking turns at a freed thread. A
// group (the reads of one file) takes up to `alone` threads while no other
// group waits, and a fair part of them while others do (the threads shared
// between the groups waiting, never fewer than `perGroup`): a slow file read
// alone fills its map as fast as its share allows, and two slow files share
// the threads between them.
//
// A group none of whose jobs moved within the pool's quiet time (none
// began, ended or told it moves) is held: its file answers no more, for
// now. Its jobs leave the count of threads at work, so that the pool starts
// threads for the other groups however many files stop answering, and the
// group starts no new job until one of its jobs moves on. A job left so
// keeps its thread until its file answers; the thread then ends or serves
// the queues again. At most `heldMost` threads are left in held jobs: past
// that, held jobs keep their place in the count. Nothing of it runs on Qt's
// global pool, which Qt's painting needs.
//
// The threads are nobody's to join (a job may wait for good): each job
// counts as waiting work (`waiting_work.h`) from its post until it has
// ended or was dropped from its queue, and the pool's state outlives its
// owner while a job still runs. A job touches no QObject.

#include <chrono>
#include <functional>
#include <memory>

class GroupedWork {
public:
    // Names a group: it must stay valid while a job of it is queued or runs
    // (the jobs may hold what it points to).
    using Group = const void*;

    // At most `perGroup` threads for a group while as many groups wait as
    // share `threads` that way, `alone` while none does (0: `perGroup` then
    // too), `threads` at work in all; none of them fewer than `perGroup`.
    // With a `quiet` time, a group none of whose jobs moved within it is
    // held (above), and up to `heldMost` threads are left in held jobs;
    // without one (zero), jobs never leave the count.
    GroupedWork(int perGroup, int threads, int alone = 0, std::chrono::milliseconds quiet = {},
                int heldMost = 0);
    // Drops what waits; what runs ends on its own.
    ~GroupedWork();
    GroupedWork(const GroupedWork&) = delete;
    GroupedWork& operator=(const GroupedWork&) = delete;

    // Queues `job` behind the others of its group; `dropped`, when given,
    // runs instead of it on the dropping thread when the job is dropped
    // before it ran. `wanted`, when given, is asked while the job waits: a
    // job nobody wants any more leaves the queue unrun (neither it nor
    // `dropped` runs), and no longer counts as its group waiting.
    void post(Group group, std::function<void()> job, std::function<void()> dropped = {},
              std::function<bool()> wanted = {});
    // Drops the group's waiting jobs; those that run end on their own.
    void drop(Group group);
    // True when jobs of the group run and none of them moved within `quiet`
    // (none began, ended or told it moves): its file answers no more, for
    // now. It stays so, however its queue empties, until one moves. True
    // too for a group whose jobs wait while every thread the pool may start
    // is in a held job.
    bool held(Group group, std::chrono::milliseconds quiet) const;
    // The group's jobs running now, those left in held reads included.
    int running(Group group) const;
    // Called by a running job, on its own thread, as it makes progress (a
    // read of a slow file between two rows): its group moves on, however
    // long the job takes. Does nothing on another thread.
    static void jobMoves();

    struct State;

private:
    std::shared_ptr<State> state_;
};
