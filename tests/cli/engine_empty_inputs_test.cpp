// Vector inputs without a single feature to tile, cluster tiles holding none
// of the input, cutlines that cannot be read whole and cutlines GDAL's
// warper cannot cut by, run through the real engine: each run ends, with an
// empty tile set or a refusal naming the file, and leaves no run folder
// behind.

#include <gtest/gtest.h>

#include <gdal_priv.h>
#include <ogr_core.h>

#include <cmath>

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

// The same three squares in degrees: two that overlap (west and middle) and
// one that shares an edge with the middle one (east).
const std::vector<std::string> kSquares = {
    "POLYGON ((-100 -40,20 -40,20 40,-100 40,-100 -40))",
    "POLYGON ((0 -20,120 -20,120 60,0 60,0 -20))",
    "POLYGON ((120 -20,160 -20,160 60,120 60,120 -20))",
};

std::string writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
    return path;
}

std::string geoJsonFeature(const std::string& ring)
{
    return R"({"type":"Feature","properties":{},"geometry":{"type":"Polygon","coordinates":[)" + ring + "]}}";
}

// Each cutline holds a polygon GEOS finds invalid, which GDAL's warper
// cannot test its chunks against (it would render them uncut). The run is
// refused naming the cutline, the input and GEOS's reason, before any
// output.
TEST(EngineEmptyInputs, CutlineTheWarperCannotCutByIsRefusedNamingIt)
{
    fixtures::TempFolder folder;
    const std::string raster = fixtures::writeRaster(folder.file("world.tif"), 256, 128, 3);
    const std::string valid = geoJsonFeature("[[-170,-80],[-160,-80],[-160,-70],[-170,-70],[-170,-80]]");
    const std::string bowTie = geoJsonFeature("[[-100,-40],[100,40],[100,-40],[-100,40],[-100,-40]]");
    const std::string collapsed = geoJsonFeature("[[10,10],[40,40],[10,10]]");
    const std::string unclosed = geoJsonFeature("[[10,10],[40,10],[40,40],[10,40]]");
    const auto collection = [](const std::string& features) {
        return R"({"type":"FeatureCollection","features":[)" + features + "]}";
    };
    const struct {
        const char* what;
        std::string name;  // as the refusal names the cutline
        std::vector<std::string> cutlineArguments;
        std::string reason;
    } cases[] = {
        {"a bow-tie given in pixels",
         "-cutline_wkt",
         {"-cutline_wkt", "POLYGON ((10 10,200 100,200 10,10 100,10 10))"},
         "Self-intersection at or near point 105 55"},
        {"a GeoJSON with a self-crossing ring after a sound one",
         writeText(folder.file("crossing.geojson"), collection(valid + "," + bowTie)),
         {},
         "Self-intersection"},
        {"a GeoJSONSeq with a ring collapsed to a line",
         writeText(folder.file("collapsed.geojsons"), valid + "\n" + collapsed + "\n"),
         {},
         "Too few points"},
        {"a GeoJSON with an unclosed ring",
         writeText(folder.file("unclosed.geojson"), collection(unclosed)),
         {},
         "Points of LinearRing do not form a closed linestring"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string output = folder.file("out" + std::to_string(index++) + ".mbtiles");
        std::vector<std::string> arguments{"-zoom", "0", "1", "-o", output};
        if (c.cutlineArguments.empty()) {
            arguments.insert(arguments.end(), {"-cutline_proj", c.name, raster});
        } else {
            arguments.push_back(raster);
            arguments.insert(arguments.end(), c.cutlineArguments.begin(), c.cutlineArguments.end());
        }
        const fixtures::ProgramResult result = runToEnd(arguments, {folder.path(), {}});
        EXPECT_EQ(result.status, 255) << result.errors;
        EXPECT_NE(result.errors.find("Cutline " + c.name + " is not a valid polygon in the pixels of " + raster + ": " +
                                     c.reason),
                  std::string::npos)
            << result.errors;
        EXPECT_FALSE(fs::exists(output));
        EXPECT_TRUE(runFoldersIn(folder.path()).empty());
    }
}

// The alpha of zoom 2 of an MBTiles at each (longitude, latitude), and all
// of its pixels.
struct ZoomTwo {
    std::vector<int> alphas;
    std::vector<uint8_t> pixels;
};

ZoomTwo readZoomTwo(const std::string& path, const std::vector<std::pair<double, double>>& places)
{
    const char* const options[] = {"ZOOM_LEVEL=2", nullptr};
    GDALDatasetUniquePtr tileSet(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, options));
    ZoomTwo read;
    if (!tileSet || tileSet->GetRasterCount() != 4) {
        ADD_FAILURE() << path << " does not open as RGBA";
        return read;
    }
    const int width = tileSet->GetRasterXSize(), height = tileSet->GetRasterYSize();
    read.pixels.resize(static_cast<size_t>(width) * height * 4);
    EXPECT_EQ(tileSet->RasterIO(GF_Read, 0, 0, width, height, read.pixels.data(), width, height, GDT_Byte, 4, nullptr,
                                0, 0, 0, nullptr),
              CE_None);
    double transform[6];
    EXPECT_EQ(tileSet->GetGeoTransform(transform), CE_None);
    constexpr double kHalfWorld = 20037508.342789244;
    for (const auto& [longitude, latitude] : places) {
        const double x = longitude / 180.0 * kHalfWorld;
        const double y = std::log(std::tan(M_PI / 4 + latitude * M_PI / 360.0)) / M_PI * kHalfWorld;
        const int column = static_cast<int>((x - transform[0]) / transform[1]);
        const int row = static_cast<int>((y - transform[3]) / transform[5]);
        const bool inside = column >= 0 && column < width && row >= 0 && row < height;
        read.alphas.push_back(inside ? read.pixels[(static_cast<size_t>(3) * height + row) * width + column] : -1);
    }
    return read;
}

// Sound cutlines cut alike from every format that holds the same squares,
// the overlap and the shared edge included, and the warper cuts every chunk.
TEST(EngineEmptyInputs, SoundCutlinesOfTheSameShapesCutAlikeInEveryFormat)
{
    fixtures::TempFolder folder;
    const std::string raster = fixtures::writeRaster(folder.file("world.tif"), 720, 360, 3, GDT_Byte, 200);
    fixtures::LayerSpec layer{"squares", 4326, wkbPolygon, {{"name", OFTString}}, {}};
    for (const std::string& square : kSquares) layer.features.push_back({square, {"s"}});
    const std::string cutlines[] = {
        fixtures::writeVectorLayers(folder.file("squares.shp"), {layer}, "ESRI Shapefile"),
        fixtures::writeVectorLayers(folder.file("squares.geojson"), {layer}, "GeoJSON"),
        fixtures::writeVectorLayers(folder.file("squares.geojsons"), {layer}, "GeoJSONSeq"),
    };
    // Inside the west square, the overlap, the middle square, the east one;
    // then outside every square: west, south, north and east of them.
    const std::vector<std::pair<double, double>> places = {
        {-60, 0}, {10, 0}, {60, 50}, {140, 0}, {-150, 0}, {60, -35}, {-50, 55}, {170, 0}};
    const std::vector<int> expected = {255, 255, 255, 255, 0, 0, 0, 0};
    std::vector<ZoomTwo> rendered;
    for (const std::string& cutline : cutlines) {
        SCOPED_TRACE(cutline);
        const std::string output = cutline + ".mbtiles";
        const fixtures::ProgramResult result =
            runToEnd({"-P", "2", "-zoom", "0", "2", "-cutline_proj", cutline, "-o", output, raster},
                     {folder.path(), {}});
        ASSERT_EQ(result.status, 0) << result.errors;
        rendered.push_back(readZoomTwo(output, places));
        EXPECT_EQ(rendered.back().alphas, expected);
        EXPECT_TRUE(runFoldersIn(folder.path()).empty());
    }
    EXPECT_TRUE(rendered[0].pixels == rendered[1].pixels);
    EXPECT_TRUE(rendered[0].pixels == rendered[2].pixels);
}

}  // namespace engine_empty_inputs
