/*
 * Turns encoded tiles into pixels and back for a merge, with GDAL reading the bytes through memory
 * files. A codec publishes the bytes under a /vsimem name, decodes them into a pooled buffer and
 * encodes a buffer into its one output vector. reencodeTile chains these steps for a single record
 * and leaves it pointing at that vector, so the record must be used before the same codec encodes
 * again. storedTileSize works without a codec, because constructing one already takes a tile size.
 */
#include "render/merge/tile_merge_codec.h"

#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>

#include "job/color/rgb_view.h"
#include "job/tiling_job.h"
#include "render/pixels/tile_compositing.h"
#include "render/sqlite/sqlite_handle.h"
#include "render/sqlite/tile_store.h"

namespace {

// Room reserved up front so that typical tiles need no reallocation; it is no limit, as the vector
// can still grow.
constexpr size_t kOutputCapacity = 65536;

// Encoded bytes seen by GDAL as a file for as long as the object lives; the
// bytes are borrowed, not copied.
class MemoryFile {
public:
    MemoryFile(const std::string& path, std::span<const uint8_t> bytes) : path_(path)
    {
        // FALSE leaves ownership with the caller, so GDAL won't free the bytes; they must outlive
        // this object. The cast only satisfies the signature, as the tile drivers open the file
        // read-only.
        VSILFILE* file = VSIFileFromMemBuffer(path.c_str(), const_cast<GByte*>(bytes.data()),
                                              static_cast<vsi_l_offset>(bytes.size()), FALSE);
        // Closing the handle keeps the file under its name, where drivers can open it by path
        // until VSIUnlink removes it.
        if (file) VSIFCloseL(file);
    }
    ~MemoryFile() { VSIUnlink(path_.c_str()); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

private:
    std::string path_;
};

// GDAL tries just these drivers, so bytes in any other raster format fail to open instead of being
// accepted as a tile. The null ends the list.
const char* const kTileDrivers[] = {"PNG", "JPEG", "WEBP", nullptr};

GDALDatasetUniquePtr openTileImage(const std::string& path)
{
    return GDALDatasetUniquePtr(
        GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, kTileDrivers));
}

// GDAL's message of the failure just seen, else the fallback.
std::string gdalReason(const char* fallback)
{
    const char* message = CPLGetLastErrorMsg();
    return message && *message ? message : fallback;
}

// One band with a colour table holds indexes, not colours, so it must be expanded before the band
// count is checked.
bool isPalette(GDALDataset& image)
{
    return image.GetRasterCount() == 1 && image.GetRasterBand(1)->GetColorTable() != nullptr;
}

// The size a PNG's header (IHDR, the first chunk) claims, also one libpng
// refuses, such as 0 x 0. False for bytes without that header.
bool pngHeaderSize(std::span<const uint8_t> bytes, TileSize* size)
{
    // The 8-byte signature, the chunk length 13 as four big-endian bytes, then the chunk type: 16
    // bytes. Width follows at offset 16 and height at 20, so at least 24 bytes are needed.
    static constexpr uint8_t kStart[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    constexpr size_t kWidthAt = sizeof(kStart);
    if (bytes.size() < kWidthAt + 8 || !std::equal(std::begin(kStart), std::end(kStart), bytes.begin())) return false;
    const auto number = [&bytes](size_t at) {
        // Big-endian: bytes 0, 0, 2, 0 give 512. Values above INT32_MAX are clamped, so a huge
        // claim can't turn negative in the int.
        const uint32_t value = (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) |
                               (uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
        return static_cast<int>(std::min<uint32_t>(value, INT32_MAX));
    };
    *size = TileSize{number(kWidthAt), number(kWidthAt + 4)};
    return true;
}

}  // namespace

// /vsimem names are shared by the whole process, so the worker index keeps workers apart: worker 3
// uses detail_03 and master_03. Separate slots let one worker keep both names distinct.
MergeTileCodec::MergeTileCodec(const TilingJob& job, TileSize tileSize, int workerIndex)
    : job_(job), pool_(tileSize.width, tileSize.height), encoder_(job, tileSize.width, tileSize.height)
{
    output_.reserve(kOutputCapacity);
    memoryPaths_[kDetail] = formatText("/vsimem/detail_%02d", workerIndex);
    memoryPaths_[kMaster] = formatText("/vsimem/master_%02d", workerIndex);
}

int MergeTileCodec::failDecode(int result, std::string reason)
{
    failure_ = std::move(reason);
    return result;
}

// The band count and size are checked before any pixel is written, so those failures leave the
// buffer untouched; a failed RasterIO may leave it partly filled.
int MergeTileCodec::decode(Slot slot, std::span<const uint8_t> bytes, TileBuffer& tile)
{
    const std::string& path = memoryPaths_[slot];
    // Declared before the datasets so that it is destroyed after them: they read from this name
    // until they close.
    const MemoryFile file(path, bytes);
    // Clears older messages, so that gdalReason can't report the failure of an earlier tile.
    CPLErrorReset();
    GDALDatasetUniquePtr image = openTileImage(path);
    if (!image) return failDecode(kNotAnImage, "not a PNG, JPEG or WebP image");
    GDALDatasetUniquePtr expanded;
    if (isPalette(*image)) {
        // Opens the image a second time by its path, which works because the memory file is still
        // in place.
        expanded = openRgbaVrt(path, 1);
        if (!expanded) return failDecode(kUnreadable, gdalReason("its palette cannot be expanded"));
    }
    GDALDataset& pixels = expanded ? *expanded : *image;
    const int bands = pixels.GetRasterCount();
    if (bands != 3 && bands != 4)
        return failDecode(kUnreadable, formatText("%d bands, where 3 or 4 are needed", bands));
    if (pixels.GetRasterXSize() != tile.width() || pixels.GetRasterYSize() != tile.height())
        return failDecode(kUnreadable, formatText("%dx%d pixels, where the tile set's tiles are %dx%d",
                                                  pixels.GetRasterXSize(), pixels.GetRasterYSize(), tile.width(),
                                                  tile.height()));
    int bandMap[4] = {1, 2, 3, 4};
    // The buffer is planar: each band starts one whole plane after the previous one, 65536 bytes
    // apart for a 256x256 tile.
    const GSpacing plane = static_cast<GSpacing>(tile.pixelCount());
    if (pixels.RasterIO(GF_Read, 0, 0, tile.width(), tile.height(), tile.planes(), tile.width(), tile.height(),
                        GDT_Byte, bands, bandMap, 1, tile.width(), plane, nullptr) != CE_None)
        return failDecode(kUnreadable, gdalReason("its pixels cannot be read"));
    // RasterIO filled only the three colour planes, and a pooled buffer may still hold the alpha
    // of an earlier tile.
    if (bands == 3) std::memset(tile.alpha(), 255, tile.pixelCount());
    scanAlpha(job_, tile, nullptr);
    return bands;
}

// The first call settles the extension and whether transparency is dropped, the second produces
// the bytes. opaque is written only on success.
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
    // Taken before the work starts, for the error messages; a record without an id gives an empty
    // one.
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
    // Reached on success and failure alike, so the buffer returns to the pool in either case.
    codec.release(std::move(tile));
    if (result != 0) return -1;
    // Borrows the codec's output instead of copying it; the next encode on this codec overwrites
    // these bytes.
    record.data = codec.output();
    record.transparency = opaque ? 2 : 0;
    return 0;
}

int storedTileSize(TileStore& store, TileSize* size, std::string* unreadable)
{
    SqliteStatement first;
    // The shared background is skipped, so the size comes from a tile with content of its own.
    if (first.prepare(store.connection(), "SELECT i.tile_data FROM map m JOIN images i ON m.tile_id = i.tile_id "
                                          "WHERE m.tile_id != 'background' LIMIT 1;") != SQLITE_OK ||
        first.step() != SQLITE_ROW)
        return 0;
    // Before any worker starts, so no worker's memory file shares the name.
    const std::string path = "/vsimem/merge_tile_size";
    // The blob belongs to the statement, which is declared earlier and not stepped again, so the
    // bytes stay valid while the file exists.
    const MemoryFile file(path, first.columnBlob(0));
    CPLErrorReset();
    const GDALDatasetUniquePtr image = openTileImage(path);
    if (image) {
        *size = TileSize{image->GetRasterXSize(), image->GetRasterYSize()};
        return 1;
    }
    // A header libpng refuses still claims a size; vector tiles are no image
    // of these drivers; any other image they cannot open is a damaged tile.
    const std::string reason = gdalReason("the image cannot be opened");
    if (pngHeaderSize(first.columnBlob(0), size)) return 1;
    if (!GDALIdentifyDriverEx(path.c_str(), GDAL_OF_RASTER, kTileDrivers, nullptr)) return 0;
    *unreadable = reason;
    return -1;
}
