/*
 * Reads a raster window into byte planes, either with one RasterIO call or strip by strip. In the
 * strip case the source rows, kernel margin included, are first read singly to fill GDAL's block
 * cache and report progress, and the resampling read of the same strip follows while they are
 * still cached. Both steps must therefore stay together, strip after strip.
 */
#include "preview/sources/raster/moving_read.h"

#include <gdal_priv.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "preview/sources/base/preview_reads.h"

namespace {

bool readWindow(GDALDataset& dataset, const QRect& window, QSize target, GDALRasterIOExtraArg& extra,
                const ReadPlanes& planes, GSpacing offset)
{
    extra.pfnProgress = previewReadMoves;
    return dataset.RasterIO(GF_Read, window.x(), window.y(), window.width(), window.height(),
                            static_cast<GByte*>(planes.bytes) + offset, target.width(), target.height(), GDT_Byte,
                            planes.bandCount, planes.bands, 1, planes.lineSpace, planes.bandSpace, &extra)
           == CE_None;
}

// Reads the rows `top` to `bottom` of the window's columns one by one at
// nearest, `width` pixels of each, so that their blocks are cached.
bool readRowsMovingOn(GDALDataset& dataset, const QRect& window, int top, int bottom, int width,
                      const ReadPlanes& planes)
{
    // The pixels in `row` are thrown away; only the cached blocks matter, so the row is never read
    // wider than the target or the window.
    const int side = std::min(width, window.width());
    std::vector<GByte> row(size_t(side) * size_t(planes.bandCount));
    for (int y = top; y < bottom; ++y) {
        if (dataset.RasterIO(GF_Read, window.x(), y, window.width(), 1, row.data(), side, 1, GDT_Byte,
                             planes.bandCount, planes.bands, 1, side, side, nullptr)
            != CE_None)
            return false;
        previewReadMoves(double(y - top) / (bottom - top), nullptr, nullptr);
    }
    return true;
}

// The buffer rows each strip holds: all of them unless the source rows of
// a strip, kernel rows around it included, would not fit half the cache.
int stripRows(int targetRows, double ratio, int margin, GIntBig rowBytes)
{
    // The budget is at least one source row. With a ratio of 10, a margin of 21, rows of 30000
    // bytes and a budget of 32000000, 256 buffer rows need 78060000 bytes and 128 need 39660000,
    // so the loop settles on 64. It stops at one row even if that does not fit.
    const GIntBig budget = std::max<GIntBig>(GDALGetCacheMax64() / 2, rowBytes);
    int rows = targetRows;
    while (rows > 1 && (GIntBig(std::ceil(rows * ratio)) + 2 * margin) * rowBytes > budget) rows = (rows + 1) / 2;
    return rows;
}

}  // namespace

bool readMovingOn(GDALDataset& dataset, const QRect& window, QSize target, GDALRIOResampleAlg resampling,
                  const ReadPlanes& planes, QString* failure)
{
    // Clears older errors, so that the message taken at the end belongs to this read.
    CPLErrorReset();
    GDALRasterIOExtraArg extra;
    INIT_RASTERIO_EXTRA_ARG(extra);
    extra.eResampleAlg = resampling;
    const double ratio = double(window.height()) / target.height();
    GDALRasterBand* first = dataset.GetRasterBand(planes.bands[0]);
    // Row-by-row reading is kept for shrinking reads without overviews. A missing first band also
    // takes the direct path, where RasterIO reports the failure.
    const bool rowByRow = resampling != GRIORA_NearestNeighbour && ratio > 1.0 && first
                          && first->GetOverviewCount() == 0;
    bool read = true;
    if (!rowByRow) {
        read = readWindow(dataset, window, target, extra, planes, 0);
    } else {
        // The kernel reaches two source pixels each side, scaled when the
        // read shrinks the window.
        const int margin = int(std::ceil(2.0 * ratio)) + 1;
        const int rows = stripRows(target.height(), ratio, margin, GIntBig(window.width()) * planes.bandCount);
        for (int top = 0; read && top < target.height(); top += rows) {
            const int count = std::min(rows, target.height() - top);
            const double from = window.y() + top * ratio;
            const double to = count == target.height() ? window.y() + window.height() : from + count * ratio;
            const int firstRow = int(std::floor(from));
            const int endRow = std::min(int(std::ceil(to)), window.y() + window.height());
            // The margin is cut at the raster's edges, not the window's, so rows just outside the
            // window may be cached too.
            if (!readRowsMovingOn(dataset, window, std::max(firstRow - margin, 0),
                                  std::min(endRow + margin, dataset.GetRasterYSize()), target.width(), planes)) {
                read = false;
                break;
            }
            QRect strip(window.x(), firstRow, window.width(), std::max(endRow - firstRow, 1));
            // Strip edges can fall between source rows: 1001 rows into 256, in strips of 128,
            // split at 500.5. The integer strip then starts at row 500, and the floating-point
            // window carries the exact edge, so that neighbouring strips meet without a shift.
            if (count != target.height()) {
                extra.bFloatingPointWindowValidity = TRUE;
                extra.dfXOff = window.x();
                extra.dfYOff = from;
                extra.dfXSize = window.width();
                extra.dfYSize = to - from;
            } else {
                strip = window;
            }
            // The offset puts the strip below the rows already written in each plane.
            read = readWindow(dataset, strip, QSize(target.width(), count), extra, planes, top * planes.lineSpace);
        }
    }
    if (!read && failure) *failure = QString::fromUtf8(CPLGetLastErrorMsg());
    return read;
}
