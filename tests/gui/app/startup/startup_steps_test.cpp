/*
 * Tests single steps of the program start without loading the main window: the language key, the
 * parameters of the start event, the bundled icon and fonts, and the adding of fonts. Only the
 * start parameters need registered services. The font test works through Qt's process-wide font
 * database, so it observes additions by the slot number that the next font would get.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QLocale>

#include "app/identity/namespace.h"
#include "app/messages/error_service.h"
#include "app/settings/settings_service.h"
#include "app/startup/startup_steps.h"
#include "fakes/recording_analytics.h"
#include "guitestkit/registered_services.h"
#include "tasks/tasks_service.h"

namespace {

TEST(StartupSteps, TheLanguageKeyIsLowerCaseWithADash)
{
    EXPECT_EQ(startup::languageKey(QLocale(QStringLiteral("en_US"))), QStringLiteral("en-us"));
    EXPECT_EQ(startup::languageKey(QLocale(QStringLiteral("de_DE"))), QStringLiteral("de-de"));
}

TEST(StartupSteps, TheStartEventCarriesTheNineStartKeys)
{
    guitest::RegisteredServices services;
    services.add(new TasksService);
    services.add(new ErrorService);
    services.add(new SettingsService);
    services.add(new Namespace);
    services.add(new fakes::RecordingAnalyticsService);
    const QVariantMap parameters = startup::startParameters();
    // A QVariantMap returns its keys sorted, so the expected list is alphabetical, and a missing
    // or an extra key fails the comparison.
    EXPECT_EQ(parameters.keys(),
              QStringList({"app_name", "app_version", "cpu_cores_available", "device_id",
                           "gui_cli", "language", "screen_resolution", "system_name",
                           "system_version"}));
    EXPECT_EQ(parameters.value("system_name"), QStringLiteral("Linux"));
    EXPECT_EQ(parameters.value("gui_cli"), QStringLiteral("gui"));
    EXPECT_GT(parameters.value("cpu_cores_available").toInt(), 0);
    EXPECT_FALSE(parameters.value("device_id").toString().isEmpty());
}

TEST(StartupSteps, TheResourcesHoldTheIconAndTheFonts)
{
    // An image that cannot be loaded has size 0x0, so this also proves that the resource exists
    // and can be decoded.
    EXPECT_EQ(QImage(QStringLiteral(":/Platform/Icons/velmora.ico")).size(), QSize(32, 32));
    for (const startup::FontRow& row : startup::resourceFontRows()) {
        for (const QString& file : row.files) EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    }
}

// The slot the next application font takes. Freed slots are taken again,
// so it stays put unless fonts were added since. (Removing a font empties
// the families of the others until the next font is added.)
int nextApplicationFontSlot()
{
    const int slot = QFontDatabase::addApplicationFont(startup::resourceFontRows().front().files.front());
    QFontDatabase::removeApplicationFont(slot);
    return slot;
}

TEST(StartupSteps, ResourceFontsAreAddedOnlyWhenTheFamilyIsNotInstalled)
{
    const int free = nextApplicationFontSlot();
    // addApplicationFont returns -1 for a font it cannot load, which would make the slot
    // comparisons below meaningless.
    ASSERT_GE(free, 0);
    startup::addResourceFonts({QStringLiteral("Open Sans")});
    // Open Sans was named as installed, so nothing may have been added and the probe must find the
    // same slot free.
    EXPECT_EQ(nextApplicationFontSlot(), free);
    startup::addResourceFonts({});  // the first resource font takes the free slot
    EXPECT_EQ(QFontDatabase::applicationFontFamilies(free), QStringList{QStringLiteral("Open Sans")});
}

}  // namespace
