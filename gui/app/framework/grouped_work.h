#pragma once
// Work that may wait on a file, run off the window's thread on threads of
// the program's own, a fixed number in all however many groups there are,
// and a few at most for each group (the reads of one file), the rest queued
// in order, the groups taking turns at a freed thread: a group whose file
// stops answering holds only its own few threads, and the other groups go
// on. Nothing of it runs on Qt's global pool, which Qt's painting needs.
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

    // At most `perGroup` threads for a group, `threads` (no fewer) in all.
    GroupedWork(int perGroup, int threads);
    // Drops what waits; what runs ends on its own.
    ~GroupedWork();
    GroupedWork(const GroupedWork&) = delete;
    GroupedWork& operator=(const GroupedWork&) = delete;

    // Queues `job` behind the others of its group; `dropped`, when given,
    // runs instead of it on the dropping thread when the job is dropped
    // before it ran.
    void post(Group group, std::function<void()> job, std::function<void()> dropped = {});
    // Drops the group's waiting jobs; those that run end on their own.
    void drop(Group group);
    // True when every place of the group is taken and none changed hands
    // within `quiet`: its file answers no more, for now.
    bool held(Group group, std::chrono::milliseconds quiet) const;

    struct State;

private:
    std::shared_ptr<State> state_;
};
