// A remote tile set against TileJSON servers of our own on 127.0.0.1: what
// it derives from the document, the order of its signals, and downloads
// that fail without making a ready source.

#include <gtest/gtest.h>

#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTest>

#include <cmath>

#include "preview/sources/remote/remote_source.h"
#include "testkit/backstop.h"
#include "testkit/gui/scripted_http_server.h"
#include "guitestkit/message_capture.h"

using fixtures::ScriptedHttpServer;
using fixtures::ScriptedReply;

namespace {

const char* const failed = "RemoteSource - downloading tileJSON failed";

// Downloads the address and waits until the source is ready.
bool downloaded(RemoteSource& source, const QString& url)
{
    // The spy is in place before the download starts, so the signal cannot be missed. It would
    // also count a signal that says not ready, which is why the state itself is asked at the end.
    QSignalSpy ready(&source, &RemoteSource::tileJsonReadyChanged);
    source.downloadTileJson(url);
    return QTest::qWaitFor([&] { return !ready.isEmpty(); }, fixtures::kBackstopMs) && source.tileJsonReady();
}

// Waits until a download failed, with its three warnings.
bool failedDownload()
{
    // Taking warnings removes them from the capture, so the sum runs across the polls. The order
    // of the checks matters: the final count of one is what remains after the failure line and the
    // status line have been taken out.
    int warnings = 0;
    return QTest::qWaitFor([&] { return (warnings += guitest::takeWarnings(failed)) > 0; }, fixtures::kBackstopMs) &&
           guitest::takeWarnings("Status code: ") == 1 && guitest::drainWarnings().size() == 1;
}

TEST(RemoteSource, SettingTheAddressUnreadiesItFirst)
{
    RemoteSource source;
    QStringList order;
    // The bool is printed as a number, so "ready 0" stands for not ready.
    QObject::connect(&source, &RemoteSource::tileJsonReadyChanged, [&](bool ready) {
        order << QStringLiteral("ready %1").arg(ready);
    });
    QObject::connect(&source, &RemoteSource::tileJsonUrlChanged, [&](const QString& url) { order << url; });
    source.setTileJsonUrl("http://127.0.0.1:1/a.json");
    // The same address again must add nothing to the list. The one real change reports the lost
    // readiness first and the new address after it.
    source.setTileJsonUrl("http://127.0.0.1:1/a.json");
    EXPECT_EQ(order, QStringList({"ready 0", "http://127.0.0.1:1/a.json"}));
    EXPECT_EQ(source.tileJsonUrl(), "http://127.0.0.1:1/a.json");

    // Without an address there is nothing to ask for. The search for replies covers the whole
    // object tree below the source, so one that belongs to a network manager inside it is found
    // too, and the empty spy is conclusive without waiting.
    RemoteSource empty;
    QSignalSpy ready(&empty, &RemoteSource::tileJsonReadyChanged);
    empty.downloadTileJson();
    // A download asked for is a reply on its way from then on.
    EXPECT_TRUE(empty.findChildren<QNetworkReply*>().isEmpty());
    EXPECT_TRUE(ready.isEmpty());
}

TEST(RemoteSource, DerivesTheGridFromTheDocument)
{
    // The square of the Web Mercator world in metres, expected where the document brings no tile
    // matrix set. The second case shows that another crs alone does not change it.
    const QString web = QStringLiteral("[-20037508.3427892402, -20037508.3427892402, 20037508.3427892402, "
                                       "20037508.3427892402]");
    const QString grid = QStringLiteral(
        "\"tile_matrix_set\": {\"min_x\": 2485000, \"min_y\": 1075000, \"max_x\": 2834000, \"max_y\": 1296000, "
        "\"items\": [%1]}");
    // The resolution of level 0 is the world's width over 256 pixels, or is worked back from the
    // matrix set: 256 at level 2 is 256 * 4 = 1024 at level 0. The finest one halves it once per
    // level up to maxzoom: 1024 / 1024 = 1 for ten levels, 4000 / 4 = 1000 for two, 250.5 / 2 =
    // 125.25 for one.
    const struct {
        QString path;
        QString document;
        // Without a tiles list the template comes from the document's own address with the file
        // name dropped, so /a/tiles.json gives /a/. A scheme of xyz yields {y}, while tms or no
        // scheme yields {-y}. A missing format leaves the bare dot, and hybrid leaves no extension
        // at all.
        QString epsg, ext, gridExtent, zeroResolution, maxResolution, tiles;
        bool vector;
    } cases[] = {
        {"/a/tiles.json", "{\"format\": \"png\", \"scheme\": \"tms\"}", "EPSG:3857", ".png", web,
         "156543.03392804097", QString::number(156543.03392804097, 'f', 15), "/a/{z}/{x}/{-y}.png", false},
        {"/b/", "{\"crs\": \"EPSG:2056\", \"format\": \"hybrid\", \"scheme\": \"xyz\"}", "EPSG:2056", "", web,
         "156543.03392804097", QString::number(156543.03392804097, 'f', 15), "/b/{z}/{x}/{y}", false},
        {"/c.json", "{\"format\": \"pbf\", \"tiles\": [\"https://tiles.example/{z}/{x}/{y}.pbf\"]}", "EPSG:3857",
         ".pbf", web, "156543.03392804097", QString::number(156543.03392804097, 'f', 15),
         "https://tiles.example/{z}/{x}/{y}.pbf", true},
        {"/d.json",
         "{\"maxzoom\": 10, " +
             grid.arg("{\"zoom_level\": 2, \"pixel_x_size\": 256}, {\"zoom_level\": 10, \"pixel_x_size\": 1}") +
             "}",
         "EPSG:3857", ".", "[2485000.000000000, 1075000.000000000, 2834000.000000000, 1296000.000000000]",
         "1024.000000000000000", "1.000000000000000", "/{z}/{x}/{-y}.", false},
        // Level 0 given as a number or as text: the value either way.
        {"/e.json", "{\"maxzoom\": 2, " + grid.arg("{\"zoom_level\": 0, \"pixel_x_size\": 4000}") + "}", "EPSG:3857",
         ".", "[2485000.000000000, 1075000.000000000, 2834000.000000000, 1296000.000000000]", "4000",
         "1000.000000000000000", "/{z}/{x}/{-y}.", false},
        {"/f.json", "{\"maxzoom\": 1, " + grid.arg("{\"zoom_level\": 0, \"pixel_x_size\": \"250.5\"}") + "}",
         "EPSG:3857", ".", "[2485000.000000000, 1075000.000000000, 2834000.000000000, 1296000.000000000]", "250.5",
         "125.250000000000000", "/{z}/{x}/{-y}.", false},
    };
    ScriptedHttpServer server;
    for (const auto& c : cases) server.route(c.path, ScriptedReply::json(c.document.toUtf8()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        RemoteSource source;
        ASSERT_TRUE(downloaded(source, server.origin(c.path)));
        EXPECT_EQ(source.epsg(), c.epsg);
        EXPECT_EQ(source.ext(), c.ext);
        EXPECT_EQ(source.isVector(), c.vector);
        EXPECT_EQ(source.gridExtent(), c.gridExtent);
        EXPECT_EQ(source.zeroResolution(), c.zeroResolution);
        EXPECT_EQ(source.maxResolution(), c.maxResolution);
        // Templates that start with a slash belong to the test server, whose origin is added here;
        // the others must come through exactly as the document gave them.
        EXPECT_EQ(source.tiles(), c.tiles.startsWith('/') ? server.origin(c.tiles) : c.tiles);
        // A remote set has no width in pixels and hands out no tile bytes itself, so these stay at
        // 0 and null.
        EXPECT_EQ(source.width(), 0);
        EXPECT_EQ(source.readTile(0, 0, 0, 0), nullptr);
    }
}

TEST(RemoteSource, AnnouncesTheDocumentInOrderOnceReady)
{
    ScriptedHttpServer server;
    server.route("/t.json", ScriptedReply::json(R"({"name": "Lakes", "format": "pbf", "maxzoom": 4,
        "bounds": [-180, -85.0511287798, 180, 85.0511287798], "vector_layers": [{"id": "water"}]})"));
    RemoteSource source;
    QStringList order;
    // The name is captured by value because the parameter is gone once record returns; the list is
    // shared by reference, so all signals land in one sequence.
    const auto record = [&](auto signal, const char* name) {
        QObject::connect(&source, signal, &source, [&order, name] { order << QString::fromLatin1(name); });
    };
    // The address, initFinished, width and height signals are recorded although the expected list
    // lacks them: comparing the whole list proves that they stay silent until the source is ready.
    record(&RemoteSource::tileJsonReadyChanged, "tileJsonReadyChanged");
    record(&RemoteSource::tileJsonUrlChanged, "tileJsonUrlChanged");
    record(&ViewerSource::initFinished, "initFinished");
    record(&ViewerSource::widthChanged, "widthChanged");
    record(&ViewerSource::heightChanged, "heightChanged");
    record(&ViewerSource::nameChanged, "nameChanged");
    record(&ViewerSource::boundsChanged, "boundsChanged");
    record(&ViewerSource::extChanged, "extChanged");
    record(&ViewerSource::epsgChanged, "epsgChanged");
    record(&ViewerSource::gridExtentChanged, "gridExtentChanged");
    record(&ViewerSource::mapExtentChanged, "mapExtentChanged");
    record(&ViewerSource::maxResolutionChanged, "maxResolutionChanged");
    record(&ViewerSource::zeroResolutionChanged, "zeroResolutionChanged");
    record(&ViewerSource::isTmsChanged, "isTmsChanged");
    record(&ViewerSource::isVectorChanged, "isVectorChanged");
    record(&ViewerSource::minZoomChanged, "minZoomChanged");
    record(&ViewerSource::maxZoomChanged, "maxZoomChanged");
    record(&ViewerSource::vectorLayersChanged, "vectorLayersChanged");
    ASSERT_TRUE(downloaded(source, server.origin("/t.json")));
    // The source's own handler of the ready signal, connected first,
    // announces the document before any page hears that it is ready.
    EXPECT_EQ(order, QStringList({"nameChanged", "boundsChanged", "extChanged", "epsgChanged", "gridExtentChanged",
                                  "mapExtentChanged", "maxResolutionChanged", "zeroResolutionChanged",
                                  "isTmsChanged", "isVectorChanged", "minZoomChanged", "maxZoomChanged",
                                  "vectorLayersChanged", "tileJsonReadyChanged"}));
    EXPECT_EQ(source.name(), "Lakes");
    EXPECT_TRUE(source.vectorLayers().contains("water"));
    // The bounds in degrees are projected to metres, so -180 becomes about -20037508.34. Comparing
    // the beginning leaves the last digits to floating point.
    EXPECT_TRUE(source.mapExtent().startsWith("[-20037508.34"));
}

// Every failure leaves the source not ready and keeps the document of the
// last download that succeeded.
TEST(RemoteSource, FailedDownloadsKeepThePreviousDocument)
{
    ScriptedHttpServer server;
    // Its certificate is signed by nobody else, so a download that verifies its peer has to fail.
    ScriptedHttpServer tls(ScriptedHttpServer::Transport::SelfSignedTls);
    ASSERT_TRUE(server.listening() && tls.listening());
    server.route("/good.json", ScriptedReply::json(R"({"name": "Earlier"})"));
    // Two replies on one path are given in turn: the first download gets the document and the
    // second the 404.
    server.route("/gone.json", ScriptedReply::json(R"({"name": "Earlier too"})"));
    server.route("/gone.json", ScriptedReply::text(404, "missing"));
    // Status 200 does not make a document. This body is no JSON, and the next one is JSON but a
    // list where an object is needed.
    server.route("/page.json", ScriptedReply::text(200, "<html>Service unavailable</html>"));
    server.route("/list.json", ScriptedReply::json("[{\"name\": \"A list\"}]"));
    // Blanks between braces are valid JSON, so 17 MiB of them can fail for their size alone.
    server.route("/huge.json", ScriptedReply::json("{" + QByteArray(17 * 1024 * 1024, ' ') + "}"));
    server.route("/silent.json", ScriptedReply::silence());
    tls.route("/tls.json", ScriptedReply::json(R"({"name": "Unchecked"})"));

    // Process-wide defaults that would accept any certificate do not count.
    const QSslConfiguration defaults = QSslConfiguration::defaultConfiguration();
    QSslConfiguration lax = defaults;
    lax.setPeerVerifyMode(QSslSocket::VerifyNone);
    QSslConfiguration::setDefaultConfiguration(lax);

    const QString cases[] = {
        server.origin("/gone.json"), server.origin("/page.json"), server.origin("/list.json"),
        server.origin("/huge.json"), server.origin("/silent.json"), tls.origin("/tls.json"),
    };
    for (const QString& url : cases) {
        SCOPED_TRACE(url.toStdString());
        RemoteSource source;
        // Each source first loads a good document, so that there is something to keep. The path
        // that later answers 404 supplies its own, since its first reply is the good one.
        ASSERT_TRUE(downloaded(source, url.endsWith("/gone.json") ? url : server.origin("/good.json")));
        // Short only for the silent answer, which fails by the time limit
        // alone; the others fail for what they bring, whatever the load.
        if (url.endsWith("/silent.json")) source.setDownloadTimeout(std::chrono::milliseconds(500));
        const QString earlier = source.name();
        // Created after the good download, the spy sees the signals of the failing one and no
        // others.
        QSignalSpy ready(&source, &RemoteSource::tileJsonReadyChanged);
        source.downloadTileJson(url);
        EXPECT_TRUE(failedDownload());
        // The failure sends no ready signal, yet the state is false afterwards, so a listener has
        // to ask for it. The address is already the one that failed, while the name is still that
        // of the earlier document.
        EXPECT_TRUE(ready.isEmpty());
        EXPECT_FALSE(source.tileJsonReady());
        EXPECT_EQ(source.tileJsonUrl(), url);
        EXPECT_EQ(source.name(), earlier);
    }
    // The default configuration belongs to the whole process, so tests that run later would
    // otherwise inherit the lax one.
    QSslConfiguration::setDefaultConfiguration(defaults);
}

}  // namespace
