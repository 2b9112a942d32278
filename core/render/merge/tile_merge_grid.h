#pragma once
// Which rows of a detail tile set a merge takes: only addresses that exist in
// the tiling system's grid. A damaged detail may hold rows at impossible
// addresses (zoom 64, a negative column, column 100 at zoom 2); they are
// skipped and counted, never copied into the base.

#include <map>
#include <string>

#include "render/sqlite/tileset_metadata.h"

// Columns and rows of a grid at one zoom.
struct GridSize {
    long long columns = 0;
    long long rows = 0;
};

// The grid sizes the base records, zoom by zoom: from its profile (Mercator
// 2^z x 2^z, geodetic 2^(z+1) x 2^z), else from a GeoPackage's tile
// matrices (in the record's tileMatrices), else from its "tile_matrix"
// metadata. Zooms it records nothing for are absent.
std::map<int, GridSize> recordedGridSizes(const TilesetMetadata& base);

// The SQL condition on a map row (alias m) that keeps the addresses inside the
// base's grid: zooms 0 to 27, no negative column or row, and at every zoom
// with a recorded size, columns and rows inside it. flippedRows: the rows are
// counted from the bottom of a 2^zoom-row world (MBTiles), so a grid of h rows
// holds the stored rows 2^zoom - h to 2^zoom - 1.
std::string insideGridCondition(const std::map<int, GridSize>& sizes, bool flippedRows);
