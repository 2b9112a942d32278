// The previews of tile sets that the console tiler made: what they tell of
// their tile set, and their stored tiles.

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include "app/framework/common_exception.h"
#include "preview/sources/packages/geopackage_source.h"
#include "preview/sources/packages/mbtiles_source.h"
#include "testkit/fixtures.h"
#include "guitestkit/message_capture.h"
#include "testkit/program_run.h"

namespace {

class TileSetSources : public testing::Test {
protected:
    // A tile set of the console tiler over a 1..39 degree square.
    std::string tileset(const std::string& name, std::vector<std::string> options)
    {
        const std::string raster =
            fixtures::writeRaster(folder.file(name + ".tif"), 64, 64, 3, GDT_Byte, 90, {1.0, 1.0, 39.0, 39.0});
        options.insert(options.end(), {"-o", folder.file(name), raster});
        const fixtures::ProgramResult result = fixtures::runProgram(VELMORA_ENGINE_PATH, options);
        EXPECT_EQ(result.status, 0) << result.errors;
        return folder.file(name);
    }

    static void execute(const std::string& path, const char* sql)
    {
        EXPECT_EQ(fixtures::executeSql(path, sql), "");
    }

    template <class Source>
    static std::unique_ptr<ViewerSource> opened(const std::string& path)
    {
        auto source = std::make_unique<Source>(QString::fromStdString(path), 0, nullptr);
        source->init();
        return source;
    }

    fixtures::TempFolder folder;
};

TEST_F(TileSetSources, TellTheirKindZoomsFormatAndArea)
{
    const std::string points = fixtures::writePointGeoJson(folder.file("points.geojson"));
    ASSERT_EQ(fixtures::runProgram(VELMORA_ENGINE_PATH, {"-zoom", "0", "2", "-o", folder.file("v.mbtiles"), points})
                  .status,
              0);
    const std::string noZooms = tileset("nozooms.mbtiles", {"-zoom", "1", "3"});
    execute(noZooms, "DELETE FROM metadata WHERE name = 'maxzoom'");
    const struct {
        std::unique_ptr<ViewerSource> source;
        bool mbtiles, geopackage, vector;
        int minZoom, maxZoom;
        const char* ext;
    } cases[] = {
        {opened<MBTilesSource>(tileset("a.mbtiles", {"-zoom", "2", "4"})), true, false, false, 2, 4, ".png"},
        {opened<MBTilesSource>(tileset("j.mbtiles", {"-zoom", "0", "1", "-f", "jpg"})), true, false, false, 0, 1,
         ".jpg"},
        {opened<MBTilesSource>(folder.file("v.mbtiles")), true, false, true, 0, 2, ".pbf"},
        // Without a maximum in the metadata both zooms come from the tiles.
        {opened<MBTilesSource>(noZooms), true, false, false, 1, 3, ".png"},
        // A GeoPackage's document keeps zoom 0 as its minimum; the tiler's
        // GeoPackages also carry the MBTiles tables.
        {opened<GeopackageSource>(tileset("g.gpkg", {"-zoom", "2", "4"})), true, true, false, 0, 4, ".png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source->filename().toStdString());
        EXPECT_EQ(c.source->isMBTiles(), c.mbtiles);
        EXPECT_EQ(c.source->isGeoPackage(), c.geopackage);
        EXPECT_EQ(c.source->isVector(), c.vector);
        EXPECT_EQ(c.source->minZoom(), c.minZoom);
        EXPECT_EQ(c.source->maxZoom(), c.maxZoom);
        EXPECT_EQ(c.source->ext(), QString::fromLatin1(c.ext));
        EXPECT_EQ(c.source->uid().size(), 64);
        if (c.vector) continue;
        // Web Mercator metres of about the 1..39 degree square, north on top.
        const QRectF area = c.source->extentRect().normalized();
        EXPECT_NEAR(area.left(), 111319.49, 1.0);
        EXPECT_NEAR(area.right(), 4341460.1, 20000.0);
        EXPECT_GT(c.source->extentRect().top(), c.source->extentRect().bottom());
    }
}

// The map asks a GeoPackage's kind at every display, on the window's
// thread: the answer is what its opening found, and the file is not looked
// at again (here it is gone by then).
TEST_F(TileSetSources, AGeoPackageTellsWhatItsOpeningFound)
{
    const std::string both = tileset("both.gpkg", {"-zoom", "0", "1"});
    const std::string plain = tileset("plain.gpkg", {"-zoom", "0", "1"});
    execute(plain, "DROP TABLE metadata");
    const struct {
        std::string path;
        bool mbtiles;
    } cases[] = {{both, true}, {plain, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::unique_ptr<ViewerSource> source = opened<GeopackageSource>(c.path);
        ASSERT_TRUE(std::filesystem::remove(c.path));
        EXPECT_TRUE(source->isGeoPackage());
        EXPECT_EQ(source->isMBTiles(), c.mbtiles);
    }
}

TEST_F(TileSetSources, HandOutStoredTilesAndEmptyOnesWhereNoneIsStored)
{
    auto mbtiles = opened<MBTilesSource>(tileset("a.mbtiles", {"-zoom", "0", "1"}));
    std::unique_ptr<QByteArray> stored(mbtiles->readTile(0, 0, 0, 1));
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->startsWith("\x89PNG"));
    std::unique_ptr<QByteArray> missing(mbtiles->readTile(5, 0, 0, 2));
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(missing->isEmpty());

    auto geopackage = opened<GeopackageSource>(tileset("g.gpkg", {"-zoom", "0", "1"}));
    std::unique_ptr<QByteArray> tile(geopackage->readTile(0, 0, 0, 3));
    ASSERT_NE(tile, nullptr);
    EXPECT_FALSE(tile->isEmpty());
}

TEST_F(TileSetSources, AGeoPackageWithoutItsTileMatrixIsRefused)
{
    const std::string path = tileset("g.gpkg", {"-zoom", "0", "1"});
    execute(path, "DELETE FROM gpkg_tile_matrix");
    GeopackageSource source(QString::fromStdString(path), 0, nullptr);
    try {
        source.init();
        FAIL() << "no exception";
    } catch (const CommonException& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Can't find details for tiles table "))) << e.what();
    }
    EXPECT_EQ(guitest::takeWarnings(QStringLiteral("Can't find details for tiles table ")), 1);
}

}  // namespace
