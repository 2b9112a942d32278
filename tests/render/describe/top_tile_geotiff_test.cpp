/*
 * Writes single tiles as GeoTIFFs and reads them back through GDAL to check layout, position and
 * pixels, then provokes failures and checks the reported errors. The fixture prepares a job on one
 * small raster and picks a tile from its lowest zoom; the tests reuse that job and change only the
 * target path. Both finish by scanning the folder for temporary files.
 */
#include <gtest/gtest.h>

#include <gdal_priv.h>

#include <filesystem>

#include "render/describe/top_tile_geotiff.h"
#include "render/pixels/tile_pixels.h"
#include "testkit/fixtures.h"

namespace {

using tile_pixels::filledTile;

class TopTileGeoTiff : public testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so the tests can use grid without
    // checking it.
    void SetUp() override
    {
        const std::string source = fixtures::writeRaster(folder.file("in.tif"), 64, 64, 3, GDT_Byte, 90, {0, 0, 1, 1});
        ASSERT_NE(job.addInput(source, &error), nullptr) << errorMessage(&error);
        ASSERT_EQ(job.prepare(&error), 0) << errorMessage(&error);
        grid = job.preparedGrid();
        ASSERT_NE(grid, nullptr);
        zoom = job.plan().minZoom;
        // Ranges are indexed by zoom level; the first column and row give a tile the plan really
        // contains.
        const TileRange& range = job.plan().ranges[static_cast<size_t>(zoom)];
        column = range.minColumn;
        row = range.minRow;
    }
    void expectNoTemporaryFiles() const
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
            EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
        }
    }

    // Declared before the job, so it is destroyed after it.
    fixtures::TempFolder folder;
    TilingJob job;
    ErrorInfo error;
    const TileGrid* grid = nullptr;
    int zoom = 0, column = 0, row = 0;
};

TEST_F(TopTileGeoTiff, WritesATiledLzwGeoTiffWithTheTilesBounds)
{
    // The first pass uses alpha 255 and expects three bands, the second alpha 100 and expects a
    // fourth. The target lies in a subfolder the test does not create, leaving that to the writer.
    for (int transparency = 0; transparency < 2; ++transparency) {
        const std::string path = folder.file("top/tile" + std::to_string(transparency) + ".tif");
        job.setClusterTopTile(path);
        auto tile = filledTile(grid->tileWidth, grid->tileHeight, {10, 20, 30, transparency ? 100 : 255});
        ASSERT_EQ(writeTopTileGeoTiff(job, *tile, zoom, column, row, &error), 0) << errorMessage(&error);

        GDALDatasetUniquePtr written(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
        ASSERT_TRUE(written);
        EXPECT_STREQ(written->GetDriver()->GetDescription(), "GTiff");
        EXPECT_EQ(written->GetRasterCount(), 3 + transparency);
        EXPECT_EQ(written->GetRasterXSize(), grid->tileWidth);
        EXPECT_STREQ(written->GetMetadataItem("COMPRESSION", "IMAGE_STRUCTURE"), "LZW");
        EXPECT_STREQ(written->GetMetadataItem("INTERLEAVE", "IMAGE_STRUCTURE"), "PIXEL");
        int blockWidth = 0, blockHeight = 0;
        written->GetRasterBand(1)->GetBlockSize(&blockWidth, &blockHeight);
        // One block spans the whole tile, so the tile is stored as a single piece.
        EXPECT_EQ(blockWidth, grid->tileWidth);
        EXPECT_EQ(blockHeight, grid->tileHeight);

        const TileBounds bounds = tileBounds(*grid, zoom, column, row);
        double transform[6] = {};
        ASSERT_EQ(written->GetGeoTransform(transform), CE_None);
        EXPECT_DOUBLE_EQ(transform[0], bounds.west);
        EXPECT_DOUBLE_EQ(transform[3], bounds.north);
        // Elements 0 and 3 are the north-west corner, 1 and 5 the pixel size. Walking the full
        // width and height from that corner must land on the opposite edges, which also requires
        // element 5 to be negative.
        EXPECT_DOUBLE_EQ(transform[0] + transform[1] * grid->tileWidth, bounds.east);
        EXPECT_DOUBLE_EQ(transform[3] + transform[5] * grid->tileHeight, bounds.south);
        EXPECT_NE(written->GetSpatialRef(), nullptr);

        uint8_t value = 0;
        ASSERT_EQ(written->GetRasterBand(3)->RasterIO(GF_Read, 7, 7, 1, 1, &value, 1, 1, GDT_Byte, 0, 0, nullptr), CE_None);
        // Blue must be 30 in both passes: colours are stored as given, not multiplied by alpha,
        // which would make it about 12 at alpha 100.
        EXPECT_EQ(value, 30);
    }
    expectNoTemporaryFiles();
}

TEST_F(TopTileGeoTiff, Failures)
{
    auto tile = filledTile(grid->tileWidth, grid->tileHeight, {1, 2, 3, 255});
    // No path configured.
    EXPECT_EQ(writeTopTileGeoTiff(job, *tile, zoom, column, row, &error), -1);
    EXPECT_EQ(error.domain, 16);
    EXPECT_EQ(error.code, 0);

    // The folder's name is taken by a file.
    const std::string blocker = fixtures::writeRaster(folder.file("blocker.tif"), 4, 4, 1);
    job.setClusterTopTile(blocker + "/top.tif");
    // Cleared before each further attempt, so the checks cannot pass on the previous error.
    clearError(&error);
    EXPECT_EQ(writeTopTileGeoTiff(job, *tile, zoom, column, row, &error), -1);
    EXPECT_EQ(error.code, 1);
    EXPECT_EQ(std::string(errorMessage(&error)), blocker + ": Error creating directory for TopTile.");

    // The target is a folder: the finished file cannot take its place, and
    // nothing is left behind.
    const std::string occupied = folder.file("occupied.tif");
    // The subfolder keeps the target from being empty and later shows that the failed write left
    // its content alone.
    std::filesystem::create_directories(occupied + "/inside");
    job.setClusterTopTile(occupied);
    clearError(&error);
    // The address differs from the fixture's tile, so the message shows that zoom, column and row
    // come from the arguments, in that order.
    EXPECT_EQ(writeTopTileGeoTiff(job, *tile, 3, 4, 5, &error), -1);
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(std::string(errorMessage(&error)),
              "Can't write GeoTiff for TopTile 3/4/5 in specified location: '" + occupied + "'");
    EXPECT_TRUE(std::filesystem::is_directory(occupied + "/inside"));
    expectNoTemporaryFiles();
}

}  // namespace
