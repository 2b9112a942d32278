#pragma once
// Planar tiles turned into the interleaved rows the encoders compress. Each
// takes the encoder's tile-height row pointers; a row has room for 4 x tile
// width bytes and pixel i of a row comes from pixel i of the planes' row.

#include <cstdint>

#include "job/tiling_job.h"
#include "render/pixels/tile_buffer.h"

// R, G, B; alpha ignored.
void planesToRgb(const TilingJob& job, const TileBuffer& tile, uint8_t* const* rows);
// R, G, B laid over the job's background colour (rounded "over").
void planesToRgbOverBackground(const TilingJob& job, const TileBuffer& tile, uint8_t* const* rows);
void planesToRgbOverBackground(const RgbColor& background, const TileBuffer& tile, uint8_t* const* rows);
// R, G, B over the background as above, then alpha 255.
void planesToOpaqueRgba(const TilingJob& job, const TileBuffer& tile, uint8_t* const* rows);
void planesToOpaqueRgba(const RgbColor& background, const TileBuffer& tile, uint8_t* const* rows);
// R, G, B, A copied.
void planesToRgba(const TilingJob& job, const TileBuffer& tile, uint8_t* const* rows);
