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
};

struct GroupQueue {
    std::deque<GroupedJob> waiting;
    int running = 0;
    // When a place of the group last changed hands.
    std::chrono::steady_clock::time_point moved;
};

}  // namespace grouped_work_detail

using grouped_work_detail::GroupedJob;
using grouped_work_detail::GroupQueue;

struct GroupedWork::State {
    std::mutex lock;
    int perGroup = 1;
    int threads = 1;
    int running = 0;  // of every group
    std::map<Group, GroupQueue> groups;
    // Where the search for the next job starts, so that groups take turns.
    Group turn = nullptr;

    // Under the lock: the next job of `group` when a place of it and a
    // thread are free, the place taken.
    std::optional<GroupedJob> take(Group group)
    {
        const auto found = groups.find(group);
        if (found == groups.end()) return std::nullopt;
        GroupQueue& queue = found->second;
        if (queue.waiting.empty() || queue.running >= perGroup || running >= threads) {
            if (queue.running == 0 && queue.waiting.empty()) groups.erase(found);
            return std::nullopt;
        }
        GroupedJob job = std::move(queue.waiting.front());
        queue.waiting.pop_front();
        ++queue.running;
        ++running;
        queue.moved = std::chrono::steady_clock::now();
        return job;
    }

    // Under the lock: the next job of any group that has a free place, the
    // groups after the last served first; its group in `group`.
    std::optional<GroupedJob> takeAny(Group* group)
    {
        auto next = groups.upper_bound(turn);
        for (size_t seen = 0; seen < groups.size(); ++seen, ++next) {
            if (next == groups.end()) next = groups.begin();
            GroupQueue& queue = next->second;
            if (queue.waiting.empty() || queue.running >= perGroup) continue;
            *group = turn = next->first;
            return take(*group);
        }
        return std::nullopt;
    }

    // Under the lock: a place of `group` given back.
    void release(Group group)
    {
        const auto found = groups.find(group);
        --running;
        if (found == groups.end()) return;
        GroupQueue& queue = found->second;
        --queue.running;
        queue.moved = std::chrono::steady_clock::now();
        if (queue.running == 0 && queue.waiting.empty()) groups.erase(found);
    }
};

namespace {

// A thread's life: its job, then the next of any group while one waits
// with a place free.
void serveGroups(const std::shared_ptr<GroupedWork::State>& state, GroupedWork::Group group, GroupedJob job)
{
    for (;;) {
        job.run();
        std::optional<GroupedJob> next;
        {
            const std::lock_guard<std::mutex> held(state->lock);
            state->release(group);
            next = state->takeAny(&group);
        }
        // Released once its place was given back.
        job = GroupedJob();
        if (!next) return;
        job = std::move(*next);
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

GroupedWork::GroupedWork(int perGroup, int threads) : state_(std::make_shared<State>())
{
    state_->perGroup = std::max(perGroup, 1);
    state_->threads = std::max(threads, state_->perGroup);
}

GroupedWork::~GroupedWork()
{
    std::deque<GroupedJob> dropped;
    {
        const std::lock_guard<std::mutex> held(state_->lock);
        for (auto& [group, queue] : state_->groups)
            std::move(queue.waiting.begin(), queue.waiting.end(), std::back_inserter(dropped));
        for (auto& [group, queue] : state_->groups) queue.waiting.clear();
    }
    releaseDropped(dropped);
}

void GroupedWork::post(Group group, std::function<void()> job, std::function<void()> dropped)
{
    GroupedJob queued{std::move(job), std::move(dropped), std::make_shared<WaitingWorkScope>()};
    const std::lock_guard<std::mutex> held(state_->lock);
    state_->groups[group].waiting.push_back(std::move(queued));
    if (std::optional<GroupedJob> next = state_->take(group))
        std::thread(serveGroups, state_, group, std::move(*next)).detach();
}

void GroupedWork::drop(Group group)
{
    std::deque<GroupedJob> dropped;
    {
        const std::lock_guard<std::mutex> held(state_->lock);
        const auto found = state_->groups.find(group);
        if (found == state_->groups.end()) return;
        dropped.swap(found->second.waiting);
        if (found->second.running == 0) state_->groups.erase(found);
    }
    releaseDropped(dropped);
}

bool GroupedWork::held(Group group, std::chrono::milliseconds quiet) const
{
    const std::lock_guard<std::mutex> held(state_->lock);
    const auto found = state_->groups.find(group);
    if (found == state_->groups.end()) return false;
    const GroupQueue& queue = found->second;
    return queue.running >= state_->perGroup && std::chrono::steady_clock::now() - queue.moved >= quiet;
}
