#pragma once
// Work that may wait on a file, run off the window's thread on threads of
// the program's own, a fixed number in all however many groups there are,
// the rest queued in order, the groups taking turns at a freed thread. A
// group (the reads of one file) takes a few threads at most while another
// group waits, and more (`alone`) while none does: a share binds only while
// others wait, so a slow file read alone fills its map as fast as the
// threads allow, and a group whose file stops answering holds only those
// threads while the other groups go on. Nothing of it runs on Qt's global
// pool, which Qt's painting needs.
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

    // At most `perGroup` threads for a group while another group waits,
    // `alone` while none does (0: `perGroup` then too), `threads` in all;
    // none of them fewer than `perGroup`.
    GroupedWork(int perGroup, int threads, int alone = 0);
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
    // True when the group holds all the threads it may take now and none
    // of its jobs moved on within `quiet` (none began, ended or told it
    // moves): its file answers no more, for now.
    bool held(Group group, std::chrono::milliseconds quiet) const;
    // Called by a running job, on its own thread, as it makes progress (a
    // read of a slow file between two rows): its group moves on, however
    // long the job takes. Does nothing on another thread.
    static void jobMoves();

    struct State;

private:
    std::shared_ptr<State> state_;
};
