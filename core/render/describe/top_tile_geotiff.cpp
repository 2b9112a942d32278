// Writing the cluster's top tile as a GeoTIFF.

#include "render/describe/top_tile_geotiff.h"

#include <gdal_priv.h>

#include <cpl_string.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "job/base/utilities.h"

namespace {

// Keeps the target's folder: "a/top.tif" gives "a/top.tif.tmp", so the final rename stays within
// one file system.
std::string temporaryPathFor(const std::string& path) { return path + ".tmp"; }

// Creates the tile's dataset at `path` and writes pixels and georeferencing.
// true when GDAL reported no failure, closing included.
bool writeDataset(const TilingJob& job, const TileBuffer& tile, const TileBounds& bounds,
                  const std::string& path)
{
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    if (!driver) return false;
    const int width = tile.width();
    const int height = tile.height();
    const int bands = tile.hasTransparency ? 4 : 3;
    CPLStringList options;
    options.SetNameValue("COMPRESS", "LZW");
    options.SetNameValue("INTERLEAVE", "PIXEL");
    options.SetNameValue("TILED", "YES");
    options.SetNameValue("BLOCKXSIZE", std::to_string(width).c_str());
    options.SetNameValue("BLOCKYSIZE", std::to_string(height).c_str());

    // The result below is read from GDAL's last-error state, so a failure left by an earlier call
    // must be cleared first.
    CPLErrorReset();
    GDALDatasetUniquePtr dataset(driver->Create(path.c_str(), width, height, bands, GDT_Byte, options.List()));
    if (!dataset) return false;
    // The three zero spacings select GDAL's packed layout, one whole plane after another: at 256 x
    // 256, band 2 starts at byte 65536. The file is still pixel-interleaved, since GDAL rearranges
    // the samples.
    if (dataset->RasterIO(GF_Write, 0, 0, width, height, const_cast<uint8_t*>(tile.planes()), width, height,
                          GDT_Byte, bands, nullptr, 0, 0, 0, nullptr) != CE_None) {
        return false;
    }
    std::string wkt;
    // Without a coordinate system the file is still written, only without a projection.
    if (job.tilingSrsWkt(&wkt) == 0 && !wkt.empty()) dataset->SetProjection(wkt.c_str());
    // A north-up transform from the top left corner. Bounds 1024 units wide and high over 256
    // pixels give steps of 4 and -4, negative because rows run southwards.
    double geoTransform[6] = {bounds.west, (bounds.east - bounds.west) / width, 0.0,
                              bounds.north, 0.0, (bounds.south - bounds.north) / height};
    dataset->SetGeoTransform(geoTransform);
    // Closing flushes the cached blocks, so a full disk may show up only here; the error state
    // must be read afterwards.
    dataset.reset();
    return CPLGetLastErrorType() != CE_Failure;
}

}  // namespace

int writeTopTileGeoTiff(const TilingJob& job, const TileBuffer& tile, int zoom, int column, int row,
                        ErrorInfo* error)
{
    std::string path;
    const TileGrid* grid = job.preparedGrid();
    if (job.clusterTopTile(&path) != 0 || path.empty() || !grid) {
        setError(error, 16, 0, zoom, column, row, path);
        return -1;
    }
    // A bare file name has an empty parent path and needs no folder.
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (!folder.empty() && makeDirectory(folder) != 0) {
        setError(error, 16, 1, folder);
        return -1;
    }
    const std::string temporary = temporaryPathFor(path);
    const TileBounds bounds = tileBounds(*grid, zoom, column, row);
    // The rename runs only after the dataset was closed without failure. On either failure the
    // temporary file is removed, and the unlink result is ignored because the file may never have
    // been created.
    if (!writeDataset(job, tile, bounds, temporary) || std::rename(temporary.c_str(), path.c_str()) != 0) {
        VSIUnlink(temporary.c_str());
        setError(error, 16, 0, zoom, column, row, path);
        return -1;
    }
    return 0;
}
