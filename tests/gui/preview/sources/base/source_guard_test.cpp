// A source's guard: retiring refuses new users at once and waits for the
// running ones only within its bound; users still running after it count as
// waiting work until the last of them is done.

#include <vector>

#include <gtest/gtest.h>

#include "app/framework/waiting_work.h"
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
    EXPECT_TRUE(source.retireWithin(0));
    EXPECT_TRUE(source.guard()->retired());
    EXPECT_FALSE(SourceUse(source.guard()));
}

}  // namespace
