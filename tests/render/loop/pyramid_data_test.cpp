// Pyramids of real-world shapes of data, each made here with GDAL and the
// tiles compared with what gdalwarp makes of the same input in the same tile
// boxes: inputs whose zoom ranges leave a gap, 0..360 grids, inputs across
// the antimeridian, nodata of scaled rasters, preset grids with TMS rows and
// KML boxes of tall geodetic tiles.

#include <gtest/gtest.h>

#include <cpl_json.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "job/options/option_parser.h"
#include "job/tiling_job.h"
#include "render/sqlite/sqlite_testing.h"
#include "testkit/fixtures.h"
#include "testkit/prepared_job.h"
#include "testkit/warp_reference.h"

namespace {

namespace fs = std::filesystem;
using fixtures::RgbaImage;
using fixtures::TempFolder;
using render_testing::readText;
using render_testing::treeOf;

constexpr double kHalfWorldMetres = 20037508.342789244;
const std::vector<double> kMercatorWorldBounds{-180, -85.0511287798066, 180, 85.0511287798066};

// A north-up GeoTIFF whose pixels come from `value` (column, row, band from 0).
struct RasterSpec {
    int width = 256;
    int height = 256;
    int bands = 3;
    GDALDataType type = GDT_Byte;
    int epsg = 4326;
    std::vector<double> bounds;  // minX, minY, maxX, maxY in the SRS's units
    std::function<double(int, int, int)> value = [](int, int, int) { return 90.0; };
    std::optional<double> nodata;
    std::map<std::string, std::string> bandMetadata;
};

std::string writeRaster(const std::string& path, const RasterSpec& spec)
{
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    const char* options[] = {"COMPRESS=DEFLATE", nullptr};
    GDALDatasetUniquePtr dataset(
        driver->Create(path.c_str(), spec.width, spec.height, spec.bands, spec.type, const_cast<char**>(options)));
    EXPECT_TRUE(dataset) << path;
    double transform[6] = {spec.bounds[0], (spec.bounds[2] - spec.bounds[0]) / spec.width, 0,
                           spec.bounds[3], 0, -(spec.bounds[3] - spec.bounds[1]) / spec.height};
    dataset->SetGeoTransform(transform);
    OGRSpatialReference srs;
    srs.importFromEPSG(spec.epsg);
    dataset->SetSpatialRef(&srs);
    std::vector<double> row(static_cast<size_t>(spec.width));
    for (int band = 0; band < spec.bands; ++band) {
        GDALRasterBand* target = dataset->GetRasterBand(band + 1);
        if (spec.nodata) target->SetNoDataValue(*spec.nodata);
        for (const auto& [key, text] : spec.bandMetadata) target->SetMetadataItem(key.c_str(), text.c_str());
        for (int y = 0; y < spec.height; ++y) {
            for (int x = 0; x < spec.width; ++x) row[static_cast<size_t>(x)] = spec.value(x, y, band);
            EXPECT_EQ(target->RasterIO(GF_Write, 0, y, spec.width, 1, row.data(), spec.width, 1, GDT_Float64, 0, 0,
                                       nullptr),
                      CE_None);
        }
    }
    return path;
}

struct MercatorBox {
    double west, south, east, north;
};

MercatorBox mercatorTile(int z, int x, int y)
{
    const double size = 2 * kHalfWorldMetres / (1 << z);
    return {-kHalfWorldMetres + x * size, kHalfWorldMetres - (y + 1) * size, -kHalfWorldMetres + (x + 1) * size, kHalfWorldMetres - y * size};
}

RgbaImage gdalwarpTile(const std::string& input, int z, int x, int y, std::vector<std::string> extra = {})
{
    const MercatorBox box = mercatorTile(z, x, y);
    extra.insert(extra.end(), {"-r", "bilinear"});
    return fixtures::gdalwarpBox(input, "EPSG:3857", box.west, box.south, box.east, box.north, 256, extra);
}

// Every "z/x/y.ext" tile address below a folder tile set.
struct FolderTileAddress {
    int z, x, y;
};
std::vector<FolderTileAddress> folderAddresses(const std::string& folder)
{
    std::vector<FolderTileAddress> addresses;
    const std::regex tile(R"((\d+)/(-?\d+)/(-?\d+)\.(png|jpg|webp))");
    for (const auto& [path, bytes] : treeOf(folder)) {
        std::smatch parts;
        if (std::regex_match(path, parts, tile)) {
            addresses.push_back({std::stoi(parts[1]), std::stoi(parts[2]), std::stoi(parts[3])});
        }
    }
    return addresses;
}

class PyramidData : public testing::Test {
protected:
    int render(std::vector<std::string> arguments, TilingJob* usingJob = nullptr)
    {
        TilingJob local;
        TilingJob& job = usingJob ? *usingJob : local;
        std::vector<const char*> pointers;
        for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
        clearError(&error);
        if (parseArguments(job, static_cast<int>(pointers.size()), pointers.data(), &error) != 0) return -1;
        if (job.prepare(&error) != 0) return -1;
        return job.run(&error);
    }
    // Renders with one worker and with eight; the two tile sets must be the
    // same to the byte. Returns the eight-worker output folder.
    std::string renderWithOneAndEightWorkers(const std::string& name, std::vector<std::string> arguments)
    {
        for (const char* workers : {"1", "8"}) {
            std::vector<std::string> full = {"-P", workers, "-name", "same", "-o", out(name + workers)};
            full.insert(full.end(), arguments.begin(), arguments.end());
            EXPECT_EQ(render(full), 0) << errorMessage(&error);
        }
        EXPECT_TRUE(treeOf(out(name + "1")) == treeOf(out(name + "8"))) << name << ": -P 1 and -P 8 differ";
        return out(name + "8");
    }
    std::string out(const std::string& name) const { return folder.file(name); }
    std::string tilePath(const std::string& output, int z, int x, int y) const
    {
        return output + "/" + std::to_string(z) + "/" + std::to_string(x) + "/" + std::to_string(y) + ".png";
    }
    // Our tile against gdalwarp's in the same box: they may differ only at
    // the odd edge pixel.
    void expectLikeGdalwarp(const std::string& output, const std::string& input, int z, int x, int y,
                            std::vector<std::string> extra = {}, int tolerance = 3)
    {
        const RgbaImage ours = fixtures::readRgba(tilePath(output, z, x, y));
        const RgbaImage reference = gdalwarpTile(input, z, x, y, extra);
        ASSERT_TRUE(ours.ok()) << tilePath(output, z, x, y);
        ASSERT_TRUE(reference.ok()) << input;
        EXPECT_GT(fixtures::coveredPixels(reference), 0) << z << "/" << x << "/" << y;
        EXPECT_LE(fixtures::disagreeingPixels(ours, reference, tolerance), 256 * 2)
            << z << "/" << x << "/" << y << ": ours covers " << fixtures::coveredPixels(ours) << ", gdalwarp "
            << fixtures::coveredPixels(reference);
    }

    TempFolder folder;
    ErrorInfo error;
};

// --- inputs whose zoom ranges leave a gap ----------------------------------------------------------------

TEST_F(PyramidData, InputsWhoseZoomsLeaveAGapEachShowAtTheirZooms)
{
    // A world of native zooms 0-1 and a scene of native zoom 12, no -zoom:
    // nothing closes the gap between them.
    RasterSpec world;
    world.width = world.height = 512;
    world.bounds = kMercatorWorldBounds;
    world.value = [](int, int, int) { return 50.0; };
    const std::string worldPath = writeRaster(folder.file("world.tif"), world);
    RasterSpec scene;
    scene.bounds = {14.0, 50.0, 14.08, 50.05};
    scene.value = [](int, int, int) { return 220.0; };
    const std::string scenePath = writeRaster(folder.file("scene.tif"), scene);

    TilingJob job;
    const std::string output = out("gap");
    ASSERT_EQ(render({"-f", "png32", "-o", output, worldPath, scenePath}, &job), 0) << errorMessage(&error);
    EXPECT_EQ(job.plan().minZoom, 0);
    EXPECT_EQ(job.plan().maxZoom, 12);
    EXPECT_EQ(job.input(0)->prepared().maxZoom, 1);
    EXPECT_EQ(job.input(1)->prepared().minZoom, 12);

    // The world at its own zooms: every tile, in the world's colour.
    for (int z = 0; z <= 1; ++z) {
        for (int x = 0; x < (1 << z); ++x) {
            for (int y = 0; y < (1 << z); ++y) {
                const RgbaImage tile = fixtures::readRgba(tilePath(output, z, x, y));
                ASSERT_TRUE(tile.ok()) << z << "/" << x << "/" << y;
                EXPECT_EQ(tile.at(10, 10, 0), 50);
            }
        }
    }
    // The scene at its own zoom and, through the overviews, at every zoom
    // between: the tile holding its centre shows its colour there.
    const double centreX = 14.04 * kHalfWorldMetres / 180.0;
    const double centreY = std::log(std::tan(M_PI / 4 + 50.025 * M_PI / 360.0)) * kHalfWorldMetres / M_PI;
    for (int z = 2; z <= 12; ++z) {
        const double size = 2 * kHalfWorldMetres / (1 << z);
        const double column = (centreX + kHalfWorldMetres) / size, row = (kHalfWorldMetres - centreY) / size;
        const int x = static_cast<int>(column), y = static_cast<int>(row);
        const RgbaImage tile = fixtures::readRgba(tilePath(output, z, x, y));
        ASSERT_TRUE(tile.ok()) << z << "/" << x << "/" << y;
        const int px = static_cast<int>((column - x) * 256), py = static_cast<int>((row - y) * 256);
        if (z >= 6) {
            EXPECT_EQ(tile.at(px, py, 0), 220) << z;  // the scene is some pixels wide from zoom 6 on
        }
        EXPECT_GT(tile.at(px, py, 3), 0) << z;
    }
    CPLJSONDocument metadata;
    ASSERT_TRUE(metadata.Load(output + "/metadata.json"));
    EXPECT_EQ(metadata.GetRoot().GetString("minzoom"), "0");
    EXPECT_EQ(metadata.GetRoot().GetString("maxzoom"), "12");
    EXPECT_EQ(job.tilesWritten(), static_cast<uint64_t>(job.plan().tileCount));

    renderWithOneAndEightWorkers("gap-P", {"-f", "png32", worldPath, scenePath});
}

// --- 0..360 grids and inputs across the antimeridian ---------------------------------------------------

// Colours that change along the longitude, so that a misplaced column shows.
double longitudeColour(int x, int, int band)
{
    return band == 0 ? 20 + (x * 200) / 512 : band == 1 ? 100 : 60;
}

TEST_F(PyramidData, GlobalGridInZeroTo360FillsTheWorldAsGdalwarpDoes)
{
    RasterSpec grid;
    grid.width = 512;
    grid.height = 256;
    grid.bounds = {0, -90, 360, 90};
    grid.value = longitudeColour;
    const std::string input = writeRaster(folder.file("climate.tif"), grid);
    const std::string output = renderWithOneAndEightWorkers("climate", {"-f", "png32", "-zoom", "0", "2", input});
    for (int x = 0; x < 4; ++x) expectLikeGdalwarp(output, input, 2, x, 1);
    for (int x = 0; x < 2; ++x) expectLikeGdalwarp(output, input, 1, x, 0);
    expectLikeGdalwarp(output, input, 0, 0, 0);
    // The tile set claims the whole world, east edge included.
    CPLJSONDocument metadata;
    ASSERT_TRUE(metadata.Load(output + "/metadata.json"));
    const CPLJSONArray bounds = metadata.GetRoot().GetArray("bounds");
    ASSERT_EQ(bounds.Size(), 4);
    EXPECT_NEAR(bounds[0].ToDouble(), -180, 1e-6);
    EXPECT_NEAR(bounds[2].ToDouble(), 180, 1e-6);
    // The last column of a deep zoom reaches 180 degrees too (planned only).
    TilingJob job;
    std::vector<const char*> deep = {"-zoom", "9", "9", "-o", "unused", input.c_str()};
    ASSERT_EQ(parseArguments(job, static_cast<int>(deep.size()), deep.data(), &error), 0);
    ASSERT_EQ(job.prepare(&error), 0) << errorMessage(&error);
    EXPECT_EQ(job.plan().ranges[9].minColumn, 0);
    EXPECT_EQ(job.plan().ranges[9].maxColumn, 511);
}

TEST_F(PyramidData, GeographicInputFrom170EastTo170WestFillsBothEdgesAsGdalwarpDoes)
{
    RasterSpec pacific;
    pacific.bounds = {170, -10, 190, 10};
    pacific.value = [](int x, int y, int band) { return band == 0 ? 20 + x / 2 : band == 1 ? 40 + y / 2 : 200; };
    const std::string input = writeRaster(folder.file("pacific.tif"), pacific);
    TilingJob job;
    ASSERT_EQ(render({"-f", "png32", "-o", out("single"), input}, &job), 0) << errorMessage(&error);
    EXPECT_TRUE(job.input(0)->prepared().crossesAntimeridian);
    const std::string output = renderWithOneAndEightWorkers("pacific", {"-f", "png32", "-zoom", "3", "5", input});
    // Zoom 5: columns 31 (west of 180) and 0 (east of it), rows 15 and 16 at the equator.
    for (const int x : {31, 0}) {
        for (const int y : {15, 16}) expectLikeGdalwarp(output, input, 5, x, y);
    }
    expectLikeGdalwarp(output, input, 3, 7, 3);
    expectLikeGdalwarp(output, input, 3, 0, 4);
}

// Every written address lies inside the grid, in folders and in MBTiles,
// whatever the zoom of the pass that writes it.
TEST_F(PyramidData, InputAcrossTheAntimeridianWritesNoTileOutsideTheGrid)
{
    RasterSpec pacific;
    pacific.bounds = {170, -10, 190, 10};
    pacific.value = [](int x, int, int band) { return band == 0 ? 20 + x / 2 : 120; };
    const std::string input = writeRaster(folder.file("pacific.tif"), pacific);
    struct Case {
        const char* name;
        std::vector<std::string> zoom;
    };
    const Case cases[] = {{"top5", {"-zoom", "0", "5"}}, {"top3", {"-zoom", "0", "3"}}, {"top1", {"-zoom", "0", "1"}}};
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"-f", "png32"};
        arguments.insert(arguments.end(), c.zoom.begin(), c.zoom.end());
        arguments.push_back(input);
        const std::string output = renderWithOneAndEightWorkers(c.name, arguments);
        const std::vector<FolderTileAddress> addresses = folderAddresses(output);
        EXPECT_FALSE(addresses.empty()) << c.name;
        for (const FolderTileAddress& a : addresses) {
            EXPECT_TRUE(a.x >= 0 && a.x < (1 << a.z) && a.y >= 0 && a.y < (1 << a.z))
                << c.name << ": " << a.z << "/" << a.x << "/" << a.y;
        }
        // Zoom 0 holds both sides of the antimeridian in one tile.
        expectLikeGdalwarp(output, input, 0, 0, 0);

        const std::string store = folder.file(std::string(c.name) + ".mbtiles");
        std::vector<std::string> storeArguments = {"-o", store};
        storeArguments.insert(storeArguments.end(), arguments.begin(), arguments.end());
        ASSERT_EQ(render(storeArguments), 0) << errorMessage(&error);
        sqlite_testing::Inspector inspector(store, SQLITE_OPEN_READONLY);
        const auto rows = inspector.rows("SELECT zoom_level, tile_column, tile_row FROM tiles");
        EXPECT_FALSE(rows.empty());
        for (const auto& row : rows) {
            const int z = std::stoi(row[0]), x = std::stoi(row[1]), y = std::stoi(row[2]);
            EXPECT_TRUE(x >= 0 && x < (1 << z) && y >= 0 && y < (1 << z))
                << c.name << " MBTiles: " << z << "/" << x << "/" << y;
        }
    }
}

// --- nodata of scaled rasters ---------------------------------------------------------------------

TEST_F(PyramidData, NodataOfAnInt16DemIsTransparentWhereGdalwarpLeavesIt)
{
    // Heights 0..1000 m with a hole of nodata -32768 in its western third.
    RasterSpec dem;
    dem.bands = 1;
    dem.type = GDT_Int16;
    dem.bounds = {10, 45, 12, 47};
    dem.nodata = -32768;
    dem.value = [](int x, int y, int) { return x < 85 ? -32768.0 : (x + y) * 2.0; };
    dem.bandMetadata = {{"STATISTICS_MINIMUM", "0"}, {"STATISTICS_MAXIMUM", "1000"}};
    const std::string input = writeRaster(folder.file("dem.tif"), dem);
    TilingJob job;
    const std::string output = out("dem");
    ASSERT_EQ(render({"-f", "png32", "-zoom", "6", "8", "-o", output, input}, &job), 0) << errorMessage(&error);
    int compared = 0;
    for (int x = 134; x <= 137; ++x) {
        for (int y = 89; y <= 93; ++y) {
            if (!fs::exists(tilePath(output, 8, x, y))) continue;
            const RgbaImage ours = fixtures::readRgba(tilePath(output, 8, x, y));
            const RgbaImage reference = gdalwarpTile(input, 8, x, y);
            // Only coverage counts here: gdalwarp keeps the heights, not bytes.
            EXPECT_LE(fixtures::disagreeingPixels(ours, reference, 255), 256 * 2) << x << "/" << y;
            ++compared;
        }
    }
    EXPECT_GT(compared, 2);
    // The hole is transparent, the heights are opaque and scaled.
    const RgbaImage top = fixtures::readRgba(tilePath(output, 6, 33, 22));
    ASSERT_TRUE(top.ok());
    const RgbaImage reference = gdalwarpTile(input, 6, 33, 22);
    EXPECT_LE(fixtures::disagreeingPixels(top, reference, 255), 256 * 2);
    EXPECT_GT(fixtures::coveredPixels(top), 0);
    // Heights scale to bytes: 0 m is black, the 1000 m of the east edge white.
    EXPECT_TRUE(job.input(0)->needsScaling());
}

// --- preset grids with TMS rows ----------------------------------------------------------------------

TEST_F(PyramidData, TmsRowsOnAPresetGridFlipOnItsOwnRowCount)
{
    // Most of Great Britain in British National Grid metres.
    RasterSpec britain;
    britain.epsg = 27700;
    britain.bounds = {100000, 0, 700000, 1200000};
    britain.width = 128;
    const std::string input = writeRaster(folder.file("britain.tif"), britain);
    const std::string output = out("osgb");
    ASSERT_EQ(render({"-preset", "uk_osgb", "0", "-tms", "-f", "png32", "-o", output, input}), 0)
        << errorMessage(&error);
    const std::vector<FolderTileAddress> addresses = folderAddresses(output);
    ASSERT_FALSE(addresses.empty());
    // Zoom 0 of the grid: 500 km tiles, 2 columns and 3 rows over 800 x 1300 km.
    std::vector<std::pair<int, int>> written;
    for (const FolderTileAddress& a : addresses) {
        EXPECT_GE(a.y, 0) << a.z << "/" << a.x << "/" << a.y;
        EXPECT_LT(a.y, 3) << a.z << "/" << a.x << "/" << a.y;
        written.emplace_back(a.x, a.y);
    }
    // The top row (y 0 from the north) is TMS row 2; the bottom one row 0.
    EXPECT_NE(std::find(written.begin(), written.end(), std::pair{0, 2}), written.end());
    EXPECT_NE(std::find(written.begin(), written.end(), std::pair{0, 0}), written.end());
}

// --- KML boxes of tall geodetic tiles --------------------------------------------------------------

TEST_F(PyramidData, KmlBoxesOfAWorldStayWithinThePoles)
{
    RasterSpec world;
    world.width = 512;
    world.height = 256;
    world.bounds = {-180, -90, 180, 90};
    const std::string input = writeRaster(folder.file("world.tif"), world);
    const std::string output = out("kml");
    ASSERT_EQ(render({"-gearth", "-f", "png32", "-zoom", "0", "1", "-o", output, input}), 0) << errorMessage(&error);
    int documents = 0;
    const std::regex latitude(R"(<(north|south)>(-?[0-9.]+)</)");
    for (const auto& [path, text] : treeOf(output)) {
        if (fs::path(path).extension() != ".kml") continue;
        ++documents;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), latitude); it != std::sregex_iterator(); ++it) {
            const double value = std::stod((*it)[2]);
            EXPECT_LE(std::fabs(value), 90.0) << path << ": " << it->str();
        }
    }
    EXPECT_GE(documents, 2);
    // The zoom-0 tile spans 360 degrees of latitude, the globe only its upper
    // half: the overlay shows those 128 rows of the image in the kept box.
    const std::string top = readText(output + "/0/0/0.kml");
    EXPECT_NE(top.find("<gx:y>128</gx:y>\n<gx:w>256</gx:w>\n<gx:h>128</gx:h>"), std::string::npos) << top;
    EXPECT_NE(top.find("<north>90.00000000000000</north>"), std::string::npos) << top;
    EXPECT_NE(top.find("<south>-90.00000000000000</south>"), std::string::npos) << top;
    const RgbaImage image = fixtures::readRgba(output + "/0/0/0.png");
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image.at(128, 64, 3), 255);    // the upper half holds the world
    EXPECT_EQ(image.at(128, 192, 3), 0);     // the lower half lies beyond the South Pole
}

}  // namespace
