// A source whose file stops answering while the map shows it: its tile
// reads wait, as they do on a stalled share. They hold only the few reading
// threads of that source: Qt's global pool, which the window's painting
// needs, stays free, the other sources are read, the tile server answers its
// list, and the reads still queued go with their source. The waits come
// from the tests' slow GDAL driver, whose open and reads hold while a gate
// file exists.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrent>

#include <atomic>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "app/framework/waiting_work.h"
#include "app/loader/service_loader.h"
#include "guitestkit/message_capture.h"
#include "guitestkit/slow_read_gate.h"
#include "preview/server/raw_http.h"
#include "preview/server/scheme_tile_read.h"
#include "preview/server/tile_server.h"
#include "preview/server/tile_wait.h"
#include "preview/sources/base/preview_reads.h"
#include "preview/sources/base/source_guard.h"
#include "preview/sources/base/viewer_source.h"
#include "preview/sources/packages/package_fixtures.h"
#include "preview/sources/raster/gdal_source.h"
#include "testkit/backstop.h"
#include "testkit/fixtures.h"

namespace {

// Tiles asked of the held source: far more than Qt's global pool has threads.
constexpr int kAsked = 32;

class HeldPreviewReads : public testing::Test {
protected:
    static void SetUpTestSuite() { guitest::loadSlowReadDriver(); }

    HeldPreviewReads()
    {
        port = ServiceLoader::listenTileServer(&server);
        guitest::takeWarnings("Couldn't bind TileServer to port");
        host = "\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
        const std::string path = folder.file("held.slowread");
        guitest::writeGatedRaster(path, 4096, 2048, gate);
        held.reset(server.addSource(nullptr, QString::fromStdString(path)));
        const std::string tileSet = previewtest::rasterMBTiles(folder);
        stored = previewtest::firstTile(tileSet, "tiles");
        other.reset(server.addSource(nullptr, QString::fromStdString(tileSet)));
    }

    ~HeldPreviewReads() override
    {
        gate.open();
        // The reads that waited end once the gate is open.
        EXPECT_TRUE(waitingWorkEnded(fixtures::kBackstopMs));
    }

    // Tile i of the held source's deepest level (16 columns, 8 rows).
    static std::string heldTile(int i) { return "4/" + std::to_string(i % 16) + "/" + std::to_string(i / 16); }

    std::string get(const std::string& path) const { return "GET " + path + " HTTP/1.1" + host; }

    // Qt's global pool runs a job of its own while the gate is still
    // closed: the reads that wait hold none of its threads.
    void expectGlobalPoolFree()
    {
        EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
        QFuture<int> job = QtConcurrent::run([] { return 7; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return job.isFinished(); }, fixtures::kBackstopMs));
        EXPECT_TRUE(gate.closed());
        EXPECT_EQ(job.result(), 7);
    }

    // The other source's stored tile, read through the "gdal" scheme.
    SchemeTileRead readStored()
    {
        std::promise<SchemeTileRead> otherRead;
        std::future<SchemeTileRead> otherTile = otherRead.get_future();
        readSchemeTile(std::make_shared<TileWait>(other->guard(), pageTileWait), stored.z, stored.x, stored.y, 0,
                       [&otherRead](const SchemeTileRead& read) { otherRead.set_value(read); });
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return otherTile.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            fixtures::kBackstopMs));
        return otherTile.wait_for(std::chrono::seconds(0)) == std::future_status::ready ? otherTile.get()
                                                                                       : SchemeTileRead{};
    }

    fixtures::TempFolder folder;
    guitest::SlowReadGate gate{folder.file("gate")};
    TileServer server;
    quint16 port = 0;
    std::string host;
    std::unique_ptr<ViewerSource> held;
    std::unique_ptr<ViewerSource> other;
    // A tile the other source holds.
    previewtest::StoredTile stored;
};

// The reads of the "gdal" scheme: many tiles of the held source asked for
// at once hold a few reading threads; another source is read meanwhile;
// when the held source goes, its queued reads are dropped at once.
TEST_F(HeldPreviewReads, SchemeReadsOfAHeldSourceHoldOnlyItsOwnThreads)
{
    ASSERT_TRUE(held && other);
    ASSERT_TRUE(other->isMBTiles());
    gate.close();
    std::mutex lock;
    std::map<SchemeTileRead::Outcome, int> outcomes;
    const auto count = [&](const SchemeTileRead& read) {
        const std::lock_guard<std::mutex> counted(lock);
        ++outcomes[read.outcome];
    };
    const auto counted = [&](SchemeTileRead::Outcome outcome) {
        const std::lock_guard<std::mutex> counting(lock);
        return outcomes[outcome];
    };
    for (int i = 0; i < kAsked; ++i)
        readSchemeTile(std::make_shared<TileWait>(held->guard(), pageTileWait), 4, i % 16, i / 16, i, count);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached(); }, fixtures::kBackstopMs));
    expectGlobalPoolFree();
    // Every reading place of the source is taken (or the gate's own
    // backstop opened it).
    (void)QTest::qWaitFor([&] { return previewReads().running(held->guard().get()) == readsPerLoneSource
                                       || !gate.closed(); }, fixtures::kBackstopMs);
    ASSERT_TRUE(gate.closed());

    const SchemeTileRead read = readStored();
    EXPECT_EQ(read.outcome, SchemeTileRead::Read);
    EXPECT_EQ(read.bytes.size(), stored.bytes);
    EXPECT_TRUE(gate.closed());

    // The held source goes: the reads that never began are answered now,
    // those that wait end with the gate. Read alone until the other came,
    // the held source holds half the reading threads.
    held->guard()->refuse();
    EXPECT_EQ(counted(SchemeTileRead::Gone), kAsked - readsPerLoneSource);
    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return counted(SchemeTileRead::Read) == readsPerLoneSource; },
                                fixtures::kBackstopMs));
    held->guard()->retire(-1);
}

// The tile server's requests: with many tiles of the held source asked for,
// the list and another source's tile are answered within the bound; the
// held tiles are answered too, as unavailable when their read did not end
// in time.
TEST_F(HeldPreviewReads, TheTileServerAnswersWhileOneSourcesReadsWait)
{
    ASSERT_TRUE(held && other);
    gate.close();
    const std::string uid = held->uid().toStdString();
    std::vector<std::future<previewtest::Exchange>> asked;
    for (int i = 0; i < kAsked; ++i)
        asked.push_back(previewtest::startExchange(port, get("/sources/" + uid + "/" + heldTile(i) + ".png")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached(); }, fixtures::kBackstopMs));

    QElapsedTimer timer;
    timer.start();
    const previewtest::Exchange list = previewtest::exchange(port, get("/"));
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_EQ(list.reply.substr(0, 15), "HTTP/1.1 200 OK");
    EXPECT_NE(previewtest::bodyOf(list.reply).find(uid), std::string::npos);
    const previewtest::Exchange tile = previewtest::exchange(
        port, get("/sources/" + other->uid().toStdString() + "/" + std::to_string(stored.z) + "/"
                  + std::to_string(stored.x) + "/" + std::to_string(stored.y) + ".png"));
    EXPECT_EQ(tile.reply.substr(0, 15), "HTTP/1.1 200 OK");
    EXPECT_TRUE(gate.closed());
    expectGlobalPoolFree();

    gate.open();
    for (auto& pending : asked) {
        const previewtest::Exchange result = previewtest::finish(pending);
        const std::string status = result.reply.substr(0, 12);
        EXPECT_TRUE(status == "HTTP/1.1 200" || status == "HTTP/1.1 503") << result.reply.substr(0, 40);
    }
}

// However many sources' files stop answering, another source's tile is
// read while they wait: the held sources' reads leave the reading threads
// at work, within the bound on threads left in held reads. Once the held
// sources go (their rows removed), a source's tile is read as if they had
// never been added.
TEST_F(HeldPreviewReads, ManyHeldSourcesLeaveTheOthersTheirThreads)
{
    ASSERT_TRUE(other);
    for (const int count : {4, 8}) {
        SCOPED_TRACE(count);
        guitest::SlowReadGate many{folder.file("gate" + std::to_string(count))};
        std::vector<std::unique_ptr<ViewerSource>> sources;
        for (int i = 0; i < count; ++i) {
            const std::string path = folder.file("held" + std::to_string(count) + "-" + std::to_string(i) + ".slowread");
            guitest::writeGatedRaster(path, 4096, 2048, many);
            sources.emplace_back(server.addSource(nullptr, QString::fromStdString(path)));
            ASSERT_TRUE(sources.back());
        }
        many.close();
        for (const auto& source : sources)
            for (int i = 0; i < kAsked; ++i)
                readSchemeTile(std::make_shared<TileWait>(source->guard(), pageTileWait), 4, i % 16, i / 16, i,
                               [](const SchemeTileRead&) {});
        ASSERT_TRUE(QTest::qWaitFor([&] { return many.reached(); }, fixtures::kBackstopMs));

        EXPECT_EQ(readStored().bytes.size(), stored.bytes);
        EXPECT_TRUE(many.closed());
        int inHeldReads = 0;
        for (const auto& source : sources) inHeldReads += previewReads().running(source->guard().get());
        EXPECT_LE(inHeldReads, heldPreviewReads + previewReadThreads);

        for (const auto& source : sources) source->guard()->refuse();
        EXPECT_EQ(readStored().bytes.size(), stored.bytes);
        EXPECT_TRUE(many.closed());
        many.open();
        EXPECT_TRUE(waitingWorkEnded(fixtures::kBackstopMs));
    }
}

// A source removed while its overview build and a tile read wait in its
// file: the removal waits for neither, and once the file answers the
// source goes on the window's thread, the build's end reaching nothing.
TEST_F(HeldPreviewReads, ASourceRemovedWhileItsReadsWaitGoesOnTheWindowsThread)
{
    // Large enough for preview overviews, which the slow driver builds.
    const std::string path = folder.file("large.slowread");
    std::ofstream(path) << "8192 4096 0 0 " << gate.path() << " OVERVIEWS";
    auto* source = qobject_cast<GDALSource*>(server.addSource(nullptr, QString::fromStdString(path)));
    ASSERT_TRUE(source);
    ASSERT_TRUE(source->needsOverview());
    gate.close();
    std::atomic<int> outcome{-1};
    readSchemeTile(std::make_shared<TileWait>(source->guard(), pageTileWait), 4, 0, 0, 0,
                   [&outcome](const SchemeTileRead& read) { outcome = int(read.outcome); });
    // The read waits in the file, holding the source, then the build runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached(); }, fixtures::kBackstopMs));
    source->buildOverviews();
    ASSERT_TRUE(QTest::qWaitFor([&] { return previewReads().running(source->guard().get()) == 2; },
                                fixtures::kBackstopMs));
    std::atomic<bool> gone{false};
    std::atomic<bool> onWindowThread{false};
    QObject::connect(source, &QObject::destroyed, [&] {
        onWindowThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        gone = true;
    });
    server.removeSource(source);
    EXPECT_TRUE(gate.closed());
    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gone.load(); }, fixtures::kBackstopMs));
    EXPECT_TRUE(onWindowThread);
    EXPECT_TRUE(waitingWorkEnded(fixtures::kBackstopMs));
    EXPECT_EQ(outcome, int(SchemeTileRead::Read));
}

}  // namespace
