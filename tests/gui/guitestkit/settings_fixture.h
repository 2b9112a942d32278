#pragma once
// A settings service over the test's fresh store, with a real ErrorService,
// recording tasks and analytics and the identity service registered before
// it and the tasks following its changes, as the loader does. The test's home
// has Pictures and Desktop folders.

#include <memory>

#include <QDir>
#include <QSettings>

#include <gtest/gtest.h>

#include "app/identity/app_identity.h"
#include "app/identity/namespace.h"
#include "app/messages/error_service.h"
#include "app/settings/settings_service.h"
#include "fakes/recording_analytics.h"
#include "fakes/recording_tasks.h"
#include "guitestkit/gui_environment.h"
#include "guitestkit/registered_services.h"
#include "tasks/settings_connection.h"

namespace guitest {

class SettingsTest : public testing::Test {
protected:
    SettingsTest()
    {
        QDir(testHome()).mkpath(QStringLiteral("Pictures"));
        QDir(testHome()).mkpath(QStringLiteral("Desktop"));
        tasks = services.add(new fakes::RecordingTasksService);
        errors = services.add(new ErrorService);
        analytics = services.add(new fakes::RecordingAnalyticsService);
        services.add(new Namespace);
    }

    // Creates (or re-creates, as at the next start) the settings service.
    SettingsService& startSettings()
    {
        settings = std::make_unique<SettingsService>();
        connectSettingsToTasks(*settings, *tasks);
        settings->initialize();
        return *settings;
    }

    // A reader of the same store, as the next start of the program sees it.
    static QSettings store()
    {
        return QSettings(QSettings::NativeFormat, QSettings::UserScope,
                         identity::organisationName, identity::productName);
    }

    static QString homeFolder(const char* name) { return testHome() + QLatin1Char('/') + QLatin1String(name); }

    RegisteredServices services;
    fakes::RecordingTasksService* tasks = nullptr;
    ErrorService* errors = nullptr;
    fakes::RecordingAnalyticsService* analytics = nullptr;
    std::unique_ptr<SettingsService> settings;
};

}  // namespace guitest
