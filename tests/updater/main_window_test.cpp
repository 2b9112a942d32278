/*
 * Loads the updater's QML window around a bare UpdaterService and checks that its texts and
 * buttons follow the service. The test changes the service directly, then reads the properties of
 * items found by their objectName. QML warnings are collected from before the load, and there must
 * be none by the end.
 */
#include <gtest/gtest.h>

#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>

#include "updater_service.h"

namespace {

QString textOf(QObject* root, const char* name)
{
    QObject* item = root->findChild<QObject*>(QString::fromLatin1(name));
    // The placeholder tells a missing or renamed item from one with the wrong text.
    return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(QString::fromLatin1(name));
}

bool visible(QObject* root, const char* name)
{
    QObject* item = root->findChild<QObject*>(QString::fromLatin1(name));
    // A missing item counts as hidden. The hidden cancel button below means something because the
    // same name is found visible before and after.
    return item && item->property("visible").toBool();
}

TEST(UpdaterWindow, HeadingAndContentFollowTheState)
{
    qmlRegisterType<UpdaterService>("Velmora", 1, 0, "UpdaterService");
    // Declared before the engine and so destroyed after it: the window's bindings never outlive
    // the service they read.
    UpdaterService service;  // no downloader, no installer: run() does nothing
    service.setToVersion(QStringLiteral("14.2.0.3512"));
    QQmlApplicationEngine engine;
    QStringList warnings;
    QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& list) {
        for (const QQmlError& error : list) warnings << error.toString();
    });
    // Set before the load, so that bindings find the service when they are first evaluated.
    engine.rootContext()->setContextProperty(QStringLiteral("updater"), &service);
    engine.load(QUrl(QStringLiteral("qrc:/QML/Updater/MainWindow.qml")));
    ASSERT_EQ(engine.rootObjects().size(), 1) << warnings.join('\n').toStdString();
    QObject* window = engine.rootObjects().first();

    // Only three of the four parts of 14.2.0.3512 are shown.
    EXPECT_EQ(textOf(window, "updaterHeading"), QStringLiteral("Updating to Velmora Engine 14.2.0"));
    EXPECT_TRUE(visible(window, "updaterProgress"));
    EXPECT_TRUE(visible(window, "updaterCancelButton"));

    service.setState(UpdaterService::Installing);
    EXPECT_EQ(textOf(window, "updaterProgressWord"), QStringLiteral("Installing"));
    EXPECT_FALSE(visible(window, "updaterCancelButton"));

    service.processError(QStringLiteral("The <b>downloaded</b> update could not be verified."));
    EXPECT_EQ(textOf(window, "updaterHeading"), QStringLiteral("Updating to Velmora Engine 14.2.0 - Error!"));
    EXPECT_EQ(textOf(window, "updaterMessage"), QStringLiteral("The <b>downloaded</b> update could not be verified."));
    EXPECT_TRUE(visible(window, "updaterMessage"));
    EXPECT_TRUE(visible(window, "updaterCancelButton"));

    // A refused version is shown whole, never cut at its dots.
    service.setToVersion(QStringLiteral("../../x"));
    // The error state from processError() still holds, so the heading keeps its ending.
    EXPECT_EQ(textOf(window, "updaterHeading"), QStringLiteral("Updating to Velmora Engine \"../../x\" - Error!"));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

}  // namespace
