// Vector inputs without a single feature to tile, cluster tiles holding none
// of the input, and cutlines that cannot be read whole, run through the real
// engine: each run ends, with an empty tile set or a refusal naming the file,
// and leaves no run folder behind.

#include <gtest/gtest.h>

#include <ogr_core.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "render/sqlite/sqlite_testing.h"
#include "testkit/backstop.h"
#include "testkit/fixtures.h"
#include "testkit/program_run.h"
#include "testkit/vector_fixtures.h"

namespace engine_empty_inputs {

namespace fs = std::filesystem;

const std::string kEngine = VELMORA_ENGINE_PATH;

// The engine's result once it ended by itself; the test fails (and the
// program is killed) when it has not ended within the backstop.
fixtures::ProgramResult runToEnd(const std::vector<std::string>& arguments, const fixtures::ProgramSetting& setting)
{
    fixtures::StartedProgram engine(kEngine, arguments, setting);
    EXPECT_TRUE(engine.started());
    EXPECT_TRUE(engine.waitForEnd(std::chrono::seconds(fixtures::kBackstopMs / 1000))) << "the run did not end";
    return engine.finish();
}

// The names in the folder that a run left of its own: run folders.
std::vector<std::string> runFoldersIn(const std::string& folder)
{
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("tmp_velmora_", 0) == 0) left.push_back(name);
    }
    return left;
}

fixtures::LayerSpec emptyLayer(const std::string& name)
{
    return {name, 4326, wkbPolygon, {{"name", OFTString}}, {}};
}

// Each input holds no feature that could be tiled. The run ends with an
// MBTiles that SQLite opens, described (the whole world as its bounds, as
// nothing placed a smaller extent), without tiles; or, for a MapInfo table
// (which keeps no coordinate system without a feature), with the refusal
// naming it and no output.
TEST(EngineEmptyInputs, VectorInputWithoutFeaturesEndsWithAnEmptyDescribedTileSet)
{
    fixtures::TempFolder folder;
    const struct {
        const char* what;
        std::string input;
        std::string refusal{};  // empty: an empty tile set
    } cases[] = {
        {"a bare empty GeoJSON",
         [&] {
             const std::string path = folder.file("bare.geojson");
             std::ofstream(path) << R"({"type":"FeatureCollection","features":[]})";
             return path;
         }()},
        {"an empty GeoJSON layer in WGS 84",
         fixtures::writeVectorLayers(folder.file("layer.geojson"), {emptyLayer("layer")}, "GeoJSON")},
        {"an empty MapInfo table in WGS 84",
         fixtures::writeVectorLayers(folder.file("table.tab"), {emptyLayer("table")}, "MapInfo File"),
         folder.file("table.tab") + ": No projection"},
        {"an empty GeoPackage layer",
         fixtures::writeVectorLayers(folder.file("layer.gpkg"), {emptyLayer("layer")}, "GPKG")},
        {"an empty Shapefile",
         fixtures::writeVectorLayers(folder.file("shapes.shp"), {emptyLayer("shapes")}, "ESRI Shapefile")},
        {"a layer whose features have no geometry",
         fixtures::writeVectorLayers(folder.file("bare.gpkg"),
                                     {{"bare", 4326, wkbPolygon, {{"name", OFTString}}, {{"", {"a"}}, {"", {"b"}}}}},
                                     "GPKG")},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string output = folder.file("out" + std::to_string(index++) + ".mbtiles");
        const fixtures::ProgramResult result =
            runToEnd({"-zoom", "0", "3", "-o", output, c.input}, {folder.path(), {}});
        EXPECT_TRUE(runFoldersIn(folder.path()).empty());
        if (!c.refusal.empty()) {
            EXPECT_EQ(result.status, 255);
            EXPECT_NE(result.errors.find(c.refusal), std::string::npos) << result.errors;
            EXPECT_FALSE(fs::exists(output));
            continue;
        }
        EXPECT_EQ(result.status, 0) << result.errors;
        ASSERT_TRUE(fs::exists(output));
        sqlite_testing::Inspector tileSet(output, SQLITE_OPEN_READONLY);
        EXPECT_EQ(tileSet.rows("SELECT count(*) FROM tiles"), (std::vector<std::vector<std::string>>{{"0"}}));
        const auto bounds = tileSet.rows("SELECT value FROM metadata WHERE name = 'bounds'");
        ASSERT_EQ(bounds.size(), 1u);
        EXPECT_EQ(bounds[0][0], "-180.000000,-85.051129,180.000000,85.051129");
        EXPECT_EQ(tileSet.rows("SELECT count(*) FROM metadata WHERE name = 'format' AND value = 'pbf'"),
                  (std::vector<std::vector<std::string>>{{"1"}}));
    }
}

// A cluster job whose tile holds none of the raster places nothing either:
// its MBTiles claims the whole world, as the runs above do, not a box made
// of what the tile and the raster do not share.
TEST(EngineEmptyInputs, ClusterTileHoldingNoneOfTheInputClaimsTheWholeWorld)
{
    fixtures::TempFolder folder;
    const std::string raster = fixtures::writeRaster(folder.file("in.tif"), 64, 64, 3, GDT_Byte, 128, {10, 10, 20, 20});
    const struct {
        const char* what;
        const char* tile;  // the raster lies in 2/2/1
    } cases[] = {
        {"a tile west of the raster in its rows", "2/1/1"},
        {"a tile north of the raster in its columns", "2/2/0"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string output = folder.file("cluster" + std::to_string(index++) + ".mbtiles");
        const fixtures::ProgramResult result =
            runToEnd({"-zoom", "2", "3", "-cluster_job", c.tile, "-o", output, raster}, {folder.path(), {}});
        EXPECT_EQ(result.status, 0) << result.errors;
        EXPECT_TRUE(runFoldersIn(folder.path()).empty());
        ASSERT_TRUE(fs::exists(output));
        sqlite_testing::Inspector tileSet(output, SQLITE_OPEN_READONLY);
        EXPECT_EQ(tileSet.rows("SELECT value FROM metadata WHERE name = 'bounds'"),
                  (std::vector<std::vector<std::string>>{{"-180.000000,-85.051129,180.000000,85.051129"}}));
    }
}

// A cutline of which a feature cannot be read would cut by the features
// before it alone. Both are refused naming the file, before any output.
TEST(EngineEmptyInputs, CutlineThatCannotBeReadWholeIsRefusedNamingIt)
{
    constexpr int kLowered = 64 * 1024;
    fixtures::TempFolder folder;
    const std::string raster = fixtures::writeRaster(folder.file("world.tif"), 256, 128, 3);
    const auto square = [](int west, int south) {
        const std::string w = std::to_string(west), s = std::to_string(south);
        const std::string e = std::to_string(west + 5), n = std::to_string(south + 5);
        return "POLYGON ((" + w + " " + s + "," + e + " " + s + "," + e + " " + n + "," + w + " " + n + "," + w + " " +
               s + "))";
    };
    // Squares in a row, each with a short note; `large` gets a note past the
    // lowered value limit.
    const auto squares = [&](int count, int large) {
        fixtures::LayerSpec layer{"cut", 4326, wkbPolygon, {{"note", OFTString}}, {}};
        for (int i = 0; i < count; ++i) {
            layer.features.push_back(
                {square(-170 + (i % 60) * 5, -80 + (i / 60) * 6), {i == large ? std::string(kLowered + 1, 'x') : "n"}});
        }
        return std::vector<fixtures::LayerSpec>{layer};
    };
    const std::string oversized = fixtures::writeVectorLayers(folder.file("oversized.gpkg"), squares(177, 88));
    const std::string shortened = fixtures::writeVectorLayers(folder.file("cut.shp"), squares(30, -1), "ESRI Shapefile");
    // The attribute table ends after the first 20 of its 30 records (its
    // header gives its own length and the length of a record).
    const std::string table = folder.file("cut.dbf");
    unsigned char header[12] = {};
    std::ifstream(table, std::ios::binary).read(reinterpret_cast<char*>(header), sizeof header);
    const unsigned headerLength = header[8] | header[9] << 8, recordLength = header[10] | header[11] << 8;
    ASSERT_GT(recordLength, 0u);
    fs::resize_file(table, headerLength + 20 * recordLength);

    const struct {
        const char* what;
        std::string cutline;
    } cases[] = {
        {"a GeoPackage feature past SQLite's value limit", oversized},
        {"a Shapefile whose attribute table was cut short", shortened},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string output = folder.file("out" + std::to_string(index++) + ".mbtiles");
        const fixtures::ProgramResult result =
            runToEnd({"-zoom", "0", "1", "-cutline_proj", c.cutline, "-o", output, raster},
                     {folder.path(), {{"VELMORA_SQLITE_VALUE_LIMIT", std::to_string(kLowered)}}});
        EXPECT_EQ(result.status, 255) << result.errors;
        EXPECT_NE(result.errors.find("Cutline " + c.cutline + " cannot be read whole: "), std::string::npos)
            << result.errors;
        EXPECT_FALSE(fs::exists(output));
        EXPECT_TRUE(runFoldersIn(folder.path()).empty());
    }
}

}  // namespace engine_empty_inputs
