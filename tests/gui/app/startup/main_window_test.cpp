/*
 * Loads the real services and the QML main window for each test, then checks the state right after
 * start and the way out through the menu. Set-up registers the services with the engine, loads the
 * interface into it and takes the expected warnings. The tests then compare window properties with
 * the objects that the service registry hands out.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include "app/loader/service_loader.h"
#include "app/menu/menu_service.h"
#include "app/pages/page_history_service.h"
#include "app/registry/service_manager.h"
#include "app/startup/startup_steps.h"
#include "support/fixtures.h"
#include "support/message_capture.h"
#include "tasks/task.h"
#include "tasks/tasks_service.h"
#include "tasks/tiler_service.h"

namespace {

// The real loader and main window, without the web engine.
class MainWindow : public testing::Test {
protected:
    void SetUp() override
    {
        loader->registerServices(engine.get());
        guitest::takeWarnings(QStringLiteral("Couldn't bind TileServer to port"));
        startup::loadUserInterface(*engine);
        // Qt 6.4's web-view module says this of its value types when the
        // pages that hold a web view are compiled; no view starts here.
        guitest::takeWarnings(QStringLiteral("is neither a QObject"));
        ASSERT_EQ(engine->rootObjects().size(), 1);
        // The cast gives null when the root object is not a window, which the assertion after it
        // catches.
        window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        // The engine goes first, because it owns the QML objects, window included, and they may
        // still use the services. After this the window pointer dangles.
        engine.reset();
        loader.reset();
    }

    // An automated run: no update check at start reaches out.
    fixtures::ScopedEnv autotest{"RUNNING_AUTOTEST", "yes"};
    std::unique_ptr<ServiceLoader> loader = std::make_unique<ServiceLoader>();
    std::unique_ptr<QQmlApplicationEngine> engine = std::make_unique<QQmlApplicationEngine>();
    QQuickWindow* window = nullptr;
};

TEST_F(MainWindow, TheFirstPageMakesATaskAndEntersTheHistory)
{
    const ServiceManager* registry = ServiceManager::instance();
    Task* task = registry->get<TasksService>()->active();
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->workflow(), Task::None);
    EXPECT_TRUE(window->property("hasSelectedTask").toBool());
    // Both sides are compared as QObject pointers, so the window must show the very objects of the
    // active task, not equal ones.
    EXPECT_EQ(window->property("tiler").value<QObject*>(), task->tiler());
    EXPECT_EQ(window->property("sources").value<QObject*>(), task->property("sources").value<QObject*>());
    EXPECT_EQ(registry->get<PageHistoryService>()->pages(), 1);
    EXPECT_TRUE(window->title().startsWith(QStringLiteral("Velmora Engine 14.1"))) << window->title().toStdString();
}

TEST_F(MainWindow, QuitFromTheMenuHidesTheWindowAndEndsTheLoop)
{
    emit ServiceManager::instance()->get<MenuService>()->quitClicked();
    EXPECT_FALSE(window->isVisible());
    // The loop starts only after the signal was emitted. Qt ignores a quit() made before exec(),
    // so the quit has to be still pending here, or exec() would not return.
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

}  // namespace
