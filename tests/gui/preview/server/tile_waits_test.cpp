// How long a tile request waits for its read, through the tile server's
// tile route and the "gdal" scheme's read. Most reads come from the tests'
// counted driver: each waits at its open for a pass the test hands out, so
// a test makes a file slow but answering (passes at a pace) or stop
// answering (no pass); one test reads a file of the slow driver row by row.
// The sources are previews of bare paths, read one at a time across the
// process, so a pass moves exactly one read.

#include <gtest/gtest.h>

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
    // the server and read once, so that the reads held later are tile
    // reads alone.
    ViewerSource* addSource(const std::string& name)
    {
        const std::string path = folder.file(name + ".counted");
        guitest::CountedReads::write(path, 1024, 1024);
        ViewerSource* source = server.addSource(nullptr, QString::fromStdString(path));
        if (source) EXPECT_EQ(status(previewtest::exchange(port, get(tilePath(*source, 0, 0)))), "200");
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return previewReads().held(source->guard().get(), 0ms); },
                                fixtures::kBackstopMs));
    for (int i = readsPerLoneSource; i < 12; ++i) asked.push_back(askTile(*source, i));
    passUntil([&] { return std::all_of(asked.begin(), asked.end(), ready); });
    for (size_t i = 0; i < asked.size(); ++i) EXPECT_EQ(status(previewtest::finish(asked[i])), "200") << "tile " << i;
}

// A file read row by row, each tile's read far longer than the quiet time:
// its reads move on all along, and every tile asked comes, however many
// wait for a place.
TEST_F(TileWaits, AFileReadRowByRowIsNeverTakenForStopped)
{
    guitest::loadSlowReadDriver();
    const std::string path = folder.file("rows.slowread");
    std::ofstream(path) << "256 8 20 0";  // 8 rows of 3 bands, 20 ms a row and band
    ViewerSource* source = server.addSource(nullptr, QString::fromStdString(path));
    ASSERT_TRUE(source);
    const TileWaitBounds bounds{200ms, 0ms};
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

// A few slow files with more tiles asked than the server has request
// threads: the requests give up past the longest wait although their
// sources' reads keep moving, and the list is answered long before the
// tiles asked ahead of it could all have been read.
TEST_F(TileWaits, AFewSlowFilesHoldNoneOfTheRequestThreadsForGood)
{
    server.setTileWaitBounds({kNever, 1s});
    std::vector<const ViewerSource*> sources;
    for (const char* name : {"a", "b", "c"}) sources.push_back(addSource(name));
    ASSERT_TRUE(sources[0] && sources[1] && sources[2]);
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
    server.setTileWaitBounds(bounds);
    for (const bool scheme : {false, true}) {
        SCOPED_TRACE(scheme ? "the \"gdal\" scheme" : "the tile server");
        const ViewerSource* source = addSource(scheme ? "scheme" : "server");
        ASSERT_TRUE(source);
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
        if (scheme) EXPECT_EQ(read, readsPerLoneSource);
        reads.release();
    }
}

}  // namespace
