/*
 * Adds files to a TileServer as preview sources, removes them again, and checks what is made, what
 * the server still lists and when a source is freed. Each test has its own server and temporary
 * folder. Leaving the server's list and being freed are separate steps, so sources whose end
 * matters sit in QPointers, which turn null on destruction, and the tests run the event loop until
 * that happens. Tile sets come from writeMBTiles, plain rasters from the fixtures.
 */
#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include <gdal_priv.h>

#include <fstream>

#include "app/framework/waiting_work.h"
#include "preview/sources/raster/gdal_source.h"
#include "preview/server/tile_server.h"
#include "testkit/backstop.h"
#include "testkit/fixtures.h"
#include "guitestkit/held_read.h"
#include "guitestkit/message_capture.h"

namespace {

// A one-tile MBTiles file that GDAL writes from a small Web Mercator raster.
std::string writeMBTiles(const fixtures::TempFolder& folder)
{
    const std::string raster =
        fixtures::writeRaster(folder.file("web.tif"), 256, 256, 3, GDT_Byte, 128, {-20, -20, 20, 20});
    GDALDatasetUniquePtr source(GDALDataset::Open(raster.c_str(), GDAL_OF_RASTER));
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("MBTiles");
    const std::string path = folder.file("tiles.mbtiles");
    // The false turns strict mode off: the driver may write an approximate copy where the format
    // can't hold the raster exactly.
    GDALDatasetUniquePtr copy(driver->CreateCopy(path.c_str(), source.get(), false, nullptr, nullptr, nullptr));
    // A failed copy gives an empty path, which a caller can test for. The locals go in reverse
    // order, copy before source, so GDAL has closed the finished file before the caller opens it.
    return copy ? path : std::string();
}

TEST(TileServerSources, PreviewsByKindAndNoneForBrokenFiles)
{
    fixtures::TempFolder folder;
    const std::string mbtiles = writeMBTiles(folder);
    ASSERT_FALSE(mbtiles.empty());
    std::ofstream(folder.file("broken.mbtiles")) << "not a database";
    std::ofstream(folder.file("broken.gpkg")) << "not a database";
    std::ofstream(folder.file("notes.txt")) << "text";
    // The tile set holds images, yet isRaster is false for it: that column asks for the GDALSource
    // class, not for the kind of tiles. The last row is a path with no file at all.
    const struct {
        std::string path;
        bool made;
        bool isMBTiles;
        bool isRaster;
    } cases[] = {
        {fixtures::writeRaster(folder.file("a.tif"), 4, 4, 3), true, false, true},
        {mbtiles, true, true, false},
        {folder.file("broken.mbtiles"), false, false, false},
        {folder.file("broken.gpkg"), false, false, false},
        {folder.file("notes.txt"), false, false, false},
        {"", false, false, false},
    };
    TileServer server;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ViewerSource* preview = server.addSource(nullptr, QString::fromStdString(c.path));
        // Stops the test on a mismatch, so the code below never reads through a null pointer that
        // the row did not expect.
        ASSERT_EQ(preview != nullptr, c.made);
        if (!preview) continue;
        EXPECT_EQ(preview->isMBTiles(), c.isMBTiles);
        EXPECT_EQ(qobject_cast<GDALSource*>(preview) != nullptr, c.isRaster);
        EXPECT_FALSE(preview->uid().isEmpty());
        server.removeSource(preview);
    }
    // Files without a preview are no fault: nothing is warned.
    EXPECT_EQ(guitest::takeWarnings("Can't open source"), 0);
}

TEST(TileServerSources, RemovingReleasesThePreviewOnce)
{
    fixtures::TempFolder folder;
    TileServer server;
    QPointer<ViewerSource> preview =
        server.addSource(nullptr, QString::fromStdString(fixtures::writeRaster(folder.file("a.tif"), 4, 4, 3)));
    ASSERT_TRUE(preview);
    server.removeSource(nullptr);
    server.removeSource(preview);
    // No event loop runs between the two calls, so a source whose deletion is deferred is still
    // there for the second one; a source already freed arrives as null.
    server.removeSource(preview);
    EXPECT_TRUE(QTest::qWaitFor([&] { return preview.isNull(); }, fixtures::kBackstopMs));
}

// Removing a source whose read waits returns without waiting for it: the
// source, served no more, is left to the read, which counts as waiting work
// until it ends and then frees the source.
TEST(TileServerSources, RemovingASourceWhoseReadWaitsLeavesItToTheRead)
{
    fixtures::TempFolder folder;
    TileServer server;
    QPointer<ViewerSource> preview =
        server.addSource(nullptr, QString::fromStdString(fixtures::writeRaster(folder.file("a.tif"), 4, 4, 3)));
    ASSERT_TRUE(preview);
    ASSERT_TRUE(waitingWorkEnded(60000));  // nothing else counts below
    guitest::HeldRead read(preview->guard());
    ASSERT_TRUE(read.reading());

    server.removeSource(preview);
    // Runs the deferred deletions now. Without this the source could still exist below merely
    // because its deletion had not had its turn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(server.sourceUids().isEmpty());
    ASSERT_FALSE(preview.isNull()) << "the source was freed under its read";
    // With no parent, no other QObject's destruction can take the source away from the read.
    EXPECT_EQ(preview->parent(), nullptr);
    // A bound of 0 asks for the state at this moment: the held read still counts.
    EXPECT_FALSE(waitingWorkEnded(0));

    EXPECT_TRUE(read.end()) << "the removal waited for the read";
    EXPECT_TRUE(waitingWorkEnded(60000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return preview.isNull(); }, fixtures::kBackstopMs))
        << "the read left its source behind";
}

// Two tasks that preview one tile set hold two sources under one uid: each
// removes its own, never the other's, and the one left is served.
TEST(TileServerSources, OwnersOfOneTileSetRemoveOnlyTheirOwn)
{
    fixtures::TempFolder folder;
    const QString path = QString::fromStdString(writeMBTiles(folder));
    TileServer server;
    // Both orders are tried because the two sources share one uid, so a lookup by uid alone could
    // remove the wrong one and still pass in one order.
    for (const bool firstGoesFirst : {true, false}) {
        SCOPED_TRACE(firstGoesFirst);
        QPointer<ViewerSource> first = server.addSource(nullptr, path);
        QPointer<ViewerSource> second = server.addSource(nullptr, path);
        ASSERT_TRUE(first && second);
        ASSERT_EQ(first->uid(), second->uid());
        // Copied while both sources live: first may be null once the removal is done, and the uid
        // is needed to the end of the pass.
        const QString uid = first->uid();
        QPointer<ViewerSource> leaving = firstGoesFirst ? first : second;
        QPointer<ViewerSource> staying = firstGoesFirst ? second : first;

        server.removeSource(leaving);
        EXPECT_TRUE(QTest::qWaitFor([&] { return leaving.isNull(); }, fixtures::kBackstopMs));
        ASSERT_TRUE(staying);
        EXPECT_EQ(server.keptSource(uid), staying.data());
        EXPECT_EQ(server.useSource(uid).get(), staying.data());
        EXPECT_EQ(server.sourceUids(), QStringList{uid});

        server.removeSource(staying);
        EXPECT_TRUE(QTest::qWaitFor([&] { return staying.isNull(); }, fixtures::kBackstopMs));
        // The uid is gone only with its last source, which also leaves the server empty for the
        // second pass.
        EXPECT_EQ(server.keptSource(uid), nullptr);
        EXPECT_EQ(server.sourceUids(), QStringList());
    }
}

}  // namespace
