/*
 * Sends raw HTTP requests to a listening TileServer and compares the replies, byte for byte where
 * the text is fixed. The fixture brings the server up on a port and builds the tail that completes
 * a request line. The tests add sources, then leave the requests to client threads while the
 * test's own thread runs the event loop that the server needs to answer. Several tests also count
 * warnings once their requests are done, which tells apart refusals whose replies look the same.
 * Sources held in a unique_ptr are local to a test and so are freed before the fixture's server.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>

#include <gdal_priv.h>

#include <vector>

#include "app/loader/service_loader.h"
#include "preview/sources/raster/gdal_source.h"
#include "app/utils/temp_folders.h"
#include "preview/server/tile_server.h"
#include "preview/sources/packages/package_fixtures.h"
#include "preview/sources/raster/preview_rasters.h"
#include "preview/server/raw_http.h"
#include "guitestkit/message_capture.h"
#include "testkit/backstop.h"

using previewtest::Kind;

namespace {

// The whole reply, not just its status: the 404 cases compare it byte for byte, so a change to any
// header or to the body shows up in them.
const std::string notFound =
    "HTTP/1.0 404 Not Found\r\nContent-Type: text/html; charset=\"utf-8\"\r\nConnection: close\r\n\r\n404 Not Found";

// The value of a reply's header, or an empty string when it is absent, so comparing with "" also
// checks that a header was not sent. The name must match in case.
std::string header(const std::string& reply, const std::string& name)
{
    const size_t at = reply.find("\r\n" + name + ": ");
    // A match past the blank line is text in the body, not a header.
    if (at == std::string::npos || at > reply.find("\r\n\r\n")) return {};
    // The 4 skips the line break before the name and the colon and space after it: for
    // Content-Length, 14 letters long, the value starts 18 characters after the match.
    const size_t start = at + name.size() + 4;
    return reply.substr(start, reply.find("\r\n", start) - start);
}

class TileServerTest : public testing::Test {
protected:
    TileServerTest()
    {
        port = ServiceLoader::listenTileServer(&server);
        // Built only after listening, since it carries the port. It starts with the line break
        // that ends the request line, so "GET / HTTP/1.1" + host is a complete request.
        host = "\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
        // The count is dropped: whether this warning came makes no difference to the tests.
        guitest::takeWarnings("Couldn't bind TileServer to port");
        app = QDir(folder.filePath("app"));
        app.mkpath("Fonts/Open Sans Regular");
        server.setFontsFolder(app.filePath("Fonts"));
        writeFile(app.filePath("Fonts/Open Sans Regular/0-255.pbf"), "glyphs");
        // Sits one level above Fonts, exactly where /fonts/../0-255.pbf would lead if the dots
        // were followed. Its request must get a 404 although the file exists.
        writeFile(app.filePath("0-255.pbf"), "outside the fonts folder");
    }

    // A void function because ASSERT_TRUE returns from the function it stands in, which a
    // constructor does not allow. A failure therefore ends only this call. The file is closed, and
    // its bytes written out, when it goes out of scope.
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The source is added with no parent, so the caller must delete it or have the server remove
    // it.
    ViewerSource* addRaster(const std::string& name, int width = 1000, int height = 600)
    {
        const std::string path = folder.filePath(QString::fromStdString(name)).toStdString();
        return server.addSource(nullptr, QString::fromStdString(previewtest::writeRaster(path, width, height,
                                                                                        Kind::Gradient)));
    }

    // Declared before the server and so destroyed after it: the files outlast the server that
    // reads them.
    QTemporaryDir folder;
    QDir app;
    TileServer server;
    quint16 port = 0;
    // The end of a request line: the Host header a browser sends, and the
    // empty line.
    std::string host;
};

TEST_F(TileServerTest, ListensOnTheLoopbackAddressOnly)
{
    // Port 0 means that the server is not listening.
    ASSERT_NE(port, 0);
    EXPECT_EQ(server.serverAddress(), QHostAddress(QHostAddress::LocalHost));
}

TEST_F(TileServerTest, RequestLinesTable)
{
    const std::unique_ptr<ViewerSource> source(addRaster("g.tif"));
    ASSERT_TRUE(source);
    const std::string uid = source->uid().toStdString();
    QFile sprite(":/Assets/Application/Viewer/sprite.png");
    ASSERT_TRUE(sprite.open(QIODevice::ReadOnly));
    const std::string spriteBytes = sprite.readAll().toStdString();

    // A status of "404" stands for the whole notFound reply; any other text is the start of the
    // status line. The raster is 1000 pixels wide, so zoom 2 is the deepest (256 * 4 = 1024):
    // /3/0/0 lies below it, /2/4/0 is past columns 0 to 3, and 99999999999 does not fit a 32-bit
    // int.
    const struct {
        std::string request;
        std::string status;  // "" for no reply at all
        std::string contentType;
        std::string body;  // checked when not empty
    } cases[] = {
        {"GET / HTTP/1.1" + host, "HTTP/1.1 200 OK", "application/json", "[\n    \"" + uid + "\"\n]\n"},
        {"GET /sprites/basic.png HTTP/1.1" + host, "HTTP/1.1 200 OK", "image/png", spriteBytes},
        {"GET /sprites/basic.json HTTP/1.1" + host, "HTTP/1.1 200 OK", "application/json", ""},
        {"GET /sprites/basic.png?x=1 HTTP/1.1" + host, "404", "", ""},
        {"GET /fonts/Open%20Sans%20Regular/0-255.pbf HTTP/1.1" + host, "HTTP/1.1 200 OK",
         "application/vnd.mapbox-vector-tile", "glyphs"},
        {"GET /fonts/Open%20Sans%20Regular/256-511.pbf HTTP/1.1" + host, "404", "", ""},
        {"GET /fonts/../0-255.pbf HTTP/1.1" + host, "404", "", ""},
        {"GET /fonts/%2e%2e/0-255.pbf HTTP/1.1" + host, "404", "", ""},
        {"GET /fonts/%2e%2e%2f%2e%2e%2fetc/0-255.pbf HTTP/1.1" + host, "404", "", ""},
        {"GET /fonts/../../../../etc/x/y.pbf HTTP/1.1" + host, "404", "", ""},
        {"GET /fonts/a%5c..%5c/0-255.pbf HTTP/1.1" + host, "404", "", ""},
        {"GET /nothing HTTP/1.1" + host, "404", "", ""},
        {"GET" + host, "404", "", ""},
        {"\r\n", "", "", ""},
        {"GET /sources HTTP/1.1" + host, "404", "", ""},
        {"GET /sources/ HTTP/1.1" + host, "404", "", ""},
        {"GET /sources/unknown/tile.json HTTP/1.1" + host, "404", "", ""},
        {"GET /sources/" + uid + "/tile.json/ HTTP/1.1" + host, "404", "", ""},
        {"GET /sources/" + uid + "/style.json HTTP/1.1" + host, "HTTP/1.1 200 OK", "application/json", ""},
        {"GET /sources/" + uid + "/0/0/0.png HTTP/1.1" + host, "HTTP/1.1 200 OK", "image/png", ""},
        {"GET /sources/" + uid + "/3/0/0.png HTTP/1.1" + host, "404", "", ""},
        {"GET /sources/" + uid + "/2/4/0.png HTTP/1.1" + host, "404", "", ""},
        {"GET /sources/" + uid + "/99999999999/0/0.png HTTP/1.1" + host, "404", "", ""},
        {"POST / HTTP/1.1" + host, "", "", ""},
        {"GET /" + std::string(9 * 1024, 'a') + " HTTP/1.1" + host, "", "", ""},
        {"GET / HTTP/1.1\r\nX: " + std::string(9 * 1024, 'a') + host, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.substr(0, 80));
        const previewtest::Exchange result = previewtest::exchange(port, c.request);
        // Checked for the rows without a reply too: an empty reply alone could also mean that the
        // client gave up waiting.
        EXPECT_TRUE(result.closed);
        if (c.status.empty()) {
            EXPECT_EQ(result.reply, "");
        } else if (c.status == "404") {
            EXPECT_EQ(result.reply, notFound);
        } else {
            EXPECT_EQ(result.reply.substr(0, c.status.size()), c.status);
            EXPECT_EQ(header(result.reply, "Content-Type"), c.contentType);
            EXPECT_EQ(header(result.reply, "Connection"), "close");
            const std::string body = previewtest::bodyOf(result.reply);
            // Compared with the bytes that really arrived, so a body cut short or a wrong length
            // is noticed.
            EXPECT_EQ(header(result.reply, "Content-Length"), std::to_string(body.size()));
            if (!c.body.empty()) {
                EXPECT_EQ(body, c.body);
            }
        }
    }
    // Exactly one row, the POST, causes this. The oversized requests also end without a reply but
    // add to none of the three counts.
    EXPECT_EQ(guitest::takeWarnings("Not GET Request"), 1);
    EXPECT_EQ(guitest::takeWarnings("Refused a request for another host"), 1);  // the empty request
    // From the row that names the source "unknown"; the malformed /sources paths get their 404
    // without this warning.
    EXPECT_EQ(guitest::takeWarnings("Can't find source"), 1);

    const previewtest::Exchange tileJSON =
        previewtest::exchange(port, "GET /sources/" + uid + "/tile.json HTTP/1.1" + host);
    const QJsonObject doc =
        QJsonDocument::fromJson(QByteArray::fromStdString(previewtest::bodyOf(tileJSON.reply))).object();
    EXPECT_EQ(doc.value("format"), "png");
    EXPECT_EQ(doc.value("scheme"), "xyz");
    EXPECT_EQ(doc.value("maxzoom"), 2);
}

// A page of another site that points its own name at this address gets
// nothing: only the loopback names with the server's port are answered.
TEST_F(TileServerTest, OnlyRequestsForTheServersOwnHostAreAnswered)
{
    const std::unique_ptr<ViewerSource> source(addRaster("g.tif"));
    ASSERT_TRUE(source);
    const std::string own = std::to_string(port);
    // A neighbouring port that still exists: 65535 has none above it, so 65534 is taken there.
    const std::string other = std::to_string(port == 65535 ? port - 1 : port + 1);
    // Besides plain mismatches, the rows hold near misses: an allowed name as the start of a
    // longer one, an extra digit on the port, a header whose name merely ends in Host, and two
    // Host headers in either order. The case of the name, a missing space after the colon and a
    // trailing space do not matter.
    const struct {
        std::string headers;
        bool answered;
    } cases[] = {
        {"Host: 127.0.0.1:" + own, true},
        {"Host: localhost:" + own, true},
        {"Host: LocalHost:" + own, true},
        {"Host: [::1]:" + own, true},
        {"host:127.0.0.1:" + own + " ", true},
        {"Accept: */*\r\nHost: localhost:" + own + "\r\nUser-Agent: t", true},
        {"", false},
        {"Host: 127.0.0.1", false},
        {"Host: localhost", false},
        {"Host: 127.0.0.1:" + other, false},
        {"Host: rebound.example:" + own, false},
        {"Host: 127.0.0.1.rebound.example:" + own, false},
        {"Host: localhost.other.example:" + own, false},
        {"Host: 127.0.0.1:" + own + "\r\nHost: rebound.example:" + own, false},
        {"Host: rebound.example:" + own + "\r\nHost: 127.0.0.1:" + own, false},
        {"Host: 127.0.0.1:" + own + "0", false},
        {"X-Host: 127.0.0.1:" + own, false},
    };
    int refused = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headers);
        // Each header block gets its line break here, then the blank line follows. With no headers
        // the request is still complete, just without a Host.
        const std::string request = "GET / HTTP/1.1\r\n" + (c.headers.empty() ? "" : c.headers + "\r\n") + "\r\n";
        const previewtest::Exchange result = previewtest::exchange(port, request);
        EXPECT_TRUE(result.closed);
        if (c.answered) {
            EXPECT_EQ(result.reply.substr(0, 15), "HTTP/1.1 200 OK");
            EXPECT_NE(previewtest::bodyOf(result.reply).find(source->uid().toStdString()), std::string::npos);
        } else {
            EXPECT_EQ(result.reply, "");
            ++refused;
        }
    }
    // One warning for each refused row, counted in the loop so that new rows need no change here.
    EXPECT_EQ(guitest::takeWarnings("Refused a request for another host"), refused);
}

TEST_F(TileServerTest, RasterTilesAreFittedOnWhiteAndRenderedOnce)
{
    const std::unique_ptr<ViewerSource> source(addRaster("g.tif"));
    const std::string request = "GET /sources/" + source->uid().toStdString() + "/0/0/0.png HTTP/1.1" + host;
    // Both requests start before either is waited for, so they can ask for the same unrendered
    // tile at the same time.
    auto first = previewtest::startExchange(port, request);
    auto second = previewtest::startExchange(port, request);
    const previewtest::Exchange a = previewtest::finish(first);
    const previewtest::Exchange b = previewtest::finish(second);
    ASSERT_EQ(a.reply.substr(0, 15), "HTTP/1.1 200 OK");
    EXPECT_EQ(a.reply, b.reply);

    // Converted to one known pixel format, so the colours compare the same whatever format the PNG
    // decodes to.
    const QImage image = QImage::fromData(QByteArray::fromStdString(previewtest::bodyOf(a.reply)), "PNG")
                             .convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(image.size(), QSize(256, 256));
    // The raster's 1000 columns fill the width: red ~ column / 4.
    const QColor left = image.pixelColor(10, 10);
    EXPECT_NEAR(left.red(), 10, 2);
    EXPECT_EQ(left.blue(), 200);
    // Column 250 of 256 shows raster column 250 * 1000 / 256, about 977, and 977 / 4 gives 244.
    EXPECT_NEAR(image.pixelColor(250, 10).red(), 244, 3);
    // The 600 rows shrink by the same factor to about 154, and the raster sits at the top, so row
    // 200 is background: opaque white.
    EXPECT_EQ(image.pixelColor(128, 200), QColor(255, 255, 255, 255));

    const QString file = Utils::sourceTempDir(source->uid()) + "0/0/0.png";
    ASSERT_TRUE(QFileInfo::exists(file));
    const QStringList leftovers = QDir(Utils::sourceTempDir(source->uid()) + "0/0").entryList(QDir::Files);
    // Two requests leave a single file: neither a second rendering nor a partly written one stays
    // beside it under another name.
    EXPECT_EQ(leftovers, QStringList{"0.png"});
}

TEST_F(TileServerTest, DestroyedSourcesLeaveTheMap)
{
    ViewerSource* first = addRaster("g.tif", 64, 64);
    QPointer<ViewerSource> second = server.addSource(nullptr, first->filepath());
    ASSERT_TRUE(second);
    ASSERT_EQ(first->uid(), second->uid());
    // Built before the deletions, since it reads the uid from first.
    const std::string request = "GET /sources/" + first->uid().toStdString() + "/tile.json HTTP/1.1" + host;

    delete first;  // the older source of the same uid: the entry stays
    EXPECT_EQ(previewtest::exchange(port, request).reply.substr(0, 15), "HTTP/1.1 200 OK");
    // Deleted directly, not through removeSource: the server has to notice the destruction by
    // itself and drop the uid with its last source.
    delete second.data();
    EXPECT_EQ(previewtest::exchange(port, request).reply, notFound);
    EXPECT_EQ(previewtest::bodyOf(previewtest::exchange(port, "GET / HTTP/1.1" + host).reply), "[\n]\n");
    EXPECT_EQ(guitest::takeWarnings("Can't find source"), 1);

    QPointer<ViewerSource> removed = addRaster("h.tif", 64, 64);
    server.removeSource(removed);
    // The list is empty as soon as removeSource returns; the object itself may be freed later,
    // hence the wait below.
    EXPECT_EQ(server.sourceUids(), QStringList());
    EXPECT_TRUE(QTest::qWaitFor([&] { return removed.isNull(); }, fixtures::kBackstopMs));
}

TEST_F(TileServerTest, ATileSetThatNoLongerOpensAnswers404)
{
    const std::string raster = folder.filePath("web.tif").toStdString();
    previewtest::writeRaster(raster, 256, 256, Kind::Gradient);
    GDALDatasetUniquePtr source(GDALDataset::Open(raster.c_str(), GDAL_OF_RASTER));
    const QString path = folder.filePath("tiles.mbtiles");
    GDALDatasetUniquePtr copy(GetGDALDriverManager()->GetDriverByName("MBTiles")->CreateCopy(
        path.toUtf8().constData(), source.get(), false, nullptr, nullptr, nullptr));
    ASSERT_TRUE(copy);
    // Closes the new file, so that GDAL has finished writing it before the server opens it.
    copy.reset();
    const std::unique_ptr<ViewerSource> tiles(server.addSource(nullptr, path));
    ASSERT_TRUE(tiles && tiles->isMBTiles());
    // Removed only after the source was made: opening has to succeed once and fail at the request.
    ASSERT_TRUE(QFile::remove(path));
    // Taken from the source, not from the removed file, so the request asks for a zoom the set
    // declares. The warning checked below shows that the 404 comes from the database.
    const int z = tiles->tileJSON().minzoom();
    const previewtest::Exchange result = previewtest::exchange(
        port, "GET /sources/" + tiles->uid().toStdString() + "/" + std::to_string(z) + "/0/0.png HTTP/1.1" + host);
    EXPECT_EQ(result.reply, notFound);
    EXPECT_EQ(guitest::takeWarnings("Can't open database"), 1);
    // Read-only: the request does not make an empty database there.
    EXPECT_FALSE(QFile::exists(path));
}

// Package tiles go out as stored: the length SQLite holds, gzip-compressed
// vector tiles announced as such.
TEST_F(TileServerTest, PackageTilesAreSentAsStored)
{
    fixtures::TempFolder files;
    const struct {
        std::string path;
        std::string contentType;
        std::string encoding;
    } cases[] = {
        {previewtest::vectorMBTiles(files, "water"), "application/vnd.mapbox-vector-tile", "gzip"},
        {previewtest::rasterMBTiles(files), "image/png", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::unique_ptr<ViewerSource> tiles(server.addSource(nullptr, QString::fromStdString(c.path)));
        ASSERT_TRUE(tiles);
        const previewtest::StoredTile stored = previewtest::firstTile(c.path, "tiles");
        // A tile without bytes would make the length checks below pass for an empty body.
        ASSERT_GT(stored.bytes, 0);
        // The extension .x names no format, so the content type has to come from the tile set and
        // not from the request.
        const previewtest::Exchange result = previewtest::exchange(
            port, "GET /sources/" + tiles->uid().toStdString() + "/" + std::to_string(stored.z) + "/" +
                      std::to_string(stored.x) + "/" + std::to_string(stored.y) + ".x HTTP/1.1" + host);
        EXPECT_EQ(result.reply.substr(0, 15), "HTTP/1.1 200 OK");
        EXPECT_EQ(header(result.reply, "Content-Length"), std::to_string(stored.bytes));
        EXPECT_EQ(previewtest::bodyOf(result.reply).size(), size_t(stored.bytes));
        EXPECT_EQ(header(result.reply, "Content-Type"), c.contentType);
        // For the PNG set the expected "" means that no Content-Encoding was sent.
        EXPECT_EQ(header(result.reply, "Content-Encoding"), c.encoding);
    }
}

TEST_F(TileServerTest, AVectorMBTilesStyleDrawsItsOneLayer)
{
    fixtures::TempFolder files;
    const std::unique_ptr<ViewerSource> tiles(
        server.addSource(nullptr, QString::fromStdString(previewtest::vectorMBTiles(files, "water"))));
    ASSERT_TRUE(tiles);
    const previewtest::Exchange result =
        previewtest::exchange(port, "GET /sources/" + tiles->uid().toStdString() + "/style.json HTTP/1.1" + host);
    const QJsonObject style =
        QJsonDocument::fromJson(QByteArray::fromStdString(previewtest::bodyOf(result.reply))).object();
    const QJsonArray layers = style.value("layers").toArray();
    ASSERT_EQ(layers.size(), 1);
    // The layer name given when the file was written has to come back here, or the map would draw
    // nothing from the tiles.
    EXPECT_EQ(layers[0].toObject().value("source-layer"), "water");
    EXPECT_EQ(style.value("sources").toObject().value("file").toObject().value("type"), "vector");
}

TEST_F(TileServerTest, IdleConnectionsAreClosed)
{
    std::vector<std::future<previewtest::Exchange>> idle;
    // An empty request makes the client connect and send nothing. The connections are opened
    // together, so their idle times overlap instead of adding up.
    for (int i = 0; i < 16; ++i) idle.push_back(previewtest::startExchange(port, ""));
    for (auto& pending : idle) {
        const previewtest::Exchange result = previewtest::finish(pending);
        // False if the client's own timeout ended the wait, so this passes only when the server
        // closed the connection.
        EXPECT_TRUE(result.closed);
        EXPECT_EQ(result.reply, "");
    }
}

}  // namespace
