#pragma once
// Work that may wait on a file, run off the window's thread by a fixed
// number of threads at most, however much is asked for at once: what is
// asked for beyond them waits in a queue, so that the memory and the
// threads of a hundred such jobs are those of a few. Urgent jobs (what the
// user looks at) go ahead of the others and may use every thread; the others
// use at most `background` of them, so that a job held in a file that never
// answers keeps no urgent one waiting while a thread is left. With a
// patience, a job that has run that long gives its place up (`setPatience`).
//
// The threads are nobody's to join (a job may wait for good): each job
// counts as waiting work (`waiting_work.h`) from its post until it has
// ended or was dropped from the queue, and the queue's state outlives its
// owner while a job still runs. A job touches no QObject; `postBounded`
// hands its result to the receiver's thread as `runDetached` does.

#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/framework/detached_work.h"

class BoundedWork {
public:
    // Names a job for `hurry` and `drop`: it must stay valid while the job
    // is queued or runs (the job's own stop flag, for example).
    using Key = const void*;

    BoundedWork(int threads, int background);
    // Drops what waits; what runs ends on its own.
    ~BoundedWork();
    BoundedWork(const BoundedWork&) = delete;
    BoundedWork& operator=(const BoundedWork&) = delete;

    // Queues `job` behind those asked for before it; an urgent one goes
    // ahead of every other that waits.
    void post(Key key, std::function<void()> job, bool urgent);
    // The waiting job of `key`, if any, goes ahead of every other, as an
    // urgent one.
    void hurry(Key key);
    // The job of `key` is dropped when it waits; when it runs (and was asked
    // to stop by its owner), it no longer holds its thread's place, so that
    // one held in a file keeps no other waiting.
    void drop(Key key);
    // Those of every key, at once.
    void drop(const std::vector<Key>& keys);
    // From now on a job that has run for `patience` gives its place up as a
    // dropped one does (it still runs and hands its result over), so that
    // jobs held in files that stopped answering keep no later one waiting;
    // at most `overdue` of them at once, so that the threads stay bounded
    // however many files stopped answering. None before it is called.
    void setPatience(std::chrono::milliseconds patience, int overdue);

    struct State;

private:
    std::shared_ptr<State> state_;
};

// Runs `work` by `pool` and hands its result to `done` on the receiver's
// thread, unless the receiver is gone by then.
template <class Work, class Done>
void postBounded(BoundedWork& pool, BoundedWork::Key key, bool urgent, QObject* receiver, Work work, Done done)
{
    pool.post(
        key,
        [mailbox = detached_work_detail::Mailbox::watching(receiver), work = std::move(work),
         done = std::move(done)]() mutable {
            auto result = work();
            mailbox->post(done, result);
        },
        urgent);
}
