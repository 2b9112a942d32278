#include "app/framework/grouped_work.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "app/framework/waiting_work.h"

namespace grouped_work_detail {

using Clock = std::chrono::steady_clock;

struct GroupedJob {
    std::function<void()> run;
    std::function<void()> dropped;
    // Counted from the post, so that a quit right after it already sees it.
    std::shared_ptr<WaitingWorkScope> counted;
    std::function<bool()> wanted;

    bool unwanted() const { return wanted && !wanted(); }
};

// A job on its thread: among the threads at work until its group is held
// and it is left out of their count.
struct JobAtWork {
    bool counted = true;
};

struct GroupQueue {
    std::deque<GroupedJob> waiting;
    std::vector<std::shared_ptr<JobAtWork>> atWork;
    // Those of `atWork` still counted among the threads at work.
    int running = 0;
    // When a job of the group last began, ended or told it moves on.
    Clock::time_point moved;

    bool quietFor(Clock::time_point now, std::chrono::milliseconds quiet) const
    {
        return !atWork.empty() && now - moved >= quiet;
    }
};

// A job taken from its queue, with its group: a thread's next work.
struct TakenJob {
    const void* group;
    GroupedJob job;
    std::shared_ptr<JobAtWork> atWork;
};

}  // namespace grouped_work_detail

using grouped_work_detail::Clock;
using grouped_work_detail::GroupedJob;
using grouped_work_detail::GroupQueue;
using grouped_work_detail::JobAtWork;
using grouped_work_detail::TakenJob;

struct GroupedWork::State {
    std::mutex lock;
    // Told of posts and of held groups that move again: the watch of held
    // groups looks again.
    std::condition_variable changed;
    int perGroup = 1;
    int alone = 1;
    int threads = 1;
    std::chrono::milliseconds quiet{0};
    int heldMost = 0;
    int running = 0;  // of every group, counted
    int left = 0;     // left in held jobs, out of the count
    bool closing = false;
    std::map<Group, GroupQueue> groups;
    // Where the search for the next job starts, so that groups take turns.
    Group turn = nullptr;
    // Jobs nobody wants any more, taken out of their queues: freed once
    // the lock is let go, since what they hold may call back here.
    std::vector<GroupedJob> unwanted;

    // Under the lock: whether the group is held by the pool's quiet time.
    bool heldNow(const GroupQueue& queue, Clock::time_point now) const
    {
        return quiet.count() > 0 && queue.quietFor(now, quiet);
    }

    // Under the lock: the jobs at the front of the queue nobody wants any
    // more leave it.
    void prune(GroupQueue& queue)
    {
        while (!queue.waiting.empty() && queue.waiting.front().unwanted()) {
            unwanted.push_back(std::move(queue.waiting.front()));
            queue.waiting.pop_front();
        }
    }

    bool waits(GroupQueue& queue)
    {
        prune(queue);
        return !queue.waiting.empty();
    }

    // Under the lock: the groups other than `group` with jobs waiting that
    // may start them (a held group starts none).
    int othersWaiting(Group group, Clock::time_point now)
    {
        return int(std::count_if(groups.begin(), groups.end(), [this, group, now](auto& entry) {
            return entry.first != group && !heldNow(entry.second, now) && waits(entry.second);
        }));
    }

    // Under the lock: the threads the group may hold now, the threads
    // shared between the groups waiting.
    int placesOf(Group group, Clock::time_point now)
    {
        const int others = othersWaiting(group, now);
        if (others == 0) return alone;
        return std::clamp(threads / (others + 1), perGroup, alone);
    }

    // Under the lock: the jobs of held groups leave the count of threads at
    // work, up to `heldMost` of them in all.
    void leaveHeld(Clock::time_point now)
    {
        for (auto& [group, queue] : groups) {
            if (!heldNow(queue, now)) continue;
            for (const std::shared_ptr<JobAtWork>& job : queue.atWork) {
                if (!job->counted || left >= heldMost) continue;
                job->counted = false;
                --queue.running;
                --running;
                ++left;
            }
        }
    }

    // Under the lock: every thread that may be at work is in a held job,
    // and no more may be left out.
    bool choked(Clock::time_point now) const
    {
        return quiet.count() > 0 && running >= threads && left >= heldMost
               && std::all_of(groups.begin(), groups.end(), [this, now](const auto& entry) {
                      return entry.second.running == 0 || heldNow(entry.second, now);
                  });
    }

    // Under the lock: the next job of the group, its place taken, when one
    // waits and the group and the pool have a thread for it.
    std::optional<TakenJob> take(Group group, GroupQueue& queue, Clock::time_point now)
    {
        if (!waits(queue) || running >= threads || heldNow(queue, now) || queue.running >= placesOf(group, now))
            return std::nullopt;
        TakenJob taken{group, std::move(queue.waiting.front()), std::make_shared<JobAtWork>()};
        queue.waiting.pop_front();
        queue.atWork.push_back(taken.atWork);
        ++queue.running;
        ++running;
        queue.moved = now;
        return taken;
    }

    // Under the lock: held jobs left out, then every job that may start
    // now, one group after the other from the one after the last served,
    // round after round; the groups left without jobs are forgotten.
    std::vector<TakenJob> takeAll()
    {
        const Clock::time_point now = Clock::now();
        leaveHeld(now);
        std::vector<TakenJob> taken;
        for (bool more = true; more && running < threads;) {
            more = false;
            auto next = groups.upper_bound(turn);
            for (size_t seen = 0; seen < groups.size() && running < threads; ++seen, ++next) {
                if (next == groups.end()) next = groups.begin();
                std::optional<TakenJob> job = take(next->first, next->second, now);
                if (!job) continue;
                turn = next->first;
                taken.push_back(std::move(*job));
                more = true;
            }
        }
        std::erase_if(groups, [](const auto& entry) {
            return entry.second.atWork.empty() && entry.second.waiting.empty();
        });
        return taken;
    }

    // Under the lock: when the next group at work may be held, if a job
    // waits for a thread meanwhile.
    std::optional<Clock::time_point> nextHold(Clock::time_point now)
    {
        std::optional<Clock::time_point> next;
        bool waiting = false;
        for (auto& [group, queue] : groups) {
            waiting = waiting || waits(queue);
            if (queue.running == 0 || heldNow(queue, now)) continue;
            const Clock::time_point held = queue.moved + quiet;
            if (!next || held < *next) next = held;
        }
        return waiting ? next : std::nullopt;
    }

    // Under the lock: a group without jobs is forgotten.
    void forgetIdle(Group group)
    {
        const auto found = groups.find(group);
        if (found != groups.end() && found->second.atWork.empty() && found->second.waiting.empty())
            groups.erase(found);
    }

    // Under the lock: the place of a job of `group` given back.
    void release(Group group, const std::shared_ptr<JobAtWork>& job)
    {
        if (job->counted)
            --running;
        else
            --left;
        const auto found = groups.find(group);
        if (found == groups.end()) return;
        if (job->counted) --found->second.running;
        std::erase(found->second.atWork, job);
        found->second.moved = Clock::now();
        forgetIdle(group);
    }
};

namespace {

// The job this thread runs, for its word that it moves on.
struct RunningHere {
    GroupedWork::State* state = nullptr;
    GroupedWork::Group group = nullptr;
    // When it last told its group, so that a job reporting every row takes
    // the pool's lock a few times a second at most.
    Clock::time_point told;
};
thread_local RunningHere runningHere;
constexpr std::chrono::milliseconds movesTold{50};

void serveGroups(const std::shared_ptr<GroupedWork::State>& state, TakenJob taken);

// Each job but the first `from` on a thread of its own.
void startThreads(const std::shared_ptr<GroupedWork::State>& state, std::vector<TakenJob>& taken, size_t from)
{
    for (size_t i = from; i < taken.size(); ++i) std::thread(serveGroups, state, std::move(taken[i])).detach();
}

// A thread's life: its job, then the next of any group while one may
// start; a freed place may let more start at once (a group's share lifted
// when the others' queues empty), each on a thread of its own.
void serveGroups(const std::shared_ptr<GroupedWork::State>& state, TakenJob taken)
{
    for (;;) {
        runningHere = {state.get(), taken.group, Clock::now()};
        taken.job.run();
        runningHere = RunningHere();
        std::vector<GroupedJob> unwanted;
        std::vector<TakenJob> next;
        {
            const std::lock_guard<std::mutex> held(state->lock);
            state->release(taken.group, taken.atWork);
            next = state->takeAll();
            unwanted.swap(state->unwanted);
        }
        // Released once its place was given back.
        taken.job = GroupedJob();
        if (next.empty()) return;
        startThreads(state, next, 1);
        taken = std::move(next.front());
    }
}

// The watch of held groups: once a group at work has not moved for the
// quiet time while jobs wait, its jobs leave the count and the waiting
// jobs get threads. Ends with the pool's owner.
void watchHeld(const std::shared_ptr<GroupedWork::State>& state)
{
    std::unique_lock<std::mutex> lock(state->lock);
    while (!state->closing) {
        std::vector<TakenJob> taken = state->takeAll();
        std::vector<GroupedJob> unwanted;
        unwanted.swap(state->unwanted);
        if (!taken.empty() || !unwanted.empty()) {
            lock.unlock();
            startThreads(state, taken, 0);
            unwanted.clear();
            lock.lock();
            continue;
        }
        if (const std::optional<Clock::time_point> next = state->nextHold(Clock::now()))
            state->changed.wait_until(lock, *next);
        else
            state->changed.wait(lock);
    }
}

// Runs outside the lock: a dropped job's own word, then its count released.
void releaseDropped(std::deque<GroupedJob>& dropped)
{
    for (GroupedJob& job : dropped)
        if (job.dropped) job.dropped();
    dropped.clear();
}

}  // namespace

GroupedWork::GroupedWork(int perGroup, int threads, int alone, std::chrono::milliseconds quiet, int heldMost)
    : state_(std::make_shared<State>())
{
    state_->perGroup = std::max(perGroup, 1);
    state_->alone = std::max(alone, state_->perGroup);
    state_->threads = std::max(threads, state_->perGroup);
    state_->quiet = std::max(quiet, std::chrono::milliseconds(0));
    state_->heldMost = std::max(heldMost, 0);
    if (state_->quiet.count() > 0) std::thread(watchHeld, state_).detach();
}

GroupedWork::~GroupedWork()
{
    std::deque<GroupedJob> dropped;
    {
        const std::lock_guard<std::mutex> held(state_->lock);
        state_->closing = true;
        for (auto& [group, queue] : state_->groups) {
            std::move(queue.waiting.begin(), queue.waiting.end(), std::back_inserter(dropped));
            queue.waiting.clear();
        }
    }
    state_->changed.notify_all();
    releaseDropped(dropped);
}

void GroupedWork::post(Group group, std::function<void()> job, std::function<void()> dropped,
                       std::function<bool()> wanted)
{
    GroupedJob queued{std::move(job), std::move(dropped), std::make_shared<WaitingWorkScope>(), std::move(wanted)};
    std::vector<GroupedJob> unwanted;
    std::vector<TakenJob> taken;
    {
        const std::lock_guard<std::mutex> held(state_->lock);
        state_->groups[group].waiting.push_back(std::move(queued));
        taken = state_->takeAll();
        unwanted.swap(state_->unwanted);
    }
    state_->changed.notify_all();
    startThreads(state_, taken, 0);
}

void GroupedWork::drop(Group group)
{
    std::vector<GroupedJob> unwanted;
    std::deque<GroupedJob> dropped;
    std::vector<TakenJob> taken;
    {
        const std::lock_guard<std::mutex> held(state_->lock);
        const auto found = state_->groups.find(group);
        if (found == state_->groups.end()) return;
        dropped.swap(found->second.waiting);
        state_->forgetIdle(group);
        // The others' share may be lifted now that this group waits no more.
        taken = state_->takeAll();
        unwanted.swap(state_->unwanted);
    }
    startThreads(state_, taken, 0);
    releaseDropped(dropped);
}

void GroupedWork::jobMoves()
{
    if (!runningHere.state) return;
    const auto now = Clock::now();
    if (now - runningHere.told < movesTold) return;
    runningHere.told = now;
    State& state = *runningHere.state;
    bool wasHeld = false;
    {
        const std::lock_guard<std::mutex> held(state.lock);
        const auto found = state.groups.find(runningHere.group);
        if (found == state.groups.end()) return;
        wasHeld = state.heldNow(found->second, now);
        found->second.moved = now;
    }
    // A held group's waiting jobs may start again.
    if (wasHeld) state.changed.notify_all();
}

bool GroupedWork::held(Group group, std::chrono::milliseconds quiet) const
{
    std::vector<GroupedJob> unwanted;
    const std::lock_guard<std::mutex> held(state_->lock);
    const auto now = Clock::now();
    const auto found = state_->groups.find(group);
    if (found == state_->groups.end()) return false;
    GroupQueue& queue = found->second;
    const bool result = queue.quietFor(now, quiet)
                        || (queue.atWork.empty() && state_->waits(queue) && state_->choked(now));
    unwanted.swap(state_->unwanted);
    return result;
}

int GroupedWork::running(Group group) const
{
    const std::lock_guard<std::mutex> held(state_->lock);
    const auto found = state_->groups.find(group);
    return found == state_->groups.end() ? 0 : int(found->second.atWork.size());
}
