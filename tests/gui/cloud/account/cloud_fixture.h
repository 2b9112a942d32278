#pragma once
// A CloudService over the test's fresh settings, with the cloud site and
// the ingest service on a loopback cloud stand-in and, unless told
// otherwise, the stand-in's token stored. Waits between polls are held by a
// timer that the test fires by hand (the asked delays are recorded). At the
// end, the warnings written to the log must be the failed-request lines and
// never hold the token.

#include <functional>
#include <memory>

#include <QCoreApplication>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "app/identity/app_identity.h"
#include "cloud/cloud_service.h"
#include "cloud/network/delay_timer.h"
#include "testkit/backstop.h"
#include "testkit/gui/cloud_stand_in.h"
#include "guitestkit/message_capture.h"
#include "guitestkit/settings_peers.h"

namespace cloudtest {

// Holds every wait until the test fires it; records the asked delays.
class HeldDelayTimer final : public DelayTimer {
public:
    void start(QObject* context, int milliseconds, std::function<void()> action) override
    {
        delays.append(milliseconds);
        held.append({QPointer<QObject>(context), std::move(action)});
    }
    // Runs the waits held so far; false when there were none.
    bool fire()
    {
        if (held.isEmpty()) return false;
        const auto due = std::exchange(held, {});
        for (const auto& [context, action] : due)
            if (context) action();
        return true;
    }
    QList<int> delays;
    QList<std::pair<QPointer<QObject>, std::function<void()>>> held;
};

// The signals of a CloudService gathered in order, as "name" or "name: value".
struct CloudEvents {
    explicit CloudEvents(CloudService& cloud)
    {
        const auto note = [this](const QString& event) { events.append(event); };
        QObject::connect(&cloud, &CloudService::uploadFinished, [note] { note("finished"); });
        QObject::connect(&cloud, &CloudService::uploadCancelled, [note] { note("cancelled"); });
        QObject::connect(&cloud, &CloudService::uploadLocked, [note] { note("locked"); });
        QObject::connect(&cloud, &CloudService::tilesLimitExceeded, [note] { note("tiles limit"); });
        QObject::connect(&cloud, &CloudService::storageLimitExceeded, [note] { note("storage limit"); });
        QObject::connect(&cloud, &CloudService::stateProcessing,
                         [note](int progress) { note(QStringLiteral("processing: %1").arg(progress)); });
        QObject::connect(&cloud, &CloudService::uploadStatusChanged,
                         [note](const QString& status) { note("status: " + status); });
        QObject::connect(&cloud, &CloudService::cloudError,
                         [note](const QStringList& errors) { note("error: " + errors.join(QLatin1Char('|'))); });
    }
    QStringList named(const QString& prefix) const { return events.filter(QRegularExpression("^" + prefix)); }
    bool ended() const
    {
        for (const QString& event : events)
            if (event == "finished" || event == "cancelled" || event.startsWith("error") || event.endsWith("limit"))
                return true;
        return false;
    }
    QStringList events;
};

class CloudTest : public testing::Test {
protected:
    ~CloudTest() override
    {
        for (const QString& warning : guitest::drainWarnings()) {
            EXPECT_FALSE(warning.contains(cloud.account().token)) << "the log holds the token";
            EXPECT_TRUE(warning.startsWith("Couldn't connect to Velmora Cloud server") ||
                        warning.startsWith("Status code: ") || warning.startsWith("Reply content: ") ||
                        warning.startsWith("checkProcessingFinished: transaction failed") ||
                        warning.startsWith("Service address of services/cloudSite refused"))
                << warning.toStdString();
        }
    }

    static QSettings settingsFile()
    {
        return QSettings(QSettings::NativeFormat, QSettings::UserScope, identity::organisationName,
                         identity::productName);
    }

    // Starts the service as the program does, with `token` stored (none when
    // empty) and the cloud site at `site` (the stand-in's when empty).
    CloudService& start(const QString& token = QStringLiteral("stand-in-token"), const QString& site = {})
    {
        QSettings file = settingsFile();
        file.setValue("services/cloudSite", site.isEmpty() ? cloud.origin().toString() : site);
        file.setValue("services/ingest", cloud.ingestBase().toString());
        file.setValue("services/mapApi", "https://maps.example.org");
        file.setValue("services/supportSite", "https://support.example.org");
        if (!token.isEmpty()) file.setValue("velmoraCloud/Token", token);
        file.sync();
        peers = guitest::addSettingsWithPeers(services);
        service = services.add(new CloudService);
        service->setDelayTimer(timer);
        events = std::make_unique<CloudEvents>(*service);
        return *service;
    }

    // Runs the event loop until the sign-in settled.
    bool signedIn() const
    {
        return QTest::qWaitFor([this] { return !service->requestLocked(); }, fixtures::kBackstopMs) &&
               !service->anonymous();
    }
    bool waitForEnd() const { return QTest::qWaitFor([this] { return events->ended(); }, fixtures::kBackstopMs); }
    // Runs the event loop until the service has no request on its way (each
    // answered or given up, and its reply released); the waits between
    // polls are held by hand, so nothing else can start one. A reply that
    // must change nothing has come by then.
    bool quiet() const
    {
        QCoreApplication::processEvents();
        return QTest::qWaitFor([this] { return service->findChildren<QNetworkReply*>().isEmpty(); },
                               fixtures::kBackstopMs);
    }

    fixtures::CloudStandIn cloud;
    guitest::RegisteredServices services;
    guitest::SettingsPeers peers;
    std::shared_ptr<HeldDelayTimer> timer = std::make_shared<HeldDelayTimer>();
    CloudService* service = nullptr;
    std::unique_ptr<CloudEvents> events;
};

}  // namespace cloudtest
