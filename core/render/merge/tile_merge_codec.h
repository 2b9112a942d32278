#pragma once
// The pixel work of one merge worker: tiles decoded through the worker's own
// GDAL memory files ("/vsimem/detail_NN" and "/vsimem/master_NN"), its tile
// buffers and its encoder, made once per worker and detail.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "job/base/error_info.h"
#include "job/options/option_types.h"
#include "render/encode/tile_encoder.h"
#include "render/pixels/tile_buffer.h"
#include "render/sqlite/tileset_metadata.h"

class TilingJob;
class TileStore;

class MergeTileCodec {
public:
    enum Slot { kDetail = 0, kMaster = 1 };
    // decode() failures.
    static constexpr int kNotAnImage = -1;
    static constexpr int kUnreadable = -2;

    MergeTileCodec(const TilingJob& job, TileSize tileSize, int workerIndex);
    MergeTileCodec(const MergeTileCodec&) = delete;
    MergeTileCodec& operator=(const MergeTileCodec&) = delete;

    // Reads encoded tile bytes into the buffer: four bands as they are, three
    // with alpha 255, a palette image through its colour table; the buffer's
    // transparency flag is set from its alpha. The band count read (3 or 4),
    // kNotAnImage when GDAL cannot open the bytes, kUnreadable when it cannot
    // read pixels of the tile size from them; the reason of either in
    // lastFailure().
    int decode(Slot slot, std::span<const uint8_t> bytes, TileBuffer& tile);

    // Encodes the tile in the job's format into output(). 0, or -1 with the
    // reason in lastFailure(). opaque: whether the tile was written without
    // transparency.
    int encode(const TileBuffer& tile, bool* opaque);
    std::span<const uint8_t> output() const { return output_; }
    const std::string& lastFailure() const { return failure_; }

    TileBufferPtr acquire() { return pool_.acquire(); }
    void release(TileBufferPtr tile) { pool_.release(std::move(tile)); }

private:
    const TilingJob& job_;
    TileBufferPool pool_;
    TileEncoder encoder_;
    std::vector<uint8_t> output_;
    std::string memoryPaths_[2];
    std::string failure_;

    int failDecode(int result, std::string reason);
};

// The pixel size the store's tiles claim, read off its first tile image: a
// tile set made with its own tile size records it nowhere else. Only the
// image's header is read. 1 with the size (also one a PNG header claims that
// GDAL refuses to open); 0 when the store holds no tile image (none yet, or
// vector tiles); -1 with GDAL's reason when the first tile is another PNG,
// JPEG or WebP image that GDAL cannot open.
int storedTileSize(TileStore& store, TileSize* size, std::string* unreadable);

// Decodes the record's bytes and encodes them in the job's format: the
// record then points at the codec's output, with the transparency marker 2
// when the new tile is opaque and 0 otherwise. 0, or -1 with (12, 0), (12, 1)
// or (12, 2), the tile's id and, in the codec's lastFailure(), the reason.
int reencodeTile(MergeTileCodec& codec, TileRecord& record, ErrorInfo* error);
