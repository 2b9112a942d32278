/*
 * Checks how TilingJob::prepare() turns inputs and options into a plan: the zooms, the tile range
 * at each zoom, the tile count, the grid, or an error text when no plan is possible. A test writes
 * a small raster with known bounds, adds it, sets options and calls prepare(), then reads
 * job.plan(), the input's prepared() or the grid. Changes reach the plan through prepare(), so
 * tests that alter a job call it again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "job/tiling_job.h"
#include "testkit/fixtures.h"

namespace {

using fixtures::TempFolder;
using fixtures::writeRaster;

class Preparation : public testing::Test {
protected:
    // Bounds run west, south, east, north. The check is an EXPECT because ASSERT needs a function
    // returning void; after a failed add the caller gets null.
    Input* add(const std::string& name, std::vector<double> bounds, int width, int height)
    {
        const std::string path = writeRaster(folder.file(name), width, height, 3, GDT_Byte, 90, bounds);
        Input* input = job.addInput(path, &error);
        EXPECT_NE(input, nullptr) << errorMessage(&error);
        return input;
    }
    double tilesAt(int zoom) const
    {
        const TileRange& range = job.plan().ranges[static_cast<size_t>(zoom)];
        // A minimum above the maximum marks a zoom without tiles, which the formula below would
        // miscount.
        if (range.minColumn > range.maxColumn) return 0;
        // Both ends are inclusive, hence the + 1: columns 0 to 3 and rows 0 to 3 give 4 * 4 = 16
        // tiles.
        return double(range.maxColumn - range.minColumn + 1) * (range.maxRow - range.minRow + 1);
    }

    TempFolder folder;
    TilingJob job;
    ErrorInfo error;
};

TEST_F(Preparation, WholeWorldPyramid)
{
    // 2048 pixels are 8 tiles of 256, and 8 = 2^3, so zoom 3 holds the full resolution. At this
    // latitude the Web Mercator world is a square.
    add("world.tif", {-180, -85.0511287798066, 180, 85.0511287798066}, 2048, 2048);
    ASSERT_EQ(job.prepare(&error), 0) << errorMessage(&error);
    EXPECT_EQ(job.plan().minZoom, 0);
    EXPECT_EQ(job.plan().maxZoom, 3);
    for (int zoom = 0; zoom <= 3; ++zoom) EXPECT_EQ(tilesAt(zoom), double(1 << (2 * zoom))) << zoom;
    EXPECT_EQ(job.plan().tileCount, 1 + 4 + 16 + 64);
    EXPECT_EQ(job.plan().matrices.size(), 4u);
    EXPECT_EQ(job.plan().matrices[2].matrixWidth, 4);
}

TEST_F(Preparation, SecondPrepareWithoutChangeDoesNoWork)
{
    add("a.tif", {0, 0, 1, 1}, 64, 64);
    int progressCalls = 0;
    // Progress calls show whether work was done: a prepare() that reuses its plan adds none.
    job.setProgressCallback([&](int, double, double) { ++progressCalls; });
    ASSERT_EQ(job.prepare(&error), 0);
    const int first = progressCalls;
    EXPECT_GT(first, 0);
    ASSERT_EQ(job.prepare(&error), 0);
    EXPECT_EQ(progressCalls, first);
    job.setJpegQuality(80);
    ASSERT_EQ(job.prepare(&error), 0);
    EXPECT_GT(progressCalls, first);
}

TEST_F(Preparation, ReplacingAnInputIsAChange)
{
    Input* first = add("a.tif", {0, 0, 1, 1}, 64, 64);
    ASSERT_EQ(job.prepare(&error), 0);
    const int maxZoom = job.plan().maxZoom;
    job.removeInput(first);
    // The bounds and the number of inputs stay the same; only the pixels differ, 4096 instead of
    // 64 across one degree, which is 64 times finer.
    add("b.tif", {0, 0, 1, 1}, 4096, 4096);
    ASSERT_EQ(job.prepare(&error), 0);
    EXPECT_GT(job.plan().maxZoom, maxZoom);
}

TEST_F(Preparation, InputsOfTwoResolutionsFormTwoGroups)
{
    Input* coarse = add("coarse.tif", {0, 0, 10, 10}, 64, 64);
    Input* fine = add("fine.tif", {20, 20, 21, 21}, 256, 256);
    ASSERT_EQ(job.prepare(&error), 0);
    EXPECT_LT(coarse->prepared().nativeMaxZoom, fine->prepared().nativeMaxZoom);
    EXPECT_LT(coarse->prepared().nativeMinZoom, fine->prepared().nativeMinZoom);
    EXPECT_EQ(job.plan().minZoom, coarse->prepared().nativeMinZoom);
    EXPECT_EQ(job.plan().maxZoom, fine->prepared().nativeMaxZoom);
}

TEST_F(Preparation, RelativeAndAbsoluteZoomRanges)
{
    Input* input = add("a.tif", {0, 0, 1, 1}, 256, 256);
    ASSERT_EQ(job.prepare(&error), 0);
    const int nativeMax = input->prepared().nativeMaxZoom;
    // An absolute value is the zoom itself, a relative one is an offset from the native zoom, so
    // -1 ends the plan one level short of nativeMax.
    job.setZoomRange({{ZoomValue::Absolute, 2}, {ZoomValue::Relative, -1}});
    ASSERT_EQ(job.prepare(&error), 0);
    EXPECT_EQ(job.plan().minZoom, 2);
    EXPECT_EQ(job.plan().maxZoom, nativeMax - 1);
}

TEST_F(Preparation, InputOutsideTheGridIsRefused)
{
    job.setProfile(kProfileCustom);
    job.setPreset(4);  // Lambert 93 over France
    add("far.tif", {150, -40, 151, -39}, 16, 16);
    EXPECT_EQ(job.prepare(&error), -1);
    EXPECT_NE(std::string(errorMessage(&error)).find("completely out of bounds"), std::string::npos);
}

TEST_F(Preparation, ZoomGroupExcludesInputsOutsideIt)
{
    job.setProfile(kProfileCustom);
    ASSERT_EQ(job.setPreset(9), 0);  // NZTM, groups 0-7, 8-10, 11-13, 14-16
    // Variants count from 0, so 1 selects the group 8-10, which the requested zooms 0-5 miss
    // entirely.
    ASSERT_EQ(job.setPresetVariant(1), 0);
    add("nz.tif", {170, -45, 175, -40}, 64, 64);
    job.setZoomRange({{ZoomValue::Absolute, 0}, {ZoomValue::Absolute, 5}});
    EXPECT_EQ(job.prepare(&error), -1);
    EXPECT_STREQ(errorMessage(&error), "All maps have zoom outside of the selected group of this preset!");
    // The plan carries the limits of the group even though prepare() failed.
    EXPECT_EQ(job.plan().minZoom, 8);
    EXPECT_EQ(job.plan().maxZoom, 10);
}

TEST_F(Preparation, ClusterJobLimitsTheRanges)
{
    add("world.tif", {-180, -85, 180, 85}, 8192, 4096);
    job.setZoomRange({{ZoomValue::Absolute, 0}, {ZoomValue::Absolute, 7}});
    // Tile z/x/y = 5/10/12. One zoom deeper, columns and rows double, so it covers columns 20-21
    // and rows 24-25 at zoom 6.
    ASSERT_EQ(job.setClusterJob({5, 10, 12}), 0);
    ASSERT_EQ(job.prepare(&error), 0) << errorMessage(&error);
    EXPECT_EQ(job.plan().minZoom, 5);
    EXPECT_EQ(tilesAt(4), 0);
    const TileRange& six = job.plan().ranges[6];
    EXPECT_GE(six.minColumn, 20);
    EXPECT_LE(six.maxColumn, 21);
    EXPECT_GE(six.minRow, 24);
    EXPECT_LE(six.maxRow, 25);
}

// A cluster job's tile is one the job's grid has: the geodetic grid has
// 2^(z+1) columns and 2^z rows, the Web Mercator grid 2^z of each.
TEST(PreparationClusterAddress, ATileOfTheGridIsAcceptedAndNoOther)
{
    // Refused addresses lie just past an edge: zoom 1 of the geodetic grid has columns 0-3 and
    // rows 0-1, so 1/3/1 is its last tile, while column 4 or row 2 is outside.
    const struct {
        bool geodetic;
        TileAddress tile;
        bool accepted;
    } cases[] = {
        {true, {1, 2, 0}, true},   {true, {1, 3, 1}, true},   {true, {1, 4, 0}, false},
        {true, {1, 0, 2}, false},  {false, {1, 1, 1}, true},  {false, {1, 2, 0}, false},
        {false, {3, 8, 0}, false}, {false, {3, 7, 7}, true},
    };
    TempFolder folder;
    const std::string path = writeRaster(folder.file("world.tif"), 512, 256, 3, GDT_Byte, 90, {-180, -85, 180, 85});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tile.z) + "/" + std::to_string(c.tile.x) + "/" + std::to_string(c.tile.y) +
                     (c.geodetic ? " geodetic" : " Mercator"));
        TilingJob job;
        ErrorInfo error;
        ASSERT_NE(job.addInput(path, &error), nullptr);
        if (c.geodetic) {
            job.setProfile(kProfileCustom);
            ASSERT_EQ(job.setPreset(kGeodeticPresetId), 0);
        }
        job.setZoomRange({{ZoomValue::Absolute, 0}, {ZoomValue::Absolute, 3}});
        // The setter returns 0 even for the addresses refused later; the check against the grid
        // shows up in prepare().
        ASSERT_EQ(job.setClusterJob(c.tile), 0);
        EXPECT_EQ(job.prepare(&error), c.accepted ? 0 : -1) << errorMessage(&error);
        if (!c.accepted) {
            EXPECT_STREQ(errorMessage(&error), "Invalid -cluster_job z/x/y.");
        }
    }
}

TEST_F(Preparation, NoInputsAndCancellation)
{
    EXPECT_EQ(job.prepare(&error), -1);
    EXPECT_STREQ(errorMessage(&error), "No inputs");
    clearError(&error);

    add("a.tif", {0, 0, 1, 1}, 64, 64);
    job.setCancelCallback([] { return 1; });
    EXPECT_EQ(job.prepare(&error), -1);
    // Cancelling returns -1 as an error does but leaves no message, which lets a caller tell the
    // two apart.
    EXPECT_FALSE(hasError(&error));
    job.setCancelCallback(nullptr);
    EXPECT_EQ(job.prepare(&error), 0);  // prepared again, not taken from the cancelled run
}

TEST_F(Preparation, MercatorAtDoubleResolution)
{
    job.setScale(2);
    add("a.tif", {0, 0, 1, 1}, 64, 64);
    ASSERT_EQ(job.prepare(&error), 0);
    // Half of the usual 156543.03 metres per pixel at zoom 0. With 512 pixels instead of 256, a
    // tile still covers the same ground.
    EXPECT_DOUBLE_EQ(job.preparedGrid()->level0Resolution, 78271.51696402048);
    EXPECT_EQ(job.preparedGrid()->tileWidth, 512);
}

TEST(PreparationOfCustomGrids, GridsWithoutUsableTileAddressesNameTheirOption)
{
    // In the second case the width, 1e308 - (-1e308), exceeds the largest double, about 1.8e308,
    // and becomes infinite. The third needs 360 / 0.001 = 360000 pixels across and is accepted,
    // which the null message stands for.
    const struct {
        const char* name;
        TilingResolution resolution;
        Bounds bounds;
        const char* message;
    } cases[] = {
        {"resolution far too fine", {kResolutionGiven, 1e-300, 0}, {-180, -90, 180, 90}, "Invalid -tiling_resolution."},
        {"whole grid in one tile", {kResolutionFromOutput, 0, 0}, {-1e308, -90, 1e308, 90}, "Invalid -tiling_bbox."},
        {"fine but usable", {kResolutionGiven, 0.001, 0}, {-180, -90, 180, 90}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        TilingJob job;
        ErrorInfo error;
        job.setProfile(kProfileCustom);
        ASSERT_EQ(job.setPreset(kCustomPresetId), 0);
        job.setTilingSrs(fixtures::wktOfEpsg(4326), "EPSG:4326");
        ASSERT_EQ(job.setTilingResolution(c.resolution), 0);
        ASSERT_EQ(job.setTilingBounds(c.bounds), 0);
        ASSERT_NE(job.addInput(writeRaster(folder.file("a.tif"), 64, 64, 3, GDT_Byte, 90, {0, 0, 1, 1}), &error),
                  nullptr);
        if (!c.message) {
            EXPECT_EQ(job.prepare(&error), 0) << errorMessage(&error);
            continue;
        }
        EXPECT_EQ(job.prepare(&error), -1);
        EXPECT_STREQ(errorMessage(&error), c.message);
    }
}

}  // namespace
