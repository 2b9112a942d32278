#pragma once
// The GeoTIFF of a cluster job's top tile ("-cluster_toptile").

#include "job/base/error_info.h"
#include "job/tiling_job.h"
#include "render/pixels/tile_buffer.h"

// Writes the tile (zoom, column, row) to the job's top-tile path as an LZW
// compressed, pixel-interleaved GeoTIFF with one block per tile: 4 bands when
// the tile has transparency, else 3; georeferenced with the tile's bounds in
// the tiling coordinate system. The file is written under a temporary name
// beside the target and renamed when complete, so the target never holds a
// partial file. Creates the target's folder when missing. 0, or -1 with
// (16, 0) or (16, 1).
int writeTopTileGeoTiff(const TilingJob& job, const TileBuffer& tile, int zoom, int column, int row,
                        ErrorInfo* error);
