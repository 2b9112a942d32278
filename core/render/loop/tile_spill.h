#pragma once
// Tiles in the render loop's temporary spill files: the red, green and blue
// planes back to back, then the alpha plane only when the tile has
// transparency. There is no header; whoever writes a tile keeps its
// transparency flag and hands it to the reader.

#include <cstdio>

#include "job/tiling_job.h"
#include "render/pixels/tile_buffer.h"

// Writes 3 or 4 planes (4 when tile.hasTransparency). 0, or -1 on a short write.
int writeSpill(const TilingJob& job, const TileBuffer& tile, FILE* stream);

// Reads 3 or 4 planes by `hasTransparency` and sets the tile's flag from it;
// with 3 planes the alpha plane becomes 255. 0, or -1 on a short read.
int readSpill(const TilingJob& job, TileBuffer& tile, int hasTransparency, FILE* stream);
