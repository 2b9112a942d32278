/*
 * Runs the real event loop to check that quitLaterApp ends it with exit code 0, by default after
 * at least 900 ms.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "app/menu/menu_service.h"

namespace {

TEST(MenuService, QuitLaterEndsTheEventLoopAfterTheDelay)
{
    MenuService menu;
    menu.quitLaterApp(0);
    EXPECT_EQ(QCoreApplication::exec(), 0);

    QElapsedTimer clock;
    clock.start();
    menu.quitLaterApp();
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_GE(clock.elapsed(), 900);
}

}  // namespace
