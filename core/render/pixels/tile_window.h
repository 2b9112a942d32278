#pragma once
// Reading one tile-sized window of an input's warped dataset.

#include <gdal_priv.h>

#include "job/base/error_info.h"
#include "job/inputs/input.h"
#include "job/tiling_job.h"
#include "render/pixels/tile_buffer.h"

// Reads bands 1 to 4 of `warped` as bytes from the window (column x tile
// width, row x tile height, tile width, tile height) into a buffer of the
// pool. *out is the filled tile, or null when every alpha byte of the window
// is 0 (the buffer goes back to the pool). Unless the job corrects colours
// inside its colour VRT, the input's colour correction (its own, else the
// job's) is applied to the tile. 0, or -1 with (4, 12) when GDAL cannot read
// (its last message) or, for a warper watched by `watchWarperMasks`, reports
// a failure while it builds a chunk's masks (that failure's text).
int readTileWindow(const TilingJob& job, const Input& input, GDALDataset& warped, TileBufferPool& pool,
                   int column, int row, TileBufferPtr* out, ErrorInfo* error);
