#pragma once
// Merging tile sets: one or more detail tile sets are written into a base
// tile set in place. Detail tiles at addresses the base lacks are added,
// detail tiles with transparency are composited over the base tile at the
// same address and opaque detail tiles replace it; the base's metadata
// (bounds, zoom range, centre, generator, and "hybrid" for details of
// another format) follows. Unless the merge is sparse the holes inside each
// zoom's tile rectangle then point at the shared background image.
//
// Each detail is merged atomically: its tiles and the metadata update are
// committed together, or, when the merge fails or is cancelled, rolled
// back, so the base's tiles and metadata always agree. Details merged
// before a failure stay merged.

#include "job/base/error_info.h"

class TilingJob;
class TileStore;

// Merges the detail tile sets, in order, into the base, which is open with
// read, write and merge (kTileStoreRead | kTileStoreWrite | kTileStoreMerge).
// Details and base are both MBTiles files or both GeoPackages; a path that
// ends with "gpkg" is a GeoPackage.
//
// The job supplies the worker count, the tile format (when not given, taken
// from the base's metadata), the re-encode and sparse choices and the
// progress and cancel callbacks. Progress is reported as (detail number,
// tiles done, tiles + 1), then (details + 1, zooms done, zooms + 1) while
// filling gaps.
//
// 0 on success; 1 when the merge stopped on an error or a cancel (no message
// for a cancel); -1 when the base's metadata cannot be read or written, its
// scale or its zoom levels (0 to 27) are refused, or its tiles claim a size
// that -tile_size refuses. A detail is refused for the same reasons. One merge runs at a time in a process; a second call waits for
// the first. committedDetails, when given, receives how many of the details,
// from the first, the base holds in the end.
int mergeTileStores(TilingJob& job, TileStore& base, int detailCount, const char* const* detailPaths,
                    ErrorInfo* error, int* committedDetails = nullptr);
