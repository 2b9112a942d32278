#include "render/merge/tile_merge_codec.h"

#include <cpl_vsi.h>
#include <gdal_priv.h>

#include <cstring>

#include "job/color/rgb_view.h"
#include "job/tiling_job.h"
#include "render/pixels/tile_compositing.h"
#include "render/sqlite/sqlite_handle.h"
#include "render/sqlite/tile_store.h"

namespace {

constexpr size_t kOutputCapacity = 65536;

// Encoded bytes seen by GDAL as a file for as long as the object lives; the
// bytes are borrowed, not copied.
class MemoryFile {
public:
    MemoryFile(const std::string& path, std::span<const uint8_t> bytes) : path_(path)
    {
        VSILFILE* file = VSIFileFromMemBuffer(path.c_str(), const_cast<GByte*>(bytes.data()),
                                              static_cast<vsi_l_offset>(bytes.size()), FALSE);
        if (file) VSIFCloseL(file);
    }
    ~MemoryFile() { VSIUnlink(path_.c_str()); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

private:
    std::string path_;
};

GDALDatasetUniquePtr openTileImage(const std::string& path)
{
    static const char* const kDrivers[] = {"PNG", "JPEG", "WEBP", nullptr};
    return GDALDatasetUniquePtr(
        GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, kDrivers));
}

bool isPalette(GDALDataset& image)
{
    return image.GetRasterCount() == 1 && image.GetRasterBand(1)->GetColorTable() != nullptr;
}

}  // namespace

MergeTileCodec::MergeTileCodec(const TilingJob& job, TileSize tileSize, int workerIndex)
    : job_(job), pool_(tileSize.width, tileSize.height), encoder_(job, tileSize.width, tileSize.height)
{
    output_.reserve(kOutputCapacity);
    memoryPaths_[kDetail] = formatText("/vsimem/detail_%02d", workerIndex);
    memoryPaths_[kMaster] = formatText("/vsimem/master_%02d", workerIndex);
}

int MergeTileCodec::decode(Slot slot, std::span<const uint8_t> bytes, TileBuffer& tile)
{
    const std::string& path = memoryPaths_[slot];
    const MemoryFile file(path, bytes);
    GDALDatasetUniquePtr image = openTileImage(path);
    if (!image) return kNotAnImage;
    GDALDatasetUniquePtr expanded;
    if (isPalette(*image)) {
        expanded = openRgbaVrt(path, 1);
        if (!expanded) return kUnreadable;
    }
    GDALDataset& pixels = expanded ? *expanded : *image;
    const int bands = pixels.GetRasterCount();
    if ((bands != 3 && bands != 4) || pixels.GetRasterXSize() != tile.width() ||
        pixels.GetRasterYSize() != tile.height())
        return kUnreadable;
    int bandMap[4] = {1, 2, 3, 4};
    const GSpacing plane = static_cast<GSpacing>(tile.pixelCount());
    if (pixels.RasterIO(GF_Read, 0, 0, tile.width(), tile.height(), tile.planes(), tile.width(), tile.height(),
                        GDT_Byte, bands, bandMap, 1, tile.width(), plane, nullptr) != CE_None)
        return kUnreadable;
    if (bands == 3) std::memset(tile.alpha(), 255, tile.pixelCount());
    scanAlpha(job_, tile, nullptr);
    return bands;
}

int MergeTileCodec::encode(const TileBuffer& tile, bool* opaque)
{
    const char* extension = "";
    int withoutTransparency = 0;
    if (encoder_.tileExtension(tile, &extension, &withoutTransparency) != 0 ||
        encoder_.encode(tile, &output_, nullptr) != 0) {
        failure_ = encoder_.lastFailure().library + ": " + encoder_.lastFailure().message;
        return -1;
    }
    *opaque = withoutTransparency != 0;
    return 0;
}

int reencodeTile(MergeTileCodec& codec, TileRecord& record, ErrorInfo* error)
{
    const std::string id = record.tileId.value_or("");
    TileBufferPtr tile = codec.acquire();
    const int decoded = codec.decode(MergeTileCodec::kDetail, record.data, *tile);
    bool opaque = false;
    int result = 0;
    if (decoded == MergeTileCodec::kNotAnImage) {
        setError(error, 12, 0, id);
        result = -1;
    } else if (decoded < 0) {
        setError(error, 12, 1, id);
        result = -1;
    } else if (codec.encode(*tile, &opaque) != 0) {
        setError(error, 12, 2, id + " (" + codec.lastFailure() + ")");
        result = -1;
    }
    codec.release(std::move(tile));
    if (result != 0) return -1;
    record.data = codec.output();
    record.transparency = opaque ? 2 : 0;
    return 0;
}

bool storedTileSize(TileStore& store, TileSize* size)
{
    SqliteStatement first;
    if (first.prepare(store.connection(), "SELECT i.tile_data FROM map m JOIN images i ON m.tile_id = i.tile_id "
                                          "WHERE m.tile_id != 'background' LIMIT 1;") != SQLITE_OK ||
        first.step() != SQLITE_ROW)
        return false;
    // Before any worker starts, so no worker's memory file shares the name.
    const std::string path = "/vsimem/merge_tile_size";
    const MemoryFile file(path, first.columnBlob(0));
    const GDALDatasetUniquePtr image = openTileImage(path);
    if (!image) return false;
    *size = TileSize{image->GetRasterXSize(), image->GetRasterYSize()};
    return true;
}
