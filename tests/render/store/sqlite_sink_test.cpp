/*
 * Tests tile output into SQLite stores by writing a few small tiles and then reading the finished
 * file back through SQL queries and, for two of the kinds, through GDAL. One main store is opened
 * for a job and writers are created on top of it, so data goes from writer to shared store to
 * file. The order is fixed: prepare the job, open the store, create writers, write, destroy the
 * writers, close the store, and then inspect. Expected rows depend on two row origins, since
 * callers number rows from the top while MBTiles counts them from the bottom.
 */
#include <gtest/gtest.h>

#include <gdal_priv.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "job/options/option_parser.h"
#include "render/describe/side_files.h"
#include "render/sqlite/sqlite_testing.h"
#include "render/store/main_store.h"
#include "render/store/store_writer.h"
#include "testkit/prepared_job.h"

namespace {

using render_testing::JobOnRasters;
using sqlite_testing::encodedTile;
using sqlite_testing::Inspector;
using sqlite_testing::pixelAt;
using Rows = std::vector<std::vector<std::string>>;

// A prepared Mercator job over the world at zooms 0 and 1, written into a
// tile store of the given kind.
class SqliteOutput {
public:
    // The job is fully configured before prepare(), which runs last. With a 256-pixel tile, the
    // zoom range 0 to 1 gives one Mercator tile at zoom 0 and four at zoom 1, the five that
    // writeQuadrants() fills.
    SqliteOutput(int storeKind, const std::string& name, int naming = kTileNamingXyz, int profile = kProfileMercator)
        : path(setup.folder.file(name))
    {
        setup.job.setProfile(profile);
        setup.job.setStoreKind(storeKind);
        setup.job.setOutputPath(path);
        setup.job.setTileNaming(naming);
        setup.job.setZoomRange({{ZoomValue::Absolute, 0}, {ZoomValue::Absolute, 1}});
        setup.add(render_testing::kMercatorWorld, 512);
        setup.prepare();
    }

    // Opens the main store and one writer per worker.
    void start(int workers = 1)
    {
        // May be called again after finish(), as the resume test does: finish() has emptied the
        // writer list, so writers[0] is then a writer of the newly opened store. A failed ASSERT
        // leaves only this helper, not the calling test.
        store = openMainStore(setup.job, &error);
        ASSERT_NE(store, nullptr) << errorMessage(&error);
        for (int i = 0; i < workers; ++i) {
            writers.push_back(StoreWriter::create(setup.job, store.get(), &error));
            ASSERT_NE(writers.back(), nullptr) << errorMessage(&error);
        }
    }

    // Destroys the writers, then closes the main store.
    int finish(bool flush = true)
    {
        // The writers were created with a plain pointer to the store, so they have to go before
        // its ownership is moved into closeMainStore().
        writers.clear();
        return closeMainStore(std::move(store), flush, setup.job, &error);
    }

    // Declared first because path is initialised from its folder, and members are initialised in
    // declaration order. It is also destroyed last, after the writers and the store that work
    // inside that folder.
    JobOnRasters setup;
    std::string path;
    std::unique_ptr<TileStore> store;
    std::vector<std::unique_ptr<StoreWriter>> writers;
    // Filled by start() and finish(). Tests keep a separate ErrorInfo for their own writer calls.
    ErrorInfo error;
};

// Tile column and row counted from the top left, the colour it is filled with, and the GDAL driver
// that encodes it.
struct Quadrant {
    int x, y;
    int red, green, blue;
    const char* driver;
};

// Zoom 1 as four tiles of their own colours, zoom 0 grey.
const Quadrant kQuadrants[] = {
    {0, 0, 200, 0, 0, "PNG"},
    {1, 0, 0, 200, 0, "PNG"},
    {0, 1, 0, 0, 200, "PNG"},
    {1, 1, 250, 250, 250, "JPEG"},
};

// Writes all five tiles of the pyramid. The JPEG quadrant is passed with the same ".png" extension
// as the others, so one store holds mixed encodings and the reader has to go by the tile's bytes.
void writeQuadrants(StoreWriter& writer)
{
    ErrorInfo error;
    ASSERT_EQ(writer.writeTile(encodedTile(128, 128, 128), 0, 0, 0, ".png", 1, &error), 0) << errorMessage(&error);
    for (const Quadrant& q : kQuadrants)
        ASSERT_EQ(writer.writeTile(encodedTile(q.red, q.green, q.blue, q.driver), 1, q.x, q.y, ".png", 1, &error), 0);
}

// GDAL opens the store and finds each quadrant's colour where it belongs.
void expectQuadrantsReadByGdal(const std::string& path)
{
    GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    ASSERT_NE(dataset, nullptr) << CPLGetLastErrorMsg();
    // GDAL exposes the highest zoom as full resolution: two tiles of 256 pixels each way at zoom 1
    // make 512.
    ASSERT_EQ(dataset->GetRasterXSize(), 512);
    ASSERT_EQ(dataset->GetRasterYSize(), 512);
    for (const Quadrant& q : kQuadrants) {
        SCOPED_TRACE(std::to_string(q.x) + "," + std::to_string(q.y));
        // Samples the tile's centre, far from any seam. Tile 1,0 is read at pixel 384,128; if rows
        // were flipped, that pixel would show the near-white tile 1,1 instead of green.
        const std::vector<int> colour = pixelAt(*dataset, q.x * 256 + 128, q.y * 256 + 128);
        const int expected[3] = {q.red, q.green, q.blue};
        // The tolerance is there for the JPEG quadrant, whose compression is lossy: 250 may come
        // back as anything from 246 to 254.
        for (int band = 0; band < 3; ++band) EXPECT_NEAR(colour[band], expected[band], 4);
    }
}

// Goes through the option parser instead of SqliteOutput, so the whole way from the word on the
// command line to the file's schema is covered. Several words lead to the same flavour.
TEST(SqliteSink, StoreKindsFromTheStoreOptionMakeTheirFlavour)
{
    struct KindCase {
        const char* word;
        // Expected value of the SQLite header field; 0 is what SQLite reports when no id was set.
        long long applicationId;
        const char* view;
    };
    const KindCase cases[] = {
        {"mbtiles", 1297105496, "tiles"}, {"cloud", 1297105496, "tiles"},
        {"mobile", 1297105496, "tiles"},  {"geopackage", 1196444487, "package_tiles"},
        {"gpkg", 1196444487, "package_tiles"}, {"sqlite", 0, "tiles"},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.word);
        // A new folder for each word, so out.db never carries over tables from the previous case.
        fixtures::TempFolder folder;
        const std::string input = fixtures::writeRaster(folder.file("in.tif"), 64, 64, 3);
        const std::string output = folder.file("out.db");
        // Options and input only, without a program name in front; the count of 5 passed to
        // parseArguments() must match this list.
        const char* arguments[] = {"-store", c.word, "-o", output.c_str(), input.c_str()};
        TilingJob job;
        ErrorInfo error;
        ASSERT_EQ(parseArguments(job, 5, arguments, &error), 0) << errorMessage(&error);
        auto store = openMainStore(job, &error);
        ASSERT_NE(store, nullptr) << errorMessage(&error);
        auto writer = StoreWriter::create(job, store.get(), &error);
        ASSERT_NE(writer, nullptr) << errorMessage(&error);
        // For "cloud" and "mobile" the writer reports the MBTiles kind, not the kind stored in the
        // job.
        EXPECT_EQ(writer->kind(), normalizedStoreKind(job.storeKind()));
        ASSERT_EQ(writer->writeTile(encodedTile(1, 2, 3), 0, 0, 0, ".png", 1, &error), 0);
        writer.reset();
        ASSERT_EQ(closeMainStore(std::move(store), true, job, &error), 0) << errorMessage(&error);

        Inspector file(output);
        EXPECT_EQ(file.number("PRAGMA application_id"), c.applicationId);
        EXPECT_EQ(file.number(std::string("SELECT count(*) FROM ") + c.view), 1);
    }
}

TEST(SqliteSink, GapTilesShareOneBackgroundImage)
{
    SqliteOutput output(kStoreMbtiles, "gaps.mbtiles");
    output.start(2);
    ErrorInfo error;
    const std::vector<uint8_t> background = encodedTile(255, 255, 255);
    // The render loop hands the background to the first worker's writer only.
    ASSERT_EQ(output.writers[0]->storeBackground(background, ".png", &error), 0) << errorMessage(&error);
    // This writer never received the background itself. It can still refer to it because both
    // writers share one main store.
    StoreWriter& other = *output.writers[1];
    for (const auto& [x, y] : {std::pair{0, 0}, {1, 0}, {1, 1}})
        ASSERT_EQ(other.writeBackgroundAt(1, x, y, &error), 0) << errorMessage(&error);
    // Each gap counts as a tile, but no bytes are added because only a reference to the shared
    // image is written.
    EXPECT_EQ(other.tileCount(), 3u);
    EXPECT_EQ(other.byteCount(), 0u);
    ASSERT_EQ(output.finish(), 0) << errorMessage(&error);

    Inspector file(output.path);
    EXPECT_EQ(file.rows("SELECT tile_id, length(tile_data) FROM images"),
              (Rows{{"background", std::to_string(background.size())}}));
    // Rows are stored from the bottom: at zoom 1 the row is 2 - 1 - y, so tile 1,1 lands in row 0
    // and tiles 0,0 and 1,0 land in row 1.
    EXPECT_EQ(file.rows("SELECT tile_id, zoom_level, tile_column, tile_row FROM map ORDER BY tile_column, tile_row"),
              (Rows{{"background", "1", "0", "1"}, {"background", "1", "1", "0"}, {"background", "1", "1", "1"}}));
    EXPECT_EQ(file.rows("SELECT tile_id, transparency FROM images_transparency"), (Rows{{"background", "1"}}));
}

TEST(SqliteSink, MbtilesWithSideFileMetadataIsReadByGdal)
{
    SqliteOutput output(kStoreMbtiles, "world.mbtiles");
    output.setup.job.setTileFormat({TileFormatSelection::Opaque, kFormatPng24, kFormatPng32});
    output.start();
    ErrorInfo error;
    ASSERT_EQ(writeSideFiles(output.setup.job, *output.writers[0], "-f png", &error), 0) << errorMessage(&error);
    writeQuadrants(*output.writers[0]);
    // An arbitrary side file has no place in this store and is refused with -1. The checks below
    // show that the refusal does not spoil the store.
    EXPECT_EQ(output.writers[0]->writeFile("text", "doc.kml", &error), -1);
    ASSERT_EQ(output.finish(), 0) << errorMessage(&output.error);

    Inspector file(output.path);
    // The id keeps the caller's y while tile_row is flipped: y 0 at zoom 1 becomes row 1.
    EXPECT_EQ(file.rows("SELECT tile_row FROM map WHERE tile_id = '1/0/0'"), (Rows{{"1"}}));
    const Rows metadata = file.rows(
        "SELECT name, value FROM metadata WHERE name IN ('format', 'minzoom', 'maxzoom', 'scheme', 'profile', 'type', "
        "'version', 'color', 'format_arguments') ORDER BY name");
    EXPECT_EQ(metadata, (Rows{{"color", "#FFFFFF"},
                              {"format", "png"},
                              {"format_arguments", "-f png"},
                              {"maxzoom", "1"},
                              {"minzoom", "0"},
                              {"profile", "mercator"},
                              {"scheme", "tms"},
                              {"type", "baselayer"},
                              {"version", "1"}}));
    EXPECT_EQ(file.number("SELECT count(*) FROM metadata WHERE name IN ('crs', 'tile_matrix')"), 0);
    expectQuadrantsReadByGdal(output.path);
}

// The geodetic grid's matrices are twice as wide as high, with square
// pixels of 180/256 degrees at zoom 0.
TEST(SqliteSink, GeoPackageDescribesEachMatrixOfItsGrid)
{
    SqliteOutput output(kStoreGeopackage, "geodetic.gpkg", kTileNamingXyz, kProfileCustom);
    output.start();
    ErrorInfo error;
    ASSERT_EQ(writeSideFiles(output.setup.job, *output.writers[0], "", &error), 0) << errorMessage(&error);
    ASSERT_EQ(output.finish(), 0) << errorMessage(&output.error);
    // No tile is written, so these rows describe the job's grid and not its content. Zoom 0 spans
    // 2 * 256 * 0.703125 = 360 degrees by 180, and zoom 1 halves the pixel size. Both sizes are
    // exact binary fractions, which makes comparing them as text reliable.
    EXPECT_EQ(Inspector(output.path).rows("SELECT zoom_level, matrix_width, matrix_height, tile_width, tile_height, "
                                          "pixel_x_size, pixel_y_size FROM gpkg_tile_matrix ORDER BY zoom_level"),
              (Rows{{"0", "2", "1", "256", "256", "0.703125", "0.703125"},
                    {"1", "4", "2", "256", "256", "0.3515625", "0.3515625"}}));
}

TEST(SqliteSink, GeoPackageWithTmsNamingIsReadByGdalAndIsMbtilesCompatible)
{
    SqliteOutput output(kStoreGeopackage, "world.gpkg", kTileNamingTms);
    // The mbmap table queried below belongs to this compatible form, so the test first makes sure
    // the job asks for it.
    ASSERT_EQ(output.setup.job.mbtilesCompatible(), 1);
    output.start();
    ErrorInfo error;
    ASSERT_EQ(writeSideFiles(output.setup.job, *output.writers[0], "", &error), 0) << errorMessage(&error);
    writeQuadrants(*output.writers[0]);
    ASSERT_EQ(output.finish(), 0) << errorMessage(&output.error);

    Inspector file(output.path);
    EXPECT_EQ(file.rows("SELECT zoom_level, matrix_width, pixel_x_size > 0, pixel_y_size > 0 FROM gpkg_tile_matrix "
                        "ORDER BY zoom_level"),
              (Rows{{"0", "1", "1", "1"}, {"1", "2", "1", "1"}}));
    EXPECT_EQ(file.rows("SELECT data_type, srs_id FROM gpkg_contents"), (Rows{{"tiles", "900913"}}));
    // The same tile has two row numbers: map counts from the top as GeoPackage does, mbmap from
    // the bottom as MBTiles does. TMS naming does not change the tile id, which still carries y 0.
    EXPECT_EQ(file.rows("SELECT tile_row FROM map WHERE tile_id = '1/0/0'"), (Rows{{"0"}}));
    EXPECT_EQ(file.rows("SELECT tile_row FROM mbmap WHERE tile_id = '1/0/0'"), (Rows{{"1"}}));
    // The zoom 0 tile plus four quadrants, seen through the MBTiles-style view.
    EXPECT_EQ(file.number("SELECT count(*) FROM tiles"), 5);
    expectQuadrantsReadByGdal(output.path);
}

TEST(SqliteSink, ResumedRunFindsItsTilesAndKeepsOneBackground)
{
    const std::vector<uint8_t> background = encodedTile(255, 255, 255);
    SqliteOutput output(kStoreMbtiles, "resume.mbtiles");
    output.start();
    ErrorInfo error;
    ASSERT_EQ(output.writers[0]->storeBackground(background, ".png", &error), 0);
    ASSERT_EQ(output.writers[0]->writeTile(encodedTile(1, 1, 1), 1, 0, 0, ".png", 0, &error), 0);
    EXPECT_EQ(output.writers[0]->tileExists(1, 0, 0, ".png"), 0);  // only resumed runs look
    ASSERT_EQ(output.finish(false), 0) << errorMessage(&output.error);

    // Set before start(), so that the store is reopened as a resumed one and the tiles of the
    // first run are kept.
    output.setup.job.runFlags().resume = 1;
    output.start();
    StoreWriter& writer = *output.writers[0];
    EXPECT_EQ(writer.tileExists(1, 0, 0, ".png"), 1);
    EXPECT_EQ(writer.tileExists(1, 0, 1, ".png"), 0);
    ASSERT_EQ(writer.storeBackground(background, ".png", &error), 0);
    ASSERT_EQ(writer.writeBackgroundAt(1, 0, 0, &error), 0);  // already there: nothing written
    ASSERT_EQ(writer.writeBackgroundAt(1, 0, 1, &error), 0);
    // Only the gap at 1/0/1 counts. Storing the background is not a tile, the existing 1/0/0 was
    // skipped, and the new writer does not inherit the first run's count.
    EXPECT_EQ(writer.tileCount(), 1u);
    ASSERT_EQ(output.finish(), 0) << errorMessage(&output.error);

    Inspector file(output.path);
    EXPECT_EQ(file.number("SELECT count(*) FROM images WHERE tile_id = 'background'"), 1);
    EXPECT_EQ(file.rows("SELECT tile_id, tile_row FROM map ORDER BY tile_row"),
              (Rows{{"background", "0"}, {"1/0/0", "1"}}));
    // The 0 comes from the argument before the error pointer in the first run's writeTile() call;
    // the background is recorded as 1. Digits sort before letters, hence the order.
    EXPECT_EQ(file.rows("SELECT tile_id, transparency FROM images_transparency ORDER BY tile_id"),
              (Rows{{"1/0/0", "0"}, {"background", "1"}}));
}

TEST(SqliteSink, SqliteKindsNeedTheMainStore)
{
    for (const int kind : {kStoreSqlite, kStoreMbtiles, kStoreCloud, kStoreMobile, kStoreGeopackage}) {
        TilingJob job;
        job.setOutputPath("/tmp/tiles.mbtiles");
        job.setStoreKind(kind);
        ErrorInfo error;
        // Creation has to fail cleanly with a null result and an error that names the output path,
        // for the normalised kinds as well.
        EXPECT_EQ(StoreWriter::create(job, nullptr, &error), nullptr) << kind;
        EXPECT_EQ(error.domain, 1);
        EXPECT_STREQ(errorMessage(&error), "/tmp/tiles.mbtiles: The tile store is not open.");
    }
    TilingJob folderJob;
    folderJob.setStoreKind(kStoreFolder);
    folderJob.setOutputPath("/tmp/tiles");
    ErrorInfo error;
    // The reverse case: a folder job has no main store, so asking for one is an error. Its writers
    // are created with a null store instead.
    EXPECT_EQ(openMainStore(folderJob, &error), nullptr);
    EXPECT_EQ(error.domain, 1);
}

}  // namespace
