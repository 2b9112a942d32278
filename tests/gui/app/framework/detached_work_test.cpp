// Work run on a thread nobody joins: its result reaches the receiver on the
// receiver's thread, and is dropped (released on the worker) when the
// receiver went while the work still ran.

#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QThread>

#include "app/framework/detached_work.h"
#include "app/framework/waiting_work.h"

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

}  // namespace
