// Work run on a thread nobody joins: its result reaches the receiver on the
// receiver's thread, and is dropped (released on the worker) when the
// receiver went while the work still ran. Work run by a fixed number of
// threads: what is asked for beyond them waits, urgent jobs first; a
// waiting job dropped is never run, and a running one dropped gives its
// place up.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QThread>

#include "app/framework/bounded_work.h"
#include "app/framework/detached_work.h"
#include "app/framework/grouped_work.h"
#include "app/framework/waiting_work.h"
#include "testkit/backstop.h"

namespace {

TEST(DetachedWork, TheResultReachesTheReceiversThread)
{
    QObject receiver;
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id worker;
    int received = 0;
    bool onReceiversThread = false;
    runDetached(
        &receiver,
        [&worker] {
            worker = std::this_thread::get_id();
            return 7;
        },
        [&](int result) {
            received = result;
            onReceiversThread = QThread::currentThread() == receiver.thread();
        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return received != 0; }, 120000));
    EXPECT_EQ(received, 7);
    EXPECT_TRUE(onReceiversThread);
    EXPECT_NE(worker, caller);
}

TEST(DetachedWork, AResultWhoseReceiverWentIsDropped)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<int> dropped;
    std::future<int> droppedResult = dropped.get_future();
    bool done = false;
    auto* receiver = new QObject;
    runDetached(
        receiver,
        [released] {
            released.wait();
            return 5;
        },
        [&done](int) { done = true; }, [&dropped](int result) { dropped.set_value(result); });
    delete receiver;
    release.set_value();
    ASSERT_EQ(droppedResult.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    EXPECT_EQ(droppedResult.get(), 5);
    QCoreApplication::processEvents();
    EXPECT_FALSE(done);
}

// The program leaves its services in place at exit while such work runs:
// the work counts as waiting from the call on, while its thread runs, and
// until it has handed its result over.
TEST(DetachedWork, ItCountsAsWaitingWorkUntilItHasHandedItsResultOver)
{
    QObject receiver;
    std::promise<void> started;
    std::future<void> running = started.get_future();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    int received = 0;
    ASSERT_TRUE(waitingWorkEnded(0));
    runDetached(
        &receiver,
        [&started, released] {
            started.set_value();
            released.wait();
            return 3;
        },
        [&received](int result) { received = result; });
    EXPECT_FALSE(waitingWorkEnded(0));
    // Asked again once the work's thread runs, held in the work.
    ASSERT_EQ(running.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    EXPECT_FALSE(waitingWorkEnded(0));
    release.set_value();
    EXPECT_TRUE(waitingWorkEnded(120000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received != 0; }, 120000));
    EXPECT_EQ(received, 3);
}

// Jobs that note their start and wait until the test lets them end.
class HeldJobs {
public:
    std::function<void()> job(int name)
    {
        return [this, name] {
            std::unique_lock<std::mutex> held(lock_);
            started_.push_back(name);
            // Its group's jobs running with it, itself counted (a group's
            // names share their tens).
            runningWith_[name] = int(std::count_if(started_.begin(), started_.end(), [this, name](int other) {
                return other / 10 == name / 10 && ended_.count(other) == 0;
            }));
            changed_.notify_all();
            for (;;) {
                changed_.wait(held, [this, name] { return ended_.count(name) != 0 || moving_.count(name) != 0; });
                if (ended_.count(name) != 0) return;
                moving_.erase(name);
                held.unlock();
                GroupedWork::jobMoves();
                held.lock();
            }
        };
    }
    // The job tells its group that it moves on.
    void move(int name)
    {
        {
            const std::lock_guard<std::mutex> held(lock_);
            moving_.insert(name);
        }
        changed_.notify_all();
    }
    void end(int name)
    {
        {
            const std::lock_guard<std::mutex> held(lock_);
            ended_.insert(name);
        }
        changed_.notify_all();
    }
    // The jobs started, in order, once there are `count` of them.
    std::vector<int> startedOnce(size_t count)
    {
        std::unique_lock<std::mutex> held(lock_);
        changed_.wait_for(held, std::chrono::milliseconds(fixtures::kBackstopMs),
                          [this, count] { return started_.size() >= count; });
        return started_;
    }

    // The starts after the first `from`, in order of their names, once
    // there are `count` of them.
    std::vector<int> startsAfter(size_t from, size_t count)
    {
        std::vector<int> started = startedOnce(from + count);
        started.resize(std::max(started.size(), from));
        std::vector<int> after(started.begin() + long(from), started.end());
        std::sort(after.begin(), after.end());
        return after;
    }

    // How many jobs of its group ran, itself counted, when the job started.
    int runningWith(int name)
    {
        const std::lock_guard<std::mutex> held(lock_);
        return runningWith_[name];
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<int> started_;
    std::set<int> ended_;
    std::set<int> moving_;
    std::map<int, int> runningWith_;
};

// Three threads, one of them for jobs that are not urgent. Each step ends
// or drops a job and waits for the next start: the starts show the bound
// and the order, since a job past the bound would have started before the
// one awaited.
TEST(BoundedWork, RunsAFixedNumberAtOnceUrgentFirst)
{
    HeldJobs jobs;
    int keys[10] = {};
    {
        BoundedWork work(3, 1);
        for (int name = 0; name < 4; ++name) work.post(&keys[name], jobs.job(name), false);
        EXPECT_EQ(jobs.startedOnce(1), (std::vector<int>{0}));
        work.post(&keys[4], jobs.job(4), true);
        work.post(&keys[5], jobs.job(5), true);
        std::vector<int> started = jobs.startedOnce(3);
        std::sort(started.begin() + 1, started.end());
        EXPECT_EQ(started, (std::vector<int>{0, 4, 5}));
        // Every thread busy: urgent ones wait, the one asked for last first
        // (the row clicked last is the one looked at), and a hurried one goes
        // ahead of them.
        work.post(&keys[6], jobs.job(6), true);
        work.post(&keys[9], jobs.job(9), true);
        work.hurry(&keys[2]);
        jobs.end(4);
        EXPECT_EQ(jobs.startedOnce(4).back(), 2);
        // A running job dropped gives its place up although it still runs.
        work.drop(&keys[0]);
        EXPECT_EQ(jobs.startedOnce(5).back(), 9);
        jobs.end(5);
        EXPECT_EQ(jobs.startedOnce(6).back(), 6);
        jobs.end(9);
        EXPECT_EQ(jobs.startedOnce(7).back(), 1);
        // A waiting one dropped never runs.
        work.drop(&keys[3]);
        work.post(&keys[7], jobs.job(7), false);
        jobs.end(1);
        EXPECT_EQ(jobs.startedOnce(8).back(), 7);
        // Still waiting when the queue goes: dropped with it.
        work.post(&keys[8], jobs.job(8), false);
    }
    for (int name : {0, 2, 6, 7}) jobs.end(name);
    ASSERT_TRUE(waitingWorkEnded(fixtures::kBackstopMs));
    EXPECT_EQ(jobs.startedOnce(8).size(), 8u);
}

// Two threads and a patience of a millisecond, one job past it at a time:
// the job held longest gives its place up to a third, and the others past
// their patience keep theirs until the overdue one ends.
TEST(BoundedWork, AJobPastItsPatienceGivesItsPlaceUpToABound)
{
    HeldJobs jobs;
    int keys[8] = {};
    {
        BoundedWork work(2, 2);
        work.setPatience(std::chrono::milliseconds(1), 1);
        for (int name = 0; name < 8; ++name) work.post(&keys[name], jobs.job(name), false);
        std::vector<int> started = jobs.startedOnce(3);
        std::sort(started.begin(), started.end());
        EXPECT_EQ(started, (std::vector<int>{0, 1, 2}));
        // The overdue one ends: the one held longest next is overdue in turn.
        jobs.end(0);
        EXPECT_EQ(jobs.startedOnce(4).size(), 4u);
        EXPECT_EQ(jobs.startedOnce(4).back(), 3);
        // One that holds its place ends: the place is free.
        jobs.end(2);
        EXPECT_EQ(jobs.startedOnce(5).size(), 5u);
        EXPECT_EQ(jobs.startedOnce(5).back(), 4);
    }
    // Those still waiting went with the queue.
    for (int name : {1, 3, 4}) jobs.end(name);
    ASSERT_TRUE(waitingWorkEnded(fixtures::kBackstopMs));
    EXPECT_EQ(jobs.startedOnce(5).size(), 5u);
}

TEST(BoundedWork, TheResultReachesTheReceiverUnlessItWent)
{
    int key = 0;
    BoundedWork work(1, 1);
    QObject receiver;
    int received = 0;
    postBounded(work, &key, false, &receiver, [] { return 7; }, [&received](int result) { received = result; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return received != 0; }, fixtures::kBackstopMs));
    EXPECT_EQ(received, 7);

    auto* gone = new QObject;
    postBounded(work, &key, false, gone, [] { return 5; }, [&received](int result) { received = result; });
    delete gone;
    ASSERT_TRUE(waitingWorkEnded(fixtures::kBackstopMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(received, 7);
}

// Two threads in all, two for a group: a group's jobs beyond the threads
// wait although the group has places, and a freed thread goes to the other
// group before the same group's next job, whichever group comes first.
TEST(GroupedWork, AFixedNumberOfThreadsInAllTheGroupsTakingTurns)
{
    HeldJobs jobs;
    int groups[2] = {};
    {
        GroupedWork work(2, 2);
        for (int name : {0, 1, 2, 3}) work.post(&groups[0], jobs.job(name));
        for (int name : {10, 11}) work.post(&groups[1], jobs.job(name));
        EXPECT_EQ(jobs.startsAfter(0, 2), (std::vector<int>{0, 1}));
        jobs.end(0);
        jobs.startedOnce(3);
        jobs.end(1);
        EXPECT_EQ(jobs.startsAfter(2, 2), (std::vector<int>{2, 10}));
        jobs.end(2);
        jobs.end(10);
        EXPECT_EQ(jobs.startsAfter(4, 2), (std::vector<int>{3, 11}));
    }
    for (int name : {0, 1, 2, 3, 10, 11}) jobs.end(name);
    EXPECT_TRUE(waitingWorkEnded(fixtures::kBackstopMs));
}

// A group alone takes up to `alone` threads, however many are free; once
// another group waits, a freed thread goes to it, and the first group falls
// back to its share (its next job starts only once it runs fewer); when no
// other group waits any more, it takes more again. With as many threads in
// all as a group alone may take, each freed thread has one job to go to,
// so the starts show the shares.
TEST(GroupedWork, AGroupAloneTakesMoreThreadsAndItsShareWhileAnotherWaits)
{
    int groups[2] = {};
    const auto sorted = [](std::vector<int> names) {
        std::sort(names.begin(), names.end());
        return names;
    };
    {
        HeldJobs jobs;
        {
            GroupedWork work(2, 8, 4);
            for (int name = 0; name < 6; ++name) work.post(&groups[0], jobs.job(name));
            EXPECT_EQ(sorted(jobs.startedOnce(4)), (std::vector<int>{0, 1, 2, 3}));
            // Another group has free threads at once.
            work.post(&groups[1], jobs.job(10));
            EXPECT_EQ(jobs.startedOnce(5).back(), 10);
            for (int name : {0, 1, 2, 3, 10}) jobs.end(name);
            EXPECT_EQ(jobs.startedOnce(7).size(), 7u);
        }
        for (int name : {4, 5}) jobs.end(name);
        EXPECT_TRUE(waitingWorkEnded(fixtures::kBackstopMs));
        for (int name = 0; name < 6; ++name) EXPECT_LE(jobs.runningWith(name), 4) << name;
    }
    HeldJobs jobs;
    // The start after each end.
    const auto nextAfter = [&jobs](int ended, size_t starts) {
        jobs.end(ended);
        const std::vector<int> started = jobs.startedOnce(starts);
        return started.size() == starts ? started.back() : -1;
    };
    {
        GroupedWork work(2, 4, 4);
        for (int name = 0; name < 6; ++name) work.post(&groups[0], jobs.job(name));
        EXPECT_EQ(sorted(jobs.startedOnce(4)), (std::vector<int>{0, 1, 2, 3}));
        for (int name : {10, 11, 12}) work.post(&groups[1], jobs.job(name));
        EXPECT_EQ(nextAfter(0, 5), 10);
        EXPECT_EQ(nextAfter(1, 6), 11);
        // Below its share again.
        EXPECT_EQ(nextAfter(2, 7), 4);
        EXPECT_EQ(jobs.runningWith(4), 2);
        // The other group's last job starts: it waits no more, and the
        // first takes a third thread.
        EXPECT_EQ(nextAfter(10, 8), 12);
        EXPECT_EQ(nextAfter(11, 9), 5);
        EXPECT_EQ(jobs.runningWith(5), 3);
    }
    for (int name : {3, 4, 5, 12}) jobs.end(name);
    EXPECT_TRUE(waitingWorkEnded(fixtures::kBackstopMs));
}

// A job nobody wants any more leaves its queue unrun, and its group no
// longer counts as waiting: the other group's share is lifted at its next
// turn. Four threads: two for a group while another waits.
TEST(GroupedWork, AJobNobodyWantsIsNeverRunNorWaitedFor)
{
    HeldJobs jobs;
    int groups[2] = {};
    std::atomic<bool> wanted{true};
    std::atomic<bool> ran{false};
    // The start after each end.
    const auto nextAfter = [&jobs](int ended, size_t starts) {
        jobs.end(ended);
        const std::vector<int> started = jobs.startedOnce(starts);
        return started.size() == starts ? started.back() : -1;
    };
    {
        GroupedWork work(2, 4, 4);
        for (int name = 0; name < 4; ++name) work.post(&groups[0], jobs.job(name));
        work.post(&groups[0], [&ran] { ran = true; }, {}, [&wanted] { return wanted.load(); });
        EXPECT_EQ(jobs.startedOnce(4).size(), 4u);
        for (int name : {10, 11, 12, 13}) work.post(&groups[1], jobs.job(name));
        EXPECT_EQ(nextAfter(0, 5), 10);
        EXPECT_EQ(nextAfter(1, 6), 11);
        // At its share while the first group waits; alone once nobody
        // wants the first group's last job.
        wanted = false;
        EXPECT_EQ(nextAfter(2, 7), 12);
        EXPECT_EQ(jobs.runningWith(12), 3);
        EXPECT_EQ(nextAfter(3, 8), 13);
    }
    for (int name : {10, 11, 12, 13}) jobs.end(name);
    EXPECT_TRUE(waitingWorkEnded(fixtures::kBackstopMs));
    EXPECT_FALSE(ran);
}

// Two groups whose jobs all move on share every thread between them.
TEST(GroupedWork, TwoGroupsAtWorkShareAllTheThreads)
{
    HeldJobs jobs;
    int groups[2] = {};
    {
        GroupedWork work(2, 8, 4, std::chrono::milliseconds(60000), 8);
        for (int name = 0; name < 6; ++name) work.post(&groups[0], jobs.job(name));
        EXPECT_EQ(jobs.startedOnce(4).size(), 4u);
        for (int name = 10; name < 16; ++name) work.post(&groups[1], jobs.job(name));
        std::vector<int> started = jobs.startedOnce(8);
        EXPECT_EQ(started.size(), 8u);
        started.resize(8);
        std::sort(started.begin() + 4, started.end());
        EXPECT_EQ(std::vector<int>(started.begin() + 4, started.end()), (std::vector<int>{10, 11, 12, 13}));
        for (int name : {0, 1, 2, 3}) jobs.end(name);
    }
    for (int name : {4, 5, 10, 11, 12, 13, 14, 15}) jobs.end(name);
    EXPECT_TRUE(waitingWorkEnded(fixtures::kBackstopMs));
}

// A group whose jobs do not move for the quiet time is held: its jobs leave
// the threads at work, which go to another group, and it starts none of its
// own until one of its jobs moves on. At most two threads are left in held
// jobs: past that, a third group waits, held too, until a thread is freed.
TEST(GroupedWork, AHeldGroupLeavesItsThreadsToTheOthersUpToABound)
{
    HeldJobs jobs;
    int groups[3] = {};
    {
        GroupedWork work(1, 2, 2, std::chrono::milliseconds(100), 2);
        for (int name : {0, 1, 2}) work.post(&groups[0], jobs.job(name));
        EXPECT_EQ(jobs.startsAfter(0, 2), (std::vector<int>{0, 1}));
        for (int name : {10, 11}) work.post(&groups[1], jobs.job(name));
        EXPECT_EQ(jobs.startsAfter(2, 2), (std::vector<int>{10, 11}));
        EXPECT_TRUE(work.held(&groups[0], std::chrono::milliseconds(0)));
        EXPECT_EQ(work.running(&groups[0]), 2);

        work.post(&groups[2], jobs.job(20));
        EXPECT_TRUE(QTest::qWaitFor([&] { return work.held(&groups[2], std::chrono::milliseconds(0)); },
                                    fixtures::kBackstopMs));
        EXPECT_EQ(work.running(&groups[2]), 0);
        EXPECT_EQ(jobs.startedOnce(4).size(), 4u);
        jobs.end(10);
        EXPECT_EQ(jobs.startsAfter(4, 1), (std::vector<int>{20}));
        // The held group starts its next job once one of its jobs moved.
        jobs.move(0);
        jobs.end(11);
        EXPECT_EQ(jobs.startsAfter(5, 1), (std::vector<int>{2}));
    }
    for (int name : {0, 1, 2, 20}) jobs.end(name);
    EXPECT_TRUE(waitingWorkEnded(fixtures::kBackstopMs));
}

}  // namespace
