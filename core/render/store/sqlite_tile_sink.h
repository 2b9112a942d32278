#pragma once
// The SQLite back end of the tile output: one worker's shared handle on the
// run's main tile store. Tiles become image, map and transparency rows;
// every gap tile of non-sparse output is a map row pointing at the one
// shared "background" image.

#include <memory>

#include "render/sqlite/tile_store.h"
#include "render/store/tile_sink.h"

class TilingJob;

class SqliteTileSink final : public TileSink {
public:
    // A sink on a shared handle of the main store, or null with the error
    // filled. storeKind is the writer's kind (sqlite, mbtiles or geopackage).
    static std::unique_ptr<SqliteTileSink> open(const TilingJob& job, int storeKind, TileStore& mainStore,
                                                ErrorInfo* error);
    // Closes the shared handle without flushing.
    ~SqliteTileSink() override;

    int writeTile(std::span<const uint8_t> bytes, int z, int x, int y, const std::string& extension, bool opaque,
                  ErrorInfo* error) override;
    bool hasTile(int z, int x, int y, const std::string& extension) override;
    int storeBackground(std::span<const uint8_t> bytes, const std::string& extension, ErrorInfo* error) override;
    int writeBackgroundAt(int z, int x, int y, std::span<const uint8_t> background, const std::string& extension,
                          uint64_t* storedBytes, ErrorInfo* error) override;
    // Side files have no place in a tile store: -1 with (1, 0).
    int writeFile(std::span<const uint8_t> bytes, const std::string& name, ErrorInfo* error) override;

    TileStore& store() { return *store_; }

private:
    SqliteTileSink(const TilingJob& job, int storeKind, std::unique_ptr<TileStore> store);

    const TilingJob& job_;
    int storeKind_;
    std::unique_ptr<TileStore> store_;
};
