// Cluster jobs of an input across the antimeridian, run through the real
// engine: the jobs of one zoom together write the tiles of the plain run, byte
// for byte, each described by the bounds of what its tiles hold, and a job's
// top tile is the plain run's tile.

#include <gtest/gtest.h>

#include <cpl_json.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "testkit/fixtures.h"
#include "testkit/image_decoding.h"
#include "testkit/program_run.h"

namespace engine_cluster_jobs {

namespace fs = std::filesystem;

const std::string kEngine = VELMORA_ENGINE_PATH;

using TileFiles = std::map<std::string, std::vector<uint8_t>>;  // "z/x/y.png" -> bytes

std::vector<uint8_t> bytesOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The tiles of a folder tile set, by their z/x/y names.
TileFiles tilesIn(const std::string& folder)
{
    TileFiles tiles;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().extension() != ".png") continue;
        tiles[fs::relative(entry.path(), folder).string()] = bytesOf(entry.path());
    }
    return tiles;
}

std::set<std::string> namesOf(const TileFiles& tiles)
{
    std::set<std::string> names;
    for (const auto& [name, bytes] : tiles) names.insert(name);
    return names;
}

// 20 x 20 degrees over 170..190 E and 10 S..10 N in EPSG:4326, each pixel
// of each band its own value, so that a tile read from the wrong place
// differs.
std::string writeRasterAcrossTheAntimeridian(const std::string& path)
{
    constexpr int kSize = 40;
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    GDALDatasetUniquePtr dataset(driver->Create(path.c_str(), kSize, kSize, 3, GDT_Byte, nullptr));
    double transform[6] = {170, 20.0 / kSize, 0, 10, 0, -20.0 / kSize};
    dataset->SetGeoTransform(transform);
    OGRSpatialReference srs;
    srs.importFromEPSG(4326);
    dataset->SetSpatialRef(&srs);
    std::vector<uint8_t> pixels(kSize * kSize);
    for (int band = 0; band < 3; ++band) {
        for (int i = 0; i < kSize * kSize; ++i) {
            const int x = i % kSize, y = i / kSize;
            const int value = (x * (band + 3) + y * (7 - band) * 5 + band * 80) % 251;
            pixels[static_cast<size_t>(i)] = static_cast<uint8_t>(value);
        }
        EXPECT_EQ(dataset->GetRasterBand(band + 1)->RasterIO(GF_Write, 0, 0, kSize, kSize, pixels.data(), kSize, kSize,
                                                            GDT_Byte, 0, 0, nullptr),
                  CE_None);
    }
    return path;
}

// The engine run in `folder` (where its run folder goes) to its end, with
// lossless tiles, so that a tile and a top tile of the same pixels compare
// equal.
void runEngine(const fixtures::TempFolder& folder, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), {"-f", "png32"});
    const fixtures::ProgramResult result = fixtures::runProgram(kEngine, arguments, {folder.path(), {}});
    ASSERT_EQ(result.status, 0) << result.output << result.errors;
}

// Adds the tiles of a job's folder to the tiles of the jobs before it; a tile
// that two jobs wrote fails the test.
void addJobTiles(TileFiles& together, const std::string& output)
{
    for (auto& [tile, bytes] : tilesIn(output)) {
        EXPECT_TRUE(together.emplace(tile, std::move(bytes)).second) << tile << " written by two jobs";
    }
}

std::string folderNameOf(const std::string& tile)
{
    std::string name = "cluster_" + tile;
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

std::vector<double> metadataBounds(const std::string& tileSet)
{
    CPLJSONDocument document;
    EXPECT_TRUE(document.Load(tileSet + "/metadata.json"));
    const CPLJSONArray array = document.GetRoot().GetArray("bounds");
    std::vector<double> bounds;
    for (int i = 0; i < array.Size(); ++i) bounds.push_back(array[i].ToDouble());
    return bounds;
}

// The RGBA pixels of a top-tile GeoTIFF and its georeferenced corners
// (west, north, east, south).
struct TopTile {
    bool ok = false;
    std::vector<uint8_t> rgba;
    double corners[4] = {};
};

TopTile readTopTile(const std::string& path)
{
    TopTile read;
    GDALDatasetUniquePtr tile(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    if (!tile || tile->GetRasterCount() != 4) {
        ADD_FAILURE() << path << " does not open as RGBA";
        return read;
    }
    const int width = tile->GetRasterXSize(), height = tile->GetRasterYSize();
    read.rgba.resize(static_cast<size_t>(width) * height * 4);
    EXPECT_EQ(tile->RasterIO(GF_Read, 0, 0, width, height, read.rgba.data(), width, height, GDT_Byte, 4, nullptr, 4,
                             4 * width, 1, nullptr),
              CE_None);
    double transform[6];
    EXPECT_EQ(tile->GetGeoTransform(transform), CE_None);
    read.corners[0] = transform[0];
    read.corners[1] = transform[3];
    read.corners[2] = transform[0] + width * transform[1];
    read.corners[3] = transform[3] + height * transform[5];
    read.ok = true;
    return read;
}

// The input lies across the antimeridian of the Mercator grid; part of it
// is tiled in the grid's first column, part in its last. The tile formula
// (column = floor((lon + 180) / 360 x 2^z), row from the Mercator y of
// latitudes 10 S and 10 N) gives 16 tiles at zooms 1..4, 8 of them west of the
// antimeridian in column 0.
TEST(EngineClusterJobs, JobsAcrossTheAntimeridianTogetherWriteThePlainRun)
{
    fixtures::TempFolder folder;
    const std::string input = writeRasterAcrossTheAntimeridian(folder.file("across.tif"));
    const std::string plainFolder = folder.file("plain");
    runEngine(folder, {"-zoom", "1", "4", "-o", plainFolder, input});
    const TileFiles plain = tilesIn(plainFolder);
    const std::set<std::string> formula = {
        "1/0/0.png", "1/0/1.png", "1/1/0.png", "1/1/1.png",  "2/0/1.png",  "2/0/2.png",  "2/3/1.png",  "2/3/2.png",
        "3/0/3.png", "3/0/4.png", "3/7/3.png", "3/7/4.png", "4/0/7.png", "4/0/8.png", "4/15/7.png", "4/15/8.png"};
    ASSERT_EQ(namesOf(plain), formula);

    // Each job's bounds are the input's (170 E .. 170 W, 10 S .. 10 N) cut to
    // its tile; the tolerance covers the warper placing the input's far
    // edges up to a tenth of a pixel (0.05 degrees) inside.
    constexpr double kTolerance = 0.06;
    const struct {
        const char* tile;
        std::vector<double> bounds;  // west, south, east, north
    } zoomOneJobs[] = {
        {"1/0/0", {-180, 0, -170, 10}},
        {"1/0/1", {-180, -10, -170, 0}},
        {"1/1/0", {170, 0, 180, 10}},
        {"1/1/1", {170, -10, 180, 0}},
    };
    TileFiles together;
    for (const auto& job : zoomOneJobs) {
        SCOPED_TRACE(job.tile);
        const std::string output = folder.file(folderNameOf(job.tile)), topTile = output + "_top.tif";
        runEngine(folder,
                  {"-zoom", "1", "4", "-cluster_job", job.tile, "-cluster_toptile", topTile, "-o", output, input});
        addJobTiles(together, output);
        const std::vector<double> bounds = metadataBounds(output);
        ASSERT_EQ(bounds.size(), 4u);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(bounds[i], job.bounds[i], kTolerance) << "bounds[" << i << "]";

        // The top tile holds the plain run's tile at the job's tile, placed on it.
        const auto plainTile = plain.find(std::string(job.tile) + ".png");
        ASSERT_NE(plainTile, plain.end());
        const decoding::Png expected = decoding::readPng(plainTile->second);
        ASSERT_TRUE(expected.ok) << expected.error;
        const TopTile written = readTopTile(topTile);
        if (!written.ok) continue;
        EXPECT_TRUE(written.rgba == expected.rgba) << "the top tile's pixels differ from the plain run's tile";
        constexpr double kHalfWorld = 20037508.342789244;
        const double column = job.tile[2] - '0', row = job.tile[4] - '0';
        const double corners[4] = {-kHalfWorld + column * kHalfWorld, kHalfWorld - row * kHalfWorld,
                                   column * kHalfWorld, -row * kHalfWorld};
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(written.corners[i], corners[i], 1e-6) << "corner " << i;
    }
    EXPECT_EQ(namesOf(together), formula);
    EXPECT_TRUE(together == plain) << "the zoom-1 jobs' tiles differ from the plain run's";

    // The job of the one zoom-0 tile is the plain run, described across the
    // antimeridian.
    const std::string whole = folder.file(folderNameOf("0/0/0"));
    runEngine(folder, {"-zoom", "1", "4", "-cluster_job", "0/0/0", "-o", whole, input});
    const TileFiles wholeTiles = tilesIn(whole);
    EXPECT_EQ(namesOf(wholeTiles), formula);
    EXPECT_TRUE(wholeTiles == plain) << "the zoom-0 job's tiles differ from the plain run's";
    const std::vector<double> bounds = metadataBounds(whole);
    const double acrossTheAntimeridian[] = {170, -10, -170, 10};
    ASSERT_EQ(bounds.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(bounds[i], acrossTheAntimeridian[i], kTolerance) << "bounds[" << i << "]";

    // Without sparse output the job fills the gaps of its range with the
    // background, and the two parts of the input meet across the grid's east
    // edge: the range holds their columns alone.
    const std::string filled = folder.file("cluster_filled");
    runEngine(folder, {"-zoom", "1", "4", "-no_sparse", "-cluster_job", "0/0/0", "-o", filled, input});
    EXPECT_EQ(namesOf(tilesIn(filled)), formula);
}

// Beside an input west of Greenwich (80 W .. 60 W), whose tiles lie in the
// columns of the west half of the grid, apart from the crossing input's west
// part in column 0: the jobs of the west half hold both.
TEST(EngineClusterJobs, JobsAcrossTheAntimeridianBesideAnotherInputTogetherWriteThePlainRun)
{
    fixtures::TempFolder folder;
    const std::string across = writeRasterAcrossTheAntimeridian(folder.file("across.tif"));
    const std::string west =
        fixtures::writeRaster(folder.file("west.tif"), 40, 40, 3, GDT_Byte, 60, {-80, -10, -60, 10});
    runEngine(folder, {"-zoom", "1", "4", "-o", folder.file("plain"), across, west});
    const TileFiles plain = tilesIn(folder.file("plain"));
    ASSERT_EQ(plain.count("4/0/7.png") + plain.count("4/4/7.png") + plain.count("4/15/7.png"), 3u);
    TileFiles together;
    for (const char* tile : {"1/0/0", "1/0/1", "1/1/0", "1/1/1"}) {
        SCOPED_TRACE(tile);
        const std::string output = folder.file(folderNameOf(tile));
        runEngine(folder, {"-zoom", "1", "4", "-cluster_job", tile, "-o", output, across, west});
        addJobTiles(together, output);
    }
    EXPECT_EQ(namesOf(together), namesOf(plain));
    EXPECT_TRUE(together == plain) << "the zoom-1 jobs' tiles differ from the plain run's";
}

// The geodetic grid has two columns at zoom 0 and four at zoom 1: the input
// (170 E .. 170 W, 10 S .. 10 N) lies in its first and last columns, 4 tiles
// a zoom (column = floor((lon + 180) / 360 x 2^(z+1)), row = floor((90 - lat)
// / 180 x 2^z)). Each of the eight zoom-1 tiles is a job, the east half's
// included, and together they write the plain run.
TEST(EngineClusterJobs, GeodeticJobsOfEveryTileTogetherWriteThePlainRun)
{
    fixtures::TempFolder folder;
    const std::string input = writeRasterAcrossTheAntimeridian(folder.file("across.tif"));
    runEngine(folder, {"-preset", "geodetic", "-zoom", "1", "3", "-o", folder.file("plain"), input});
    const TileFiles plain = tilesIn(folder.file("plain"));
    const std::set<std::string> formula = {"1/0/0.png", "1/0/1.png", "1/3/0.png",  "1/3/1.png",
                                           "2/0/1.png", "2/0/2.png", "2/7/1.png",  "2/7/2.png",
                                           "3/0/3.png", "3/0/4.png", "3/15/3.png", "3/15/4.png"};
    ASSERT_EQ(namesOf(plain), formula);
    TileFiles together;
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 2; ++y) {
            const std::string tile = "1/" + std::to_string(x) + "/" + std::to_string(y);
            SCOPED_TRACE(tile);
            const std::string output = folder.file(folderNameOf(tile));
            runEngine(folder, {"-preset", "geodetic", "-zoom", "1", "3", "-cluster_job", tile, "-o", output, input});
            addJobTiles(together, output);
        }
    }
    EXPECT_EQ(namesOf(together), formula);
    EXPECT_TRUE(together == plain) << "the zoom-1 jobs' tiles differ from the plain run's";
}

}  // namespace engine_cluster_jobs
