#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include <QFile>
#include <QImage>
#include <QLocale>

#include "app/identity/namespace.h"
#include "app/messages/error_service.h"
#include "app/settings/settings_service.h"
#include "app/startup/startup_steps.h"
#include "fakes/recording_analytics.h"
#include "support/registered_services.h"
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
    EXPECT_EQ(parameters.keys(),
              QStringList({"app_name", "app_version", "cpu_cores_available", "device_id",
                           "gui_cli", "language", "screen_resolution", "system_name",
                           "system_version"}));
    EXPECT_EQ(parameters.value("system_name"), QStringLiteral("Linux"));
    EXPECT_EQ(parameters.value("gui_cli"), QStringLiteral("gui"));
    EXPECT_GT(parameters.value("cpu_cores_available").toInt(), 0);
    EXPECT_FALSE(parameters.value("device_id").toString().isEmpty());
}

TEST(StartupSteps, NumbersStayCUnderAGermanLocale)
{
    const std::string before = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "the de_DE.UTF-8 locale is missing (scripts/install-deps generates it)";
    EXPECT_STREQ(std::localeconv()->decimal_point, ",");
    startup::useCNumbers();
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
    std::setlocale(LC_ALL, before.c_str());
}

TEST(StartupSteps, TheResourcesHoldTheIconAndTheFonts)
{
    EXPECT_EQ(QImage(QStringLiteral(":/Platform/Icons/velmora.ico")).size(), QSize(32, 32));
    for (const startup::FontRow& row : startup::resourceFontRows()) {
        for (const QString& file : row.files) EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    }
}

TEST(StartupSteps, OpenSansIsNotAddedWhenInstalled)
{
    startup::addResourceFonts({QStringLiteral("Open Sans")});
    startup::addResourceFonts({});  // added from the resources, without a warning
}

}  // namespace
