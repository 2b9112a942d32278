#pragma once
// The overview tile: four tiles of the next deeper zoom reduced 2 x 2 into
// one.

#include "job/tiling_job.h"
#include "render/pixels/tile_buffer.h"

// Children in the order top-left, bottom-left, top-right, bottom-right
// (index = 2 x column half + row half); any may be null. Returns null when
// all four are; otherwise a buffer from the pool with every present child
// reduced into its quarter and every missing quarter set to the background
// colour with alpha 0. The children's hasTransparency flags are recomputed.
//
// Average resampling weights colours by alpha, so transparent pixels do not
// darken the edges of what they border; nearest takes each block's top-left
// pixel. When the job's tile format cannot carry transparency (kind 0),
// partially transparent pixels are laid over the background colour here and
// become opaque, so that the encoder does not lay them over it a second time.
TileBufferPtr buildOverviewTile(const TilingJob& job, TileBufferPool& pool, TileBuffer* const children[4]);
