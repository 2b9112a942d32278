#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickWindow>

#include "app/menu/menu_service.h"
#include "app/pages/page_history_service.h"
#include "app/registry/service_manager.h"
#include "app/startup/main_window_fixture.h"
#include "tasks/task.h"
#include "tasks/tasks_service.h"
#include "tasks/tiler_service.h"

namespace {

using MainWindow = MainWindowFixture;

TEST_F(MainWindow, TheFirstPageMakesATaskAndEntersTheHistory)
{
    const ServiceManager* registry = ServiceManager::instance();
    Task* task = registry->get<TasksService>()->active();
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->workflow(), Task::None);
    EXPECT_TRUE(window->property("hasSelectedTask").toBool());
    EXPECT_EQ(window->property("tiler").value<QObject*>(), task->tiler());
    EXPECT_EQ(window->property("sources").value<QObject*>(), task->property("sources").value<QObject*>());
    EXPECT_EQ(registry->get<PageHistoryService>()->pages(), 1);
    EXPECT_TRUE(window->title().startsWith(QStringLiteral("Velmora Engine 14.1"))) << window->title().toStdString();
}

TEST_F(MainWindow, QuitFromTheMenuHidesTheWindowAndEndsTheLoop)
{
    emit ServiceManager::instance()->get<MenuService>()->quitClicked();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

}  // namespace
