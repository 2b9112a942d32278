// How long a tile request waits for its read, through the tile server's
// tile route and the "gdal" scheme's read. Most reads come from the tests'
// counted driver: each waits at its open for a pass the test hands out, so
// a test makes a file slow but answering (passes at a pace) or stop
// answering (no pass); one test reads a file of the slow driver row by row.
// The sources are previews of bare paths, read one at a time across the
// process, so a pass moves exactly one read.

#include <gtest/gtest.h>

#include <QImage>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/framework/waiting_work.h"
#include "app/loader/service_loader.h"
#include "guitestkit/counted_reads.h"
#include "guitestkit/message_capture.h"
#include "guitestkit/slow_read_gate.h"
#include "preview/server/raw_http.h"
#include "preview/server/scheme_tile_read.h"
#include "preview/server/tile_gdal_handler.h"
#include "preview/server/tile_server.h"
#include "preview/server/tile_wait.h"
#include "preview/sources/base/preview_reads.h"
#include "preview/sources/base/viewer_source.h"
#include "testkit/backstop.h"
#include "testkit/fixtures.h"

namespace {

using namespace std::chrono_literals;

// Far longer than any test here runs: the bound that must not decide.
constexpr std::chrono::milliseconds kNever = 600s;
// Between two passes of a slow file: far within the quiet time (3 s).
constexpr int kPaceMs = 100;
// A quiet time far past any pause of a thread on a busy machine, shorter
// than the reads that must not be taken for stopped.
constexpr std::chrono::milliseconds kQuiet = 1s;

class TileWaits : public testing::Test {
protected:
    TileWaits()
    {
        port = ServiceLoader::listenTileServer(&server);
        guitest::takeWarnings("Couldn't bind TileServer to port");
        host = "\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    }

    ~TileWaits() override
    {
        reads.release();
        EXPECT_TRUE(waitingWorkEnded(fixtures::kBackstopMs));
    }

    // A 1024 x 1024 raster (16 tiles at its deepest level, 2), previewed by
    // the server and read once, within the server's own bounds, so that the
    // reads held later are tile reads alone. A test sets its bounds after.
    ViewerSource* addSource(const std::string& name)
    {
        const std::string path = folder.file(name + ".counted");
        guitest::CountedReads::write(path, 1024, 1024);
        ViewerSource* source = server.addSource(nullptr, QString::fromStdString(path));
        server.setTileWaitBounds(TileWaitBounds{});
        if (source) {
            EXPECT_EQ(status(previewtest::exchange(port, get(tilePath(*source, 0, 0)))), "200");
        }
        return source;
    }

    std::string get(const std::string& path) const { return "GET " + path + " HTTP/1.1" + host; }
    static std::string tilePath(const ViewerSource& source, int z, int i)
    {
        const int side = 1 << z;
        return "/sources/" + source.uid().toStdString() + "/" + std::to_string(z) + "/" + std::to_string(i % side)
               + "/" + std::to_string(i / side) + ".png";
    }
    std::future<previewtest::Exchange> askTile(const ViewerSource& source, int i)
    {
        return previewtest::startExchangeInOrder(port, get(tilePath(source, 2, i)));
    }
    static std::string status(const previewtest::Exchange& exchange) { return exchange.reply.substr(9, 3); }
    static bool ready(std::future<previewtest::Exchange>& pending)
    {
        return pending.wait_for(0ms) == std::future_status::ready;
    }

    // Hands out a pass every `paceMs` until `done`; the passes handed out.
    template <typename Done>
    int passUntil(Done done, int paceMs = kPaceMs)
    {
        int passes = 0;
        (void)QTest::qWaitFor([&] {
            if (done()) return true;
            reads.pass(1);
            ++passes;
            QTest::qWait(paceMs);
            return done();
        }, fixtures::kBackstopMs);
        return passes;
    }

    fixtures::TempFolder folder;
    TileServer server;
    quint16 port = 0;
    std::string host;
    guitest::CountedReads& reads = guitest::CountedReads::instance();
};

// A file that answers slowly: more tiles are asked than the source may read
// at once, and every one comes, however long its read waited in the queue.
TEST_F(TileWaits, EveryTileOfASlowButAnsweringFileComes)
{
    const ViewerSource* source = addSource("slow");
    ASSERT_TRUE(source);
    reads.hold();
    std::vector<std::future<previewtest::Exchange>> asked;
    for (int i = 0; i < readsPerLoneSource; ++i) asked.push_back(askTile(*source, i));
    // Every place of the source is taken before the others are asked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return previewReads().running(source->guard().get()) == readsPerLoneSource; },
                                fixtures::kBackstopMs));
    for (int i = readsPerLoneSource; i < 12; ++i) asked.push_back(askTile(*source, i));
    passUntil([&] { return std::all_of(asked.begin(), asked.end(), ready); });
    for (size_t i = 0; i < asked.size(); ++i) EXPECT_EQ(status(previewtest::finish(asked[i])), "200") << "tile " << i;
}

// Files read row by row, each tile's read far longer than the quiet time:
// their reads move on all along, through the "gdal" scheme (nearest) as
// through the tile server's route (cubic, fitted on white), and every tile
// asked comes, however many wait for a place.
TEST_F(TileWaits, AFileReadRowByRowIsNeverTakenForStopped)
{
    guitest::loadSlowReadDriver();
    const TileWaitBounds bounds{kQuiet, 0ms};
    {
        SCOPED_TRACE("the \"gdal\" scheme");
        const std::string path = folder.file("rows.slowread");
        std::ofstream(path) << "256 24 20 0";  // 24 rows of 3 bands, 20 ms a row and band
        ViewerSource* source = server.addSource(nullptr, QString::fromStdString(path));
        ASSERT_TRUE(source);
        std::vector<std::shared_ptr<TileWait>> waits;
        std::atomic<int> read{0};
        for (int i = 0; i <= readsPerLoneSource; ++i) {
            waits.push_back(std::make_shared<TileWait>(source->guard(), bounds));
            readSchemeTile(waits.back(), 0, 0, 0, i, [&read](const SchemeTileRead& tile) {
                if (tile.outcome == SchemeTileRead::Read) ++read;
            });
        }
        const auto gaveUp = [&] {
            return int(std::count_if(waits.begin(), waits.end(), [](const auto& wait) { return wait->givesUp(); }));
        };
        // As the scheme's handler does at each step of its requests' waits.
        ASSERT_TRUE(QTest::qWaitFor([&] { return read + gaveUp() == int(waits.size()); }, fixtures::kBackstopMs));
        EXPECT_EQ(gaveUp(), 0);
        EXPECT_EQ(read, int(waits.size()));
    }
    SCOPED_TRACE("the tile server");
    server.setTileWaitBounds(bounds);
    const std::string path = folder.file("fitted.slowread");
    std::ofstream(path) << "1024 384 3 0";  // 384 rows shrunk to 96, 3 ms a row and band
    const ViewerSource* source = server.addSource(nullptr, QString::fromStdString(path));
    ASSERT_TRUE(source);
    const previewtest::Exchange tile =
        previewtest::exchange(port, get("/sources/" + source->uid().toStdString() + "/0/0/0.png"));
    ASSERT_EQ(status(tile), "200");
    const std::string body = previewtest::bodyOf(tile.reply);
    const QImage image = QImage::fromData(QByteArray(body.data(), qsizetype(body.size())));
    ASSERT_EQ(image.size(), QSize(256, 256));
    // The driver's grey over the raster's 96 rows, white below.
    EXPECT_EQ(image.pixelColor(128, 48).name(), QColor(90, 90, 90).name());
    EXPECT_EQ(image.pixelColor(128, 200).name(), QColor(Qt::white).name());
}

// A few slow files with more tiles asked than the server has request
// threads: the requests give up past the longest wait although their
// sources' reads keep moving, and the list is answered long before the
// tiles asked ahead of it could all have been read.
TEST_F(TileWaits, AFewSlowFilesHoldNoneOfTheRequestThreadsForGood)
{
    std::vector<const ViewerSource*> sources;
    for (const char* name : {"a", "b", "c"}) sources.push_back(addSource(name));
    ASSERT_TRUE(sources[0] && sources[1] && sources[2]);
    server.setTileWaitBounds({kNever, 1s});
    reads.hold();
    constexpr int kRequestThreads = 16;
    std::vector<std::future<previewtest::Exchange>> asked;
    for (int i = 0; i < 12; ++i)
        for (const ViewerSource* source : sources) asked.push_back(askTile(*source, i));
    auto list = previewtest::startExchangeInOrder(port, get("/"));
    // A read ends every half second, as on files that answer slowly.
    const int passes = passUntil([&] { return ready(list); }, 500);
    EXPECT_EQ(status(previewtest::finish(list)), "200");
    // Without the bound the list waits for a thread until that many tile
    // requests ahead of it have their tiles.
    EXPECT_LT(passes, int(asked.size()) - kRequestThreads + 1);
    reads.pass(-1);
    for (auto& pending : asked) {
        const std::string answer = status(previewtest::finish(pending));
        EXPECT_TRUE(answer == "200" || answer == "503") << answer;
    }
}

// A file that stops answering: every request gives up, through either
// route, and of their reads only those that had begun run once the file
// answers again; the others are never run.
TEST_F(TileWaits, AReadWhoseRequestGaveUpIsNeverRun)
{
    constexpr int kAsked = 12;
    const TileWaitBounds bounds{200ms, kNever};
    for (const bool scheme : {false, true}) {
        SCOPED_TRACE(scheme ? "the \"gdal\" scheme" : "the tile server");
        const ViewerSource* source = addSource(scheme ? "scheme" : "server");
        ASSERT_TRUE(source);
        server.setTileWaitBounds(bounds);
        reads.hold();
        std::vector<std::future<previewtest::Exchange>> asked;
        std::vector<std::shared_ptr<TileWait>> waits;
        std::atomic<int> read{0};
        for (int i = 0; i < kAsked; ++i) {
            if (!scheme) {
                asked.push_back(askTile(*source, i));
                continue;
            }
            waits.push_back(std::make_shared<TileWait>(source->guard(), bounds));
            readSchemeTile(waits.back(), 2, i % 4, i / 4, i, [&read](const SchemeTileRead&) { ++read; });
        }
        // As the scheme's handler does at each step of its requests' waits.
        const auto allGaveUp = [&] {
            if (!scheme) return std::all_of(asked.begin(), asked.end(), ready);
            return std::all_of(waits.begin(), waits.end(), [](const auto& wait) { return wait->givesUp(); });
        };
        ASSERT_TRUE(QTest::qWaitFor(allGaveUp, fixtures::kBackstopMs));
        for (auto& pending : asked) EXPECT_EQ(status(previewtest::finish(pending)), "503");
        EXPECT_EQ(reads.entered(), 1);
        reads.pass(-1);
        ASSERT_TRUE(waitingWorkEnded(fixtures::kBackstopMs));
        EXPECT_EQ(reads.entered(), readsPerLoneSource);
        if (scheme) {
            EXPECT_EQ(read, readsPerLoneSource);
        }
        reads.release();
    }
}


// A page's request through the "gdal" scheme, made while its source still
// answers, gives its wait up once the file stops answering: the reply fails
// and goes. A request the page lets go gives its wait up at once, however
// long its own quiet time: its read, queued behind the held ones, is never
// run once the file answers again.
TEST_F(TileWaits, ASchemeReplyGivesItsWaitUpAndSoDoesARequestThatWent)
{
    const ViewerSource* source = addSource("replies");
    ASSERT_TRUE(source);
    reads.hold();
    std::atomic<int> read{0};
    const auto countRead = [&read](const SchemeTileRead& tile) {
        if (tile.outcome == SchemeTileRead::Read) ++read;
    };
    const auto askWithin = [&](const TileWaitBounds& bounds, int i) {
        const auto wait = std::make_shared<TileWait>(source->guard(), bounds);
        EXPECT_FALSE(wait->givesUp());
        // As the handler's requests are made and wait.
        const QPointer<TileGDALReply> reply = new TileGDALReply(nullptr, source->uid(), "image/png", nullptr);
        reply->waitWithin(wait);
        readSchemeTile(wait, 2, i % 4, i / 4, i, countRead);
        return reply;
    };
    const QPointer<TileGDALReply> first = askWithin({200ms, 0ms}, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reads.waiting() == 1; }, fixtures::kBackstopMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, fixtures::kBackstopMs));

    // Every place of the source taken, then a request that goes.
    for (int i = 1; i < readsPerLoneSource; ++i)
        readSchemeTile(std::make_shared<TileWait>(source->guard(), TileWaitBounds{kNever, 0ms}), 2, i % 4, i / 4, i,
                       countRead);
    ASSERT_TRUE(QTest::qWaitFor([&] { return previewReads().running(source->guard().get()) == readsPerLoneSource; },
                                fixtures::kBackstopMs));
    const QPointer<TileGDALReply> gone = askWithin({kNever, 0ms}, readsPerLoneSource);
    ASSERT_FALSE(gone.isNull());
    gone->cleanJob();  // as when the page's request goes
    reads.pass(-1);
    ASSERT_TRUE(waitingWorkEnded(fixtures::kBackstopMs));
    EXPECT_EQ(reads.entered(), readsPerLoneSource);
    EXPECT_EQ(read, readsPerLoneSource);
    EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }, fixtures::kBackstopMs));
}

}  // namespace
