#pragma once
// A basemap list against a scripted loopback map API ("services/mapApi")
// and a recording cloud account that the test signs in; downloads time out
// after a fraction of a second. The settings file is the test's own (fresh
// XDG_CONFIG_HOME).

#include <memory>

#include <QAbstractItemModelTester>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include "app/identity/app_identity.h"
#include "fakes/recording_cloud.h"
#include "preview/basemaps/basemap_service.h"
#include "testkit/backstop.h"
#include "testkit/gui/scripted_http_server.h"
#include "guitestkit/message_recorder.h"
#include "guitestkit/settings_peers.h"

namespace guitest {

// The settings file as the next start reads it.
inline QSettings settingsFile()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, identity::organisationName,
                     identity::productName);
}

// A TileJSON document; no name when `name` is null.
inline QByteArray tileJson(const char* name)
{
    const QByteArray tiles = R"("tiles": ["https://tiles.example.org/{z}/{x}/{y}.png"])";
    return name ? "{\"name\": \"" + QByteArray(name) + "\", " + tiles + "}" : "{" + tiles + "}";
}

// The three defaults answer on `server`: "Streets", "Hybrid" and a nameless
// basic map (each unless its path already has a script).
inline void serveDefaults(fixtures::ScriptedHttpServer& server)
{
    server.route("/maps/streets-v2/tiles.json", fixtures::ScriptedReply::json(tileJson("Streets")));
    server.route("/maps/hybrid/tiles.json", fixtures::ScriptedReply::json(tileJson("Hybrid")));
    server.route("/maps/basic-v2/tiles.json", fixtures::ScriptedReply::json(tileJson(nullptr)));
}

// The services of one start of the program, over the stored settings with
// the map API at `mapApi`; nobody signed in yet.
struct BasemapList {
    static constexpr int transferTimeout = 2000;
    static constexpr int rebuildDelay = 200;

    explicit BasemapList(const QString& mapApi)
    {
        settingsFile().setValue(QStringLiteral("services/mapApi"), mapApi);
        peers = addSettingsWithPeers(services);
        cloud = services.add(new fakes::RecordingCloudService);
        basemap = services.add(new BasemapService);
        basemap->setTimings(transferTimeout, rebuildDelay);
        tester = std::make_unique<QAbstractItemModelTester>(
            basemap, QAbstractItemModelTester::FailureReportingMode::Fatal);
        messages = std::make_unique<MessageRecorder>(peers.errors);
        applied = std::make_unique<QSignalSpy>(basemap, &BasemapService::applyBasemap);
    }

    // Announces the key, signed in or (as after a sign-out) not, and waits
    // for the list.
    bool announce(const QString& key, bool signedIn = true)
    {
        cloud->signIn(key, signedIn);
        return settle();
    }
    bool add(const QString& rawUrl)
    {
        basemap->addBasemapJSON(rawUrl);
        return settle();
    }
    // Runs the event loop until no rebuild or download is under way.
    bool settle() const
    {
        return QTest::qWaitFor([this] { return !basemap->initializing() && !basemap->downloadInProgress(); },
                               fixtures::kBackstopMs);
    }

    QVariant cell(int row, int role) const { return basemap->data(basemap->index(row), role); }
    QStringList names() const
    {
        QStringList names;
        for (int row = 0; row < basemap->rowCount(); ++row) names.append(cell(row, BasemapService::NameRole).toString());
        return names;
    }
    // The selected row, -1 when none.
    int selectedRow() const
    {
        for (int row = 0; row < basemap->rowCount(); ++row)
            if (cell(row, BasemapService::SelectedRole).toBool()) return row;
        return -1;
    }
    QString selectedName() const { return cell(selectedRow(), BasemapService::NameRole).toString(); }
    bool write(int row, int role, bool value) { return basemap->setData(basemap->index(row), value, role); }

    RegisteredServices services;
    SettingsPeers peers;
    fakes::RecordingCloudService* cloud = nullptr;
    BasemapService* basemap = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::unique_ptr<MessageRecorder> messages;
    std::unique_ptr<QSignalSpy> applied;
};

// One list over one loopback map API, signed in with "k1" by build().
class BasemapTest : public testing::Test {
protected:
    void start() { list = std::make_unique<BasemapList>(server.origin()); }
    // Serves the defaults, starts and signs in.
    void build()
    {
        serveDefaults(server);
        start();
        ASSERT_TRUE(list->announce(QStringLiteral("k1")));
    }
    static QVariant stored(const char* key) { return settingsFile().value(QLatin1String(key)); }
    static bool isStored(const char* key) { return settingsFile().contains(QLatin1String(key)); }

    fixtures::ScriptedHttpServer server;
    std::unique_ptr<BasemapList> list;
};

}  // namespace guitest
