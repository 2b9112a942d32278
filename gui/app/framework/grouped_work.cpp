#include "app/framework/grouped_work.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "app/framework/waiting_work.h"

namespace grouped_work_detail {

struct GroupedJob {
    std::function<void()> run;
    std::function<void()> dropped;
    // Counted from the post, so that a quit right after it already sees it.
    std::shared_ptr<WaitingWorkScope> counted;
    std::function<bool()> wanted;

    bool unwanted() const { return wanted && !wanted(); }
};

struct GroupQueue {
    std::deque<GroupedJob> waiting;
    int running = 0;
    // When a job of the group last began, ended or told it moves on.
    std::chrono::steady_clock::time_point moved;
};

// A job taken from its queue, with its group: a thread's next work.
struct TakenJob {
    const void* group;
    GroupedJob job;
};

}  // namespace grouped_work_detail

using grouped_work_detail::GroupedJob;
using grouped_work_detail::GroupQueue;
using grouped_work_detail::TakenJob;

struct GroupedWork::State {
    std::mutex lock;
    int perGroup = 1;
    int alone = 1;
    int threads = 1;
    int running = 0;  // of every group
    std::map<Group, GroupQueue> groups;
    // Where the search for the next job starts, so that groups take turns.
    Group turn = nullptr;
    // Jobs nobody wants any more, taken out of their queues: freed once
    // the lock is let go, since what they hold may call back here.
    std::vector<GroupedJob> unwanted;

    // Under the lock: the jobs at the front of the queue nobody wants any
    // more leave it.
    void prune(GroupQueue& queue)
    {
        while (!queue.waiting.empty() && queue.waiting.front().unwanted()) {
            unwanted.push_back(std::move(queue.waiting.front()));
            queue.waiting.pop_front();
        }
    }

    // Under the lock: whether a group other than `group` has jobs waiting.
    bool othersWait(Group group)
    {
        return std::any_of(groups.begin(), groups.end(), [this, group](auto& entry) {
            if (entry.first == group) return false;
            prune(entry.second);
            return !entry.second.waiting.empty();
        });
    }

    // Under the lock: the threads the group may hold now.
    int placesOf(Group group) { return othersWait(group) ? perGroup : alone; }

    // Under the lock: the next job of the group, its place taken, when one
    // waits and the group and the pool have a thread for it.
    std::optional<GroupedJob> take(Group group, GroupQueue& queue)
    {
        prune(queue);
        if (queue.waiting.empty() || running >= threads || queue.running >= placesOf(group)) return std::nullopt;
        GroupedJob job = std::move(queue.waiting.front());
        queue.waiting.pop_front();
        ++queue.running;
        ++running;
        queue.moved = std::chrono::steady_clock::now();
        return job;
    }

    // Under the lock: every job that may start now, one group after the
    // other from the one after the last served, round after round; the
    // groups left without jobs are forgotten.
    std::vector<TakenJob> takeAll()
    {
        std::vector<TakenJob> taken;
        for (bool more = true; more && running < threads;) {
            more = false;
            auto next = groups.upper_bound(turn);
            for (size_t seen = 0; seen < groups.size() && running < threads; ++seen, ++next) {
                if (next == groups.end()) next = groups.begin();
                std::optional<GroupedJob> job = take(next->first, next->second);
                if (!job) continue;
                turn = next->first;
                taken.push_back({turn, std::move(*job)});
                more = true;
            }
        }
        std::erase_if(groups, [](const auto& entry) {
            return entry.second.running == 0 && entry.second.waiting.empty();
        });
        return taken;
    }

    // Under the lock: a group without jobs is forgotten.
    void forgetIdle(Group group)
    {
        const auto found = groups.find(group);
        if (found != groups.end() && found->second.running == 0 && found->second.waiting.empty()) groups.erase(found);
    }

    // Under the lock: a place of `group` given back.
    void release(Group group)
    {
        --running;
        const auto found = groups.find(group);
        if (found == groups.end()) return;
        --found->second.running;
        found->second.moved = std::chrono::steady_clock::now();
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
    std::chrono::steady_clock::time_point told;
};
thread_local RunningHere runningHere;
constexpr std::chrono::milliseconds movesTold{50};

void serveGroups(const std::shared_ptr<GroupedWork::State>& state, TakenJob taken);

// Each job but the first on a thread of its own; the first is the caller's.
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
        runningHere = {state.get(), taken.group, std::chrono::steady_clock::now()};
        taken.job.run();
        runningHere = RunningHere();
        std::vector<GroupedJob> unwanted;
        std::vector<TakenJob> next;
        {
            const std::lock_guard<std::mutex> held(state->lock);
            state->release(taken.group);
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

// Runs outside the lock: a dropped job's own word, then its count released.
void releaseDropped(std::deque<GroupedJob>& dropped)
{
    for (GroupedJob& job : dropped)
        if (job.dropped) job.dropped();
    dropped.clear();
}

}  // namespace

GroupedWork::GroupedWork(int perGroup, int threads, int alone) : state_(std::make_shared<State>())
{
    state_->perGroup = std::max(perGroup, 1);
    state_->alone = std::max(alone, state_->perGroup);
    state_->threads = std::max(threads, state_->perGroup);
}

GroupedWork::~GroupedWork()
{
    std::deque<GroupedJob> dropped;
    {
        const std::lock_guard<std::mutex> held(state_->lock);
        for (auto& [group, queue] : state_->groups) {
            std::move(queue.waiting.begin(), queue.waiting.end(), std::back_inserter(dropped));
            queue.waiting.clear();
        }
    }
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
    const auto now = std::chrono::steady_clock::now();
    if (now - runningHere.told < movesTold) return;
    runningHere.told = now;
    const std::lock_guard<std::mutex> held(runningHere.state->lock);
    const auto found = runningHere.state->groups.find(runningHere.group);
    if (found != runningHere.state->groups.end()) found->second.moved = now;
}

bool GroupedWork::held(Group group, std::chrono::milliseconds quiet) const
{
    std::vector<GroupedJob> unwanted;
    const std::lock_guard<std::mutex> held(state_->lock);
    const auto found = state_->groups.find(group);
    const bool allTaken = found != state_->groups.end() && found->second.running >= state_->placesOf(group);
    unwanted.swap(state_->unwanted);
    return allTaken && std::chrono::steady_clock::now() - found->second.moved >= quiet;
}
