#include <gtest/gtest.h>

#include <atomic>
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

// Starts waiters that each wait once (up to 10 s) and returns when all of
// them are inside the wait.
struct Waiters {
    Mutex mutex;
    Condition condition{mutex};
    int inside = 0;
    std::atomic<int> woken{0};
    std::vector<std::thread> threads;

    explicit Waiters(int count)
    {
        for (int i = 0; i < count; ++i) {
            threads.emplace_back([this] {
                std::unique_lock<Mutex> lock(mutex);
                ++inside;
                condition.wait(10000);
                ++woken;
            });
        }
        // A waiter counted under the mutex is waiting once the mutex is free again.
        for (;;) {
            std::unique_lock<Mutex> lock(mutex);
            if (inside == count) return;
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    double joinAll()
    {
        const auto start = Clock::now();
        for (auto& thread : threads) thread.join();
        return secondsSince(start);
    }
};

TEST(Condition, SignalWakesOneWaiter)
{
    Waiters waiters(2);
    {
        std::lock_guard<Mutex> lock(waiters.mutex);
        waiters.condition.signal();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(waiters.woken.load(), 1);
    waiters.condition.broadcast();
    EXPECT_LT(waiters.joinAll(), 5.0);
}

TEST(Condition, BroadcastWakesThreeWaiters)
{
    Waiters waiters(3);
    {
        std::lock_guard<Mutex> lock(waiters.mutex);
        waiters.condition.broadcast();
    }
    EXPECT_LT(waiters.joinAll(), 5.0);  // a waiter left asleep would take 10 s
    EXPECT_EQ(waiters.woken.load(), 3);
}

}  // namespace
