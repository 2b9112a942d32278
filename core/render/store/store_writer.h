#pragma once
// A render worker's tile output. Each worker owns one writer; it puts the
// encoded tiles where the job's store kind says, answers whether a tile
// already exists for resumed runs, fills the gaps of non-sparse output with
// the run's background tile, writes the side files of folder output and
// counts the tiles and bytes it stored.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "job/base/error_info.h"
#include "render/store/tile_bitmap.h"
#include "render/store/tile_sink.h"

class TilingJob;
class TileStore;  // a run's shared SQLite tile store

class StoreWriter {
public:
    // A writer for the job's store kind, or null with the error filled.
    // Folder output needs the job's output path. The SQLite kinds (sqlite,
    // mbtiles, cloud, mobile, geopackage) write through a shared handle on
    // the run's main store (see main_store.h); without one they give (1, 0).
    static std::unique_ptr<StoreWriter> create(const TilingJob& job, TileStore* mainStore, ErrorInfo* error);
    // Releases the writer and sets the caller's pointer to null; null is allowed.
    static void destroy(std::unique_ptr<StoreWriter>& writer) { writer.reset(); }

    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;
    ~StoreWriter();

    // The store kind: the job's, with cloud and mobile counted as mbtiles.
    int kind() const { return kind_; }
    // The writer's shared handle on the run's tile store; null for folders.
    TileStore* store() const { return store_; }

    // The start of a render pass: the zooms levelMaxZoom, levelMaxZoom - 1,
    // ... (one per range, at most three), each with its column range (row
    // range with zyx naming). Only folder output uses it.
    void prepareBitmaps(int levelMaxZoom, std::span<const BitmapRange> ranges);

    // 1 when the tile is already stored, else 0. Always 0 unless the job
    // runs with -resume.
    int tileExists(int z, int x, int y, const std::string& extension) const;

    // Stores one encoded tile. 0, or -1 with the error filled and the
    // counters unchanged.
    int writeTile(std::span<const uint8_t> bytes, int z, int x, int y, const std::string& extension, int opaque,
                  ErrorInfo* error);

    // Keeps the run's encoded background tile for writeBackgroundAt. 0 or -1.
    int storeBackground(std::span<const uint8_t> bytes, const std::string& extension, ErrorInfo* error);

    // Fills a gap tile with the background tile: nothing for sparse output
    // or when the tile already exists. 0 or -1; -1 with (1, 0) when no
    // background tile was given.
    int writeBackgroundAt(int z, int x, int y, ErrorInfo* error);

    // Writes a side file into the output folder. 0 or -1.
    int writeFile(std::span<const uint8_t> bytes, const std::string& name, ErrorInfo* error);
    int writeFile(std::string_view text, const std::string& name, ErrorInfo* error);

    uint64_t tileCount() const { return tileCount_; }
    uint64_t byteCount() const { return byteCount_; }

private:
    static constexpr size_t kBackgroundCapacity = 8096;

    StoreWriter(const TilingJob& job, int kind, std::unique_ptr<TileSink> sink, TileStore* store);

    const TilingJob& job_;
    int kind_;
    std::unique_ptr<TileSink> sink_;
    TileStore* store_;  // owned by the sink
    std::vector<uint8_t> background_;
    std::string backgroundExtension_;
    bool hasBackground_ = false;
    uint64_t tileCount_ = 0;
    uint64_t byteCount_ = 0;
};

// The store kind a writer works with: cloud (3) and mobile (4) are stored as
// MBTiles (2); other kinds are kept.
int normalizedStoreKind(int kind);
