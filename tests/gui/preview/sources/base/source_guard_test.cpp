// A source's guard: retiring refuses new users at once and waits for the
// running ones only within its bound, or not at all, leaving the last of
// them what frees the source; users still running after it count as
// waiting work until the last of them is done.

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/framework/waiting_work.h"
#include "guitestkit/held_read.h"
#include "preview/sources/base/source_guard.h"
#include "preview/sources/base/viewer_source.h"

namespace {

TEST(SourceGuard, UsersPastTheBoundCountAsWaitingWorkUntilTheyEnd)
{
    ViewerSource idle;
    ViewerSource busy;
    SourceUse running(busy.guard());
    ASSERT_TRUE(running);
    { SourceUse done(idle.guard()); }

    const std::vector guards{idle.guard(), busy.guard()};
    EXPECT_FALSE(retireAll(guards, 50));
    EXPECT_FALSE(SourceUse(idle.guard()));
    EXPECT_FALSE(SourceUse(busy.guard()));
    EXPECT_FALSE(waitingWorkEnded(0));
    EXPECT_EQ(running.get(), &busy);

    running = SourceUse();
    EXPECT_TRUE(waitingWorkEnded(60000));
    EXPECT_TRUE(busy.guard()->retire(0));
}

// Every guard of a retirement is waited for and counted, wherever the owner
// lists it: one read ending leaves the other counted until it ends too.
TEST(SourceGuard, EveryGuardPastTheBoundIsCounted)
{
    ASSERT_TRUE(waitingWorkEnded(60000));  // nothing else counts below
    ViewerSource first;
    ViewerSource idle;
    ViewerSource last;
    SourceUse firstRead(first.guard());
    SourceUse lastRead(last.guard());
    ASSERT_TRUE(firstRead && lastRead);

    const std::vector guards{first.guard(), idle.guard(), last.guard()};
    EXPECT_FALSE(retireAll(guards, 50));
    for (const auto& guard : guards) EXPECT_TRUE(guard->retired());

    firstRead = SourceUse();
    EXPECT_FALSE(waitingWorkEnded(0)) << "the read of the last guard is not counted";
    lastRead = SourceUse();
    EXPECT_TRUE(waitingWorkEnded(60000));
}

TEST(SourceGuard, RetiringWithoutRunningUsersEndsAtOnce)
{
    ViewerSource source;
    { SourceUse done(source.guard()); }
    EXPECT_TRUE(source.retireOrLeave());
    EXPECT_TRUE(source.guard()->retired());
    EXPECT_FALSE(SourceUse(source.guard()));
}

// Retiring without a wait: the step left to the running users is taken by
// the last of them, on its own thread, and they count as waiting work until
// it has run; with none running the step stays the caller's.
TEST(SourceGuard, TheLastRunningUserTakesTheStepLeftToIt)
{
    ASSERT_TRUE(waitingWorkEnded(60000));  // nothing else counts below
    ViewerSource source;
    SourceUse first(source.guard());
    guitest::HeldRead last(source.guard());
    ASSERT_TRUE(first && last.reading());
    int runs = 0;
    std::thread::id ranOn;
    EXPECT_FALSE(source.guard()->retireThen([&] {
        ++runs;
        ranOn = std::this_thread::get_id();
    }));
    EXPECT_FALSE(SourceUse(source.guard()));

    first = SourceUse();
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(waitingWorkEnded(0));
    ASSERT_TRUE(last.end());
    EXPECT_EQ(runs, 1);
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(waitingWorkEnded(0));

    ViewerSource idle;
    EXPECT_TRUE(idle.guard()->retireThen([&runs] { ++runs; }));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(waitingWorkEnded(0));
}

}  // namespace
