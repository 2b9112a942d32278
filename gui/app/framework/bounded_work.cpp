#include "app/framework/bounded_work.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace bounded_work_detail {

struct Job {
    BoundedWork::Key key = nullptr;
    std::function<void()> run;
    bool urgent = false;
    // Counted from the post, so that a quit right after it already sees it.
    std::shared_ptr<WaitingWorkScope> counted;
};

using Clock = std::chrono::steady_clock;

// A job taken by a thread: it holds one of the places until it ends, is
// dropped or has run past the patience (then it is overdue until it ends or
// is dropped).
struct Place {
    BoundedWork::Key key = nullptr;
    bool urgent = false;
    bool held = true;
    Clock::time_point started = Clock::now();
    bool overdue = false;
};

}  // namespace bounded_work_detail

using bounded_work_detail::Job;
using bounded_work_detail::Place;

struct BoundedWork::State {
    std::mutex lock;
    int threads = 1;
    int background = 1;
    std::deque<Job> urgent;
    std::deque<Job> waiting;
    std::list<std::shared_ptr<Place>> running;
    int held = 0;
    int heldBackground = 0;
    std::chrono::milliseconds patience{0};
    int maxOverdue = 0;
    int overdue = 0;
    // Whether a thread watches the patience of the places held.
    bool watching = false;
    std::condition_variable released;

    // Under the lock: the next job a free place may take, its place held.
    std::optional<Job> take(std::shared_ptr<Place>& place)
    {
        if (held >= threads) return std::nullopt;
        std::deque<Job>* from = !urgent.empty() ? &urgent
                                : (!waiting.empty() && heldBackground < background) ? &waiting
                                                                                     : nullptr;
        if (!from) return std::nullopt;
        Job job = std::move(from->front());
        from->pop_front();
        place = std::make_shared<Place>(Place{job.key, job.urgent});
        running.push_back(place);
        ++held;
        if (!job.urgent) ++heldBackground;
        return job;
    }

    // Under the lock: the job ended or was dropped.
    void release(Place& place)
    {
        giveUp(place);
        if (place.overdue) {
            place.overdue = false;
            --overdue;
        }
        released.notify_all();
    }

    // Under the lock: the place is free for another job.
    void giveUp(Place& place)
    {
        if (!place.held) return;
        place.held = false;
        --held;
        if (!place.urgent) --heldBackground;
    }

    // Under the lock: the place held longest (places are taken in order).
    Place* heldLongest()
    {
        for (const std::shared_ptr<Place>& place : running)
            if (place->held) return place.get();
        return nullptr;
    }
};

namespace {

void serve(const std::shared_ptr<BoundedWork::State>& state, Job job, std::shared_ptr<Place> place);

void watchPatience(const std::shared_ptr<BoundedWork::State>& state);

// Under the lock: a thread for each job that a free place may take now.
void dispatch(const std::shared_ptr<BoundedWork::State>& state)
{
    std::shared_ptr<Place> place;
    while (std::optional<Job> job = state->take(place))
        std::thread(serve, state, std::move(*job), std::move(place)).detach();
    if (state->patience.count() > 0 && !state->watching && state->heldLongest()) {
        state->watching = true;
        std::thread(watchPatience, state).detach();
    }
}

// While places are held: each one held past the patience is given up, the
// longest held first, while fewer than the most overdue are.
void watchPatience(const std::shared_ptr<BoundedWork::State>& state)
{
    std::unique_lock<std::mutex> held(state->lock);
    while (Place* longest = state->heldLongest()) {
        const auto due = longest->started + state->patience;
        if (std::chrono::steady_clock::now() < due) {
            state->released.wait_until(held, due);
        } else if (state->overdue >= state->maxOverdue) {
            state->released.wait(held);
        } else {
            state->giveUp(*longest);
            longest->overdue = true;
            ++state->overdue;
            dispatch(state);
        }
    }
    state->watching = false;
}

// A thread's life: its job, then the next one its place may take.
void serve(const std::shared_ptr<BoundedWork::State>& state, Job job, std::shared_ptr<Place> place)
{
    for (;;) {
        job.run();
        std::optional<Job> next;
        {
            const std::lock_guard<std::mutex> held(state->lock);
            state->release(*place);
            state->running.remove(place);
            next = state->take(place);
        }
        // Released after the job's result was handed over and its place given back.
        job = Job();
        if (!next) return;
        job = std::move(*next);
    }
}

bool removeWaiting(std::deque<Job>& queue, BoundedWork::Key key, std::optional<Job>* removed)
{
    const auto found = std::find_if(queue.begin(), queue.end(), [key](const Job& job) { return job.key == key; });
    if (found == queue.end()) return false;
    if (removed) *removed = std::move(*found);
    queue.erase(found);
    return true;
}

}  // namespace

BoundedWork::BoundedWork(int threads, int background) : state_(std::make_shared<State>())
{
    state_->threads = std::max(threads, 1);
    state_->background = std::clamp(background, 1, state_->threads);
}

BoundedWork::~BoundedWork()
{
    std::deque<Job> dropped;
    const std::lock_guard<std::mutex> held(state_->lock);
    dropped.swap(state_->waiting);
    dropped.insert(dropped.end(), std::make_move_iterator(state_->urgent.begin()),
                   std::make_move_iterator(state_->urgent.end()));
    state_->urgent.clear();
}

void BoundedWork::post(Key key, std::function<void()> job, bool urgent)
{
    Job queued{key, std::move(job), urgent, std::make_shared<WaitingWorkScope>()};
    const std::lock_guard<std::mutex> held(state_->lock);
    if (urgent) {
        state_->urgent.push_front(std::move(queued));
    } else {
        state_->waiting.push_back(std::move(queued));
    }
    dispatch(state_);
}

void BoundedWork::hurry(Key key)
{
    const std::lock_guard<std::mutex> held(state_->lock);
    std::optional<Job> job;
    if (!removeWaiting(state_->waiting, key, &job) && !removeWaiting(state_->urgent, key, &job)) return;
    job->urgent = true;
    state_->urgent.push_front(std::move(*job));
    dispatch(state_);
}

void BoundedWork::setPatience(std::chrono::milliseconds patience, int overdue)
{
    const std::lock_guard<std::mutex> held(state_->lock);
    state_->patience = patience;
    state_->maxOverdue = std::max(overdue, 0);
    dispatch(state_);
}

void BoundedWork::drop(Key key) { drop(std::vector<Key>{key}); }

// All of them first: a place given up goes to a job that stays.
void BoundedWork::drop(const std::vector<Key>& keys)
{
    std::vector<Job> dropped;  // released once the lock is
    const std::lock_guard<std::mutex> held(state_->lock);
    for (const Key key : keys) {
        std::optional<Job> job;
        if (removeWaiting(state_->waiting, key, &job) || removeWaiting(state_->urgent, key, &job)) {
            dropped.push_back(std::move(*job));
            continue;
        }
        for (const std::shared_ptr<Place>& place : state_->running)
            if (place->key == key) state_->release(*place);
    }
    dispatch(state_);
}
