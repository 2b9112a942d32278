#pragma once
// Whole-tile pixel operations: the alpha scan, the background tile and
// stacking one tile over another.

#include "job/tiling_job.h"
#include "render/pixels/tile_buffer.h"

// Sets tile.hasTransparency (0 when every alpha byte is 255) and, when empty
// is given, whether every alpha byte is 0. Stops reading once both answers
// are known.
void scanAlpha(const TilingJob& job, TileBuffer& tile, bool* empty);

// The background tile: colour planes in the job's background colour, alpha 0,
// hasTransparency 1.
void fillBackground(const TilingJob& job, TileBuffer& tile);
void fillBackground(const RgbColor& background, TileBuffer& tile);

// Stacks `upper` over `lower` in place with the "over" operator, exactly
// rounded. A pixel of `upper` with alpha 0 leaves the lower pixel as it is;
// stacking semi-transparent layers does not darken them. Both tiles'
// hasTransparency flags must be current; lower.hasTransparency is updated.
void compositeTileOver(const TilingJob& job, const TileBuffer& upper, TileBuffer& lower);
