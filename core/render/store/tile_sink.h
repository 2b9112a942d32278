#pragma once
// A back end of the tile output: where one writer's tiles and side files go.
// StoreWriter keeps the counters, the background tile and the resume and
// sparse rules; a sink only stores. The folder tree is one sink; the SQLite
// tile stores are another kind of sink behind the same interface.

#include <cstdint>
#include <span>
#include <string>

#include "job/base/error_info.h"
#include "render/store/tile_bitmap.h"

class TileSink {
public:
    virtual ~TileSink() = default;

    // The start of a render pass over the zooms levelMaxZoom down to
    // levelMaxZoom - ranges.size() + 1, with each zoom's column range (row
    // range with zyx naming). Sinks that keep no per-pass state ignore it.
    virtual void beginPass(int levelMaxZoom, std::span<const BitmapRange> ranges) {}

    // 0, or -1 with the error filled.
    virtual int writeTile(std::span<const uint8_t> bytes, int z, int x, int y, const std::string& extension,
                          bool opaque, ErrorInfo* error) = 0;

    // Whether the tile is already stored (asked only by resumed runs).
    virtual bool hasTile(int z, int x, int y, const std::string& extension) = 0;

    // Receives the run's encoded background tile once per writer. 0 or -1.
    virtual int storeBackground(std::span<const uint8_t> bytes, const std::string& extension, ErrorInfo* error) = 0;

    // Fills the gap tile (z, x, y) with the background tile given to
    // storeBackground; *storedBytes receives the bytes this added to the
    // output. 0 or -1.
    virtual int writeBackgroundAt(int z, int x, int y, std::span<const uint8_t> background,
                                  const std::string& extension, uint64_t* storedBytes, ErrorInfo* error) = 0;

    // Writes a side file beside the tiles. 0 or -1.
    virtual int writeFile(std::span<const uint8_t> bytes, const std::string& name, ErrorInfo* error) = 0;
};
