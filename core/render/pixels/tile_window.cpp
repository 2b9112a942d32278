// Tile windows of warped datasets.

#include "render/pixels/tile_window.h"

#include <string>

#include "job/inputs/warper_masks.h"
#include "render/pixels/tile_compositing.h"

namespace {

// The colour VRT corrects the job's values while GDAL reads; everything else
// is corrected here.
bool correctsInSoftware(const TilingJob& job, const Input& input)
{
    if (job.usesColorVrt()) return false;
    return input.hasColorCorrection() || job.colorOptionCount() > 0;
}

// The last block along one axis that ends by `end` (a block at the raster's
// edge ends there).
int lastBlockEndingBy(int end, int blockSize, int rasterSize)
{
    return end >= rasterSize ? (rasterSize - 1) / blockSize : end / blockSize - 1;
}

// Workers read the tiles of a row of tiles left to right, so a block of the
// warped dataset is of no further use once the window that reaches its right
// edge has been read, provided the block's rows lie inside the window's rows.
// Dropping it keeps GDAL's bounded block cache for the input's own blocks,
// which neighbouring tiles share, instead of warped pixels read only once.
void dropConsumedBlocks(GDALDataset& warped, int x, int y, int width, int height)
{
    int blockWidth = 0, blockHeight = 0;
    warped.GetRasterBand(1)->GetBlockSize(&blockWidth, &blockHeight);
    if (blockWidth <= 0 || blockHeight <= 0) return;
    // Columns: every block ending inside the window, also one that began in
    // the window to its left. Rows: only blocks wholly inside the window.
    const int firstColumn = x / blockWidth;
    const int lastColumn = lastBlockEndingBy(x + width, blockWidth, warped.GetRasterXSize());
    const int firstRow = (y + blockHeight - 1) / blockHeight;
    const int lastRow = lastBlockEndingBy(y + height, blockHeight, warped.GetRasterYSize());
    for (int band = 1; band <= warped.GetRasterCount(); ++band) {
        GDALRasterBand* raster = warped.GetRasterBand(band);
        for (int row = firstRow; row <= lastRow; ++row) {
            for (int column = firstColumn; column <= lastColumn; ++column) raster->FlushBlock(column, row, FALSE);
        }
    }
}

}  // namespace

int readTileWindow(const TilingJob& job, const Input& input, GDALDataset& warped, TileBufferPool& pool,
                   int column, int row, TileBufferPtr* out, ErrorInfo* error)
{
    *out = nullptr;
    TileBufferPtr tile = pool.acquire();
    const int width = tile->width();
    const int height = tile->height();
    CPLErrorReset();
    CPLErr read = CE_None;
    std::string failure;
    {
        // The warper carries on past a failure while it builds a chunk's
        // masks (a cutline GEOS cannot test the chunk against leaves it
        // uncut): such a failure spoils the window. What its transformer
        // reports for points outside the projection's domain does not.
        WarperMaskWatch masks;
        read = warped.RasterIO(GF_Read, column * width, row * height, width, height, tile->planes(), width, height,
                               GDT_Byte, 4, nullptr, 0, 0, 0, nullptr);
        failure = masks.failed() ? masks.failure() : CPLGetLastErrorMsg();
        if (read == CE_None && masks.failed()) read = CE_Failure;
    }
    if (read != CE_None) {
        setError(error, 4, 12, failure);
        pool.release(std::move(tile));
        return -1;
    }
    dropConsumedBlocks(warped, column * width, row * height, width, height);
    bool empty = false;
    scanAlpha(job, *tile, &empty);
    if (empty) {
        pool.release(std::move(tile));
        return 0;
    }
    if (correctsInSoftware(job, input)) {
        input.applyColorCorrection(tile->red(), tile->green(), tile->blue(), tile->pixelCount());
    }
    *out = std::move(tile);
    return 0;
}
