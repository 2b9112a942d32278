#pragma once
// Deterministic tile content for the benchmarks: a "flat" tile as a map
// rasterised from vector data draws it (a few plain colours, sharp edges,
// thin lines) and a "natural" tile as a photograph shows it (smooth shading
// at several scales with grain on top).

#include <cstdint>
#include <vector>

#include "render/pixels/tile_buffer.h"

namespace bench {

enum class Content { kFlat, kNatural };

const char* contentName(Content content);

// Interleaved RGB of a width x height image of the content; `seed` moves the
// pattern so that neighbouring tiles differ.
std::vector<uint8_t> rgbImage(Content content, int width, int height, uint32_t seed = 1);

// Rows firstRow .. firstRow + rowCount - 1 of the same image, so that a large
// one can be made a strip at a time.
std::vector<uint8_t> rgbRows(Content content, int width, int firstRow, int rowCount, uint32_t seed = 1);

// An opaque tile of the content.
TileBufferPtr opaqueTile(Content content, int width, int height, uint32_t seed = 1);

// The same tile with an alpha edge: fully transparent in the upper-left
// third, a soft transition, opaque elsewhere (hasTransparency 1).
TileBufferPtr transparentTile(Content content, int width, int height, uint32_t seed = 1);

}  // namespace bench
