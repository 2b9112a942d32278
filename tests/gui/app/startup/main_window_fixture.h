#pragma once
// The real service loader and main window, headless and without the web
// engine: for the tests of the main window and its pages.

#include <gtest/gtest.h>

#include <memory>

#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include "app/loader/service_loader.h"
#include "app/startup/startup_steps.h"
#include "testkit/fixtures.h"
#include "guitestkit/message_capture.h"

class MainWindowFixture : public testing::Test {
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
        window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        engine.reset();
        loader.reset();
    }

    // An automated run: no update check at start reaches out.
    fixtures::ScopedEnv autotest{"RUNNING_AUTOTEST", "yes"};
    std::unique_ptr<ServiceLoader> loader = std::make_unique<ServiceLoader>();
    std::unique_ptr<QQmlApplicationEngine> engine = std::make_unique<QQmlApplicationEngine>();
    QQuickWindow* window = nullptr;
};
