#pragma once
// Which rows of a detail tile set a merge takes: only addresses that exist in
// the tiling system's grid. A damaged detail may hold rows at impossible
// addresses (zoom 64, a negative column, column 100 at zoom 2); they are
// skipped and counted, never copied into the base.

#include <string>

#include "render/sqlite/tileset_metadata.h"

// The SQL condition on a map row (alias m) that keeps the addresses inside the
// grid of the base's profile: zooms 0 to 27 and no negative column or row,
// and for the Mercator profile column and row below 2^zoom. The other grids
// are not 2^zoom tiles wide, so only the first rules apply to them.
std::string insideGridCondition(const TilesetMetadata& base);
