#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "render/platform/threading.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// True when another thread cannot take the mutex right now.
bool heldElsewhere(Mutex& mutex)
{
    bool taken = false;
    std::thread probe([&] {
        taken = mutex.try_lock();
        if (taken) mutex.unlock();
    });
    probe.join();
    return !taken;
}

TEST(Condition, WaitTimesOutHoldingTheMutex)
{
    Mutex mutex;
    Condition condition(mutex);
    mutex.lock();
    const auto start = Clock::now();
    condition.wait(1000);
    const double waited = secondsSince(start);
    EXPECT_TRUE(heldElsewhere(mutex));
    mutex.unlock();
    EXPECT_GE(waited, 0.9);
    EXPECT_LT(waited, 5.0);
    EXPECT_FALSE(heldElsewhere(mutex));
}

TEST(Condition, SignalWithoutWaiterIsLost)
{
    Mutex mutex;
    Condition condition(mutex);
    condition.signal();
    condition.broadcast();
    std::unique_lock<Mutex> lock(mutex);
    const auto start = Clock::now();
    condition.wait(300);
    EXPECT_GE(secondsSince(start), 0.25);
}

// Starts waiters that each wait once (up to a minute) and returns when all
// of them are inside the wait. Each notes the phase it woke in; the
// destructor wakes and joins whoever still waits.
struct Waiters {
    Mutex mutex;
    Condition condition{mutex};
    int inside = 0;
    int phase = 0;
    std::vector<int> wokenIn;  // the phase each waiter woke in
    std::vector<std::thread> threads;

    explicit Waiters(int count)
    {
        for (int i = 0; i < count; ++i) {
            threads.emplace_back([this] {
                std::unique_lock<Mutex> lock(mutex);
                ++inside;
                condition.wait(60000);
                wokenIn.push_back(phase);
            });
        }
        // A waiter counted under the mutex is waiting once the mutex is free again.
        waitFor([&] { return inside == count; });
    }
    ~Waiters()
    {
        wake(-1, [this] { condition.broadcast(); });
        for (auto& thread : threads)
            if (thread.joinable()) thread.join();
    }

    // Starts a phase and wakes waiters in it, holding the mutex.
    template <class Wake>
    void wake(int next, Wake how)
    {
        std::lock_guard<Mutex> lock(mutex);
        phase = next;
        how();
    }

    // Waits, up to a generous bound, until the condition holds under the mutex.
    template <class Holds>
    bool waitFor(Holds holds)
    {
        const auto start = Clock::now();
        for (;;) {
            {
                std::lock_guard<Mutex> lock(mutex);
                if (holds()) return true;
            }
            if (secondsSince(start) > 30) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    double joinAll()
    {
        const auto start = Clock::now();
        for (auto& thread : threads) thread.join();
        return secondsSince(start);
    }
};

// The signal wakes one waiter; the other stays in the wait until the
// broadcast of the next phase.
TEST(Condition, SignalWakesOneWaiter)
{
    Waiters waiters(2);
    waiters.wake(1, [&] { waiters.condition.signal(); });
    ASSERT_TRUE(waiters.waitFor([&] { return !waiters.wokenIn.empty(); })) << "the signal woke nobody";
    waiters.wake(2, [&] { waiters.condition.broadcast(); });
    EXPECT_LT(waiters.joinAll(), 30.0);
    EXPECT_EQ(std::count(waiters.wokenIn.begin(), waiters.wokenIn.end(), 1), 1) << "waiters the signal woke";
    EXPECT_EQ(std::count(waiters.wokenIn.begin(), waiters.wokenIn.end(), 2), 1) << "waiters the broadcast woke";
}

TEST(Condition, BroadcastWakesThreeWaiters)
{
    Waiters waiters(3);
    waiters.wake(1, [&] { waiters.condition.broadcast(); });
    EXPECT_LT(waiters.joinAll(), 30.0);  // a waiter left asleep would take a minute
    EXPECT_EQ(waiters.wokenIn, std::vector<int>(3, 1));
}

}  // namespace
