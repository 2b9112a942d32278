#pragma once
// The real analytics service over real settings whose measurement address
// is a loopback event collector (or empty), with a recording task queue,
// an error service and the identity registered before it, as the loader
// does. `start()` reads the store and the environment as a program start
// would.

#include <memory>

#include <QNetworkReply>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include "app/identity/app_identity.h"
#include "app/identity/namespace.h"
#include "app/messages/error_service.h"
#include "app/settings/settings_service.h"
#include "fakes/recording_tasks.h"
#include "support/analytics_service.h"
#include "support/link_service.h"
#include "testkit/backstop.h"
#include "testkit/gui/event_collector.h"
#include "guitestkit/message_capture.h"
#include "guitestkit/registered_services.h"

namespace guitest {

// The campaign items as they follow a target's own query, with the medium
// and content already encoded.
inline QString tagged(const char* medium, const char* content)
{
    return QStringLiteral("utm_source=product&utm_medium=%1&utm_campaign=2021-12%20%7C%20Desktop"
                          "&utm_id=2021-12%20%7C%20Desktop&utm_content=%2&utm_term=desktop_v14.1.2")
        .arg(QLatin1String(medium), QLatin1String(content));
}

class AnalyticsTest : public testing::Test {
protected:
    // Starts settings and the analytics service; `measurement` is stored as
    // "services/measurement" (the collector's origin unless told).
    AnalyticsService& start(const QString& measurement)
    {
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, identity::organisationName,
                        identity::productName);
        store.setValue(QStringLiteral("services/measurement"), measurement);
        store.setValue(QStringLiteral("AnalyticsCID_v2"), clientId);
        store.sync();
        tasks = services.add(new fakes::RecordingTasksService);
        services.add(new ErrorService);
        services.add(new Namespace);
        settings = services.add(new SettingsService);
        settings->initialize();
        // The settings service is made before the analytics service, as the loader does.
        takeWarnings(QStringLiteral("Service UsageEvents not registered"));
        return *services.add(new AnalyticsService);
    }
    AnalyticsService& start() { return start(collector.origin()); }

    // Starts as above with the link service over fixed site origins.
    LinkService& startLinks(const QString& docsSite = QStringLiteral("https://docs.test"),
                            const QString& measurement = QString())
    {
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, identity::organisationName,
                        identity::productName);
        const std::pair<const char*, QString> sites[] = {
            {"services/cloudSite", QStringLiteral("https://cloud.test")}, {"services/docsSite", docsSite},
            {"services/helpCentre", QStringLiteral("https://help.test/")}, {"services/webSite", QStringLiteral("https://www.test")},
            {"services/dataSite", QStringLiteral("https://data.test:8443")}, {"services/bboxTool", QStringLiteral("https://bbox.test")},
        };
        for (const auto& [key, value] : sites) store.setValue(QLatin1String(key), value);
        store.sync();
        start(measurement);
        return *services.add(new LinkService);
    }

    // The params of the only event that arrived.
    QJsonObject onlyParams()
    {
        EXPECT_TRUE(collector.waitForRequests(1));
        const QList<QJsonObject> events = collector.events();
        EXPECT_EQ(events.size(), 1);
        return events.value(0).value(QLatin1String("params")).toObject();
    }

    // Runs the event loop until every post the service sent has ended and
    // its reply is released (a post is sent at once, when asked for, or
    // never): what reached a collector has all arrived by then.
    static bool postsEnded(const AnalyticsService& analytics)
    {
        return QTest::qWaitFor([&analytics] { return analytics.findChildren<QNetworkReply*>().isEmpty(); },
                               fixtures::kBackstopMs);
    }

    const QString clientId = QStringLiteral("{0a1b2c3d-0000-4000-8000-000000000001}");
    fixtures::EventCollector collector;
    RegisteredServices services;
    fakes::RecordingTasksService* tasks = nullptr;
    SettingsService* settings = nullptr;
};

}  // namespace guitest
