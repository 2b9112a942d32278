// Tile windows of warped datasets.

#include "render/tile_window.h"

#include <string>

#include "render/tile_compositing.h"

namespace {

// The colour VRT corrects the job's values while GDAL reads; everything else
// is corrected here.
bool correctsInSoftware(const TilingJob& job, const Input& input)
{
    // GDAL has already corrected these pixels; doing it here too would apply the correction twice.
    if (job.usesColorVrt()) return false;
    return input.hasColorCorrection() || job.colorOptionCount() > 0;
}

}  // namespace

// Success has two forms: a tile in *out, or 0 with *out null when the window is empty, so callers
// must test the pointer. A tile that is not handed out goes back to the pool.
int readTileWindow(const TilingJob& job, const Input& input, GDALDataset& warped, TileBufferPool& pool,
                   int column, int row, TileBufferPtr* out, ErrorInfo* error)
{
    *out = nullptr;
    TileBufferPtr tile = pool.acquire();
    const int width = tile->width();
    const int height = tile->height();
    // Clears older messages, so that the text reported below comes from this read.
    CPLErrorReset();
    // With 256-pixel tiles, column 3 and row 2 start at pixel 768, 512. The null band list means
    // bands 1 to 4, and zero spacings lay them out plane after plane.
    if (warped.RasterIO(GF_Read, column * width, row * height, width, height, tile->planes(), width, height,
                        GDT_Byte, 4, nullptr, 0, 0, 0, nullptr) != CE_None) {
        setError(error, 4, 12, std::string(CPLGetLastErrorMsg()));
        pool.release(std::move(tile));
        return -1;
    }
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
