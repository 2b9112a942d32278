#include <gtest/gtest.h>

#include <gdal_priv.h>
#include <ogr_geometry.h>

#include "job/cutlines/cutline.h"
#include "render/pixels/tile_pixels.h"
#include "render/pixels/tile_window.h"
#include "testkit/fixtures.h"

namespace {

using tile_pixels::Pixel;
using tile_pixels::pixelAt;

constexpr int kWindowTile = 16;
constexpr Pixel kColour{100, 150, 200, 255};

// A 4-band "warped" raster of two tiles side by side: the left one clear,
// the right one opaque kColour.
std::string writeWarpedFixture(const std::string& path)
{
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    GDALDatasetUniquePtr dataset(driver->Create(path.c_str(), 2 * kWindowTile, kWindowTile, 4, GDT_Byte, nullptr));
    const int values[4] = {kColour.r, kColour.g, kColour.b, kColour.a};
    std::vector<uint8_t> row(2 * kWindowTile);
    for (int band = 1; band <= 4; ++band) {
        std::fill(row.begin(), row.begin() + kWindowTile, band == 4 ? 0 : 7);
        std::fill(row.begin() + kWindowTile, row.end(), static_cast<uint8_t>(values[band - 1]));
        for (int y = 0; y < kWindowTile; ++y) {
            EXPECT_EQ(dataset->GetRasterBand(band)->RasterIO(GF_Write, 0, y, 2 * kWindowTile, 1, row.data(), 2 * kWindowTile, 1,
                                                             GDT_Byte, 0, 0, nullptr),
                      CE_None);
        }
    }
    return path;
}

class TileWindow : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string path = writeWarpedFixture(folder.file("warped.tif"));
        input = job.addInput(path, &error);
        ASSERT_NE(input, nullptr) << errorMessage(&error);
        warped.reset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
        ASSERT_TRUE(warped);
    }
    Pixel readRightTile()
    {
        TileBufferPtr tile;
        EXPECT_EQ(readTileWindow(job, *input, *warped, pool, 1, 0, &tile, &error), 0) << errorMessage(&error);
        if (!tile) return {};
        EXPECT_EQ(tile->hasTransparency, 0);
        return pixelAt(*tile, 5, 5);
    }

    fixtures::TempFolder folder;
    TilingJob job;
    ErrorInfo error;
    Input* input = nullptr;
    GDALDatasetUniquePtr warped;
    TileBufferPool pool{kWindowTile, kWindowTile};
};

TEST_F(TileWindow, EmptyWindowGivesNoTileAndReturnsTheBuffer)
{
    TileBufferPtr tile = std::make_unique<TileBuffer>(kWindowTile, kWindowTile);
    ASSERT_EQ(readTileWindow(job, *input, *warped, pool, 0, 0, &tile, &error), 0);
    EXPECT_EQ(tile, nullptr);
    EXPECT_EQ(pool.freeCount(), 1u);
}

TEST_F(TileWindow, OpaqueWindowIsReadAsIs)
{
    EXPECT_EQ(readRightTile(), kColour);
    EXPECT_EQ(pool.freeCount(), 0u);
}

TEST_F(TileWindow, ReadFailureReportsAndReturnsTheBuffer)
{
    TileBufferPtr tile;
    EXPECT_EQ(readTileWindow(job, *input, *warped, pool, 3, 0, &tile, &error), -1);
    EXPECT_EQ(tile, nullptr);
    EXPECT_EQ(error.domain, 4);
    EXPECT_EQ(error.code, 12);
    EXPECT_NE(std::string(errorMessage(&error)).find("Reading of raster failed: "), std::string::npos);
    EXPECT_EQ(pool.freeCount(), 1u);
}

// GDAL's warper given a cutline of overlapping squares, which GEOS cannot
// test the warper's chunk against: it reports the failure and renders the
// chunk uncut, its read succeeding. The window is a failure all the same.
// The cutline is set into the input's own warped dataset past the check at
// the hand-over, which would refuse it.
TEST_F(TileWindow, FailureTheWarperReportsWhileItSucceedsIsAReadFailure)
{
    TilingJob world;
    const std::string path = fixtures::writeRaster(folder.file("source.tif"), 2 * kWindowTile, kWindowTile, 3);
    Input* source = world.addInput(path, &error);
    ASSERT_NE(source, nullptr) << errorMessage(&error);
    ASSERT_EQ(world.prepare(&error), 0) << errorMessage(&error);
    OGRGeometry* cutline = nullptr;
    ASSERT_EQ(OGRGeometryFactory::createFromWkt(
                  "MULTIPOLYGON (((0 0,20 0,20 16,0 16,0 0)),((10 0,32 0,32 16,10 16,10 0)))", nullptr, &cutline),
              OGRERR_NONE);
    source->prepared().pixelCutline = Cutline::create(OGRGeometryUniquePtr(cutline), 0);
    GDALDatasetUniquePtr uncut = source->createWarpedDataset(&error, [] { return false; });
    ASSERT_TRUE(uncut) << errorMessage(&error);

    TileBufferPtr tile;
    EXPECT_EQ(readTileWindow(world, *source, *uncut, pool, 0, 0, &tile, &error), -1);
    EXPECT_EQ(tile, nullptr);
    EXPECT_EQ(error.domain, 4);
    EXPECT_EQ(error.code, 12);
    EXPECT_NE(std::string(errorMessage(&error)).find("Reading of raster failed: TopologyException"), std::string::npos)
        << errorMessage(&error);
    EXPECT_EQ(pool.freeCount(), 1u);
}

TEST_F(TileWindow, ColourCorrectionOfTheInputOrTheJob)
{
    ASSERT_EQ(input->setColorGamma({2.0, 1.5, 0.5}), 0);
    // int((v / 255)^gamma x 255 + 0.5) of each channel with its own gamma.
    const Pixel expected{39, 115, 226, 255};
    EXPECT_EQ(readRightTile(), expected) << "input's own correction";

    // A colour VRT that has no job-wide values to apply does not take the
    // input's own correction away.
    job.setColorVrt(1);
    EXPECT_EQ(readRightTile(), expected) << "colour VRT flag without job values";
}

TEST_F(TileWindow, JobCorrectionRunsHereUnlessTheColourVrtDoesIt)
{
    ASSERT_EQ(job.setColorGamma({0.5, 0.5, 0.5}), 0);
    EXPECT_EQ(readRightTile(), (Pixel{160, 196, 226, 255}));
    job.setColorVrt(1);
    EXPECT_EQ(readRightTile(), kColour);
}

}  // namespace

// Blocks two tiles wide and half a tile high, as GDAL's warped VRT has them
// (a tiled GeoTIFF needs block sides that are multiples of 16).
constexpr int kBlockTile = 32;

class TileWindowBlocks : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string path = folder.file("blocks.tif");
        GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
        const std::string blockWidth = std::to_string(2 * kBlockTile), blockHeight = std::to_string(kBlockTile / 2);
        const char* options[] = {"TILED=YES", nullptr, nullptr, nullptr};
        const std::string width = "BLOCKXSIZE=" + blockWidth, height = "BLOCKYSIZE=" + blockHeight;
        options[1] = width.c_str();
        options[2] = height.c_str();
        GDALDatasetUniquePtr created(
            driver->Create(path.c_str(), 4 * kBlockTile, kBlockTile, 4, GDT_Byte, const_cast<char**>(options)));
        ASSERT_TRUE(created);
        for (int band = 1; band <= 4; ++band) ASSERT_EQ(created->GetRasterBand(band)->Fill(255), CE_None);
        created.reset();
        input = job.addInput(path, &error);
        ASSERT_NE(input, nullptr) << errorMessage(&error);
        dataset.reset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
        ASSERT_TRUE(dataset);
    }
    void read(int column)
    {
        TileBufferPtr tile;
        ASSERT_EQ(readTileWindow(job, *input, *dataset, pool, column, 0, &tile, &error), 0) << errorMessage(&error);
        ASSERT_TRUE(tile);
        pool.release(std::move(tile));
    }
    bool cached(int band, int blockColumn, int blockRow)
    {
        GDALRasterBlock* block = dataset->GetRasterBand(band)->TryGetLockedBlockRef(blockColumn, blockRow);
        if (!block) return false;
        block->DropLock();
        return true;
    }

    fixtures::TempFolder folder;
    TilingJob job;
    ErrorInfo error;
    Input* input = nullptr;
    GDALDatasetUniquePtr dataset;
    TileBufferPool pool{kBlockTile, kBlockTile};
};

// Tiles are read left to right: a block stays cached while the tile to its
// right still needs it and is dropped, in every band, once that tile is read.
TEST_F(TileWindowBlocks, BlocksAreDroppedOnceTheTileReachingTheirRightEdgeIsRead)
{
    read(0);
    for (int band = 1; band <= 4; ++band) {
        EXPECT_TRUE(cached(band, 0, 0) && cached(band, 0, 1)) << "band " << band << " after the left tile";
    }
    read(1);
    for (int band = 1; band <= 4; ++band) {
        EXPECT_FALSE(cached(band, 0, 0) || cached(band, 0, 1)) << "band " << band << " after the right tile";
    }
    read(2);
    EXPECT_TRUE(cached(1, 1, 0)) << "the next block is kept for its second tile";
}
