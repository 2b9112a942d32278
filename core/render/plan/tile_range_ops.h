#pragma once
// Small operations on tile ranges and boxes shared by raster and vector
// preparation and the render loop.

#include <algorithm>
#include <climits>

#include "job/schemes/bounds.h"
#include "job/schemes/tile_grid.h"

// A zoom without tiles.
inline constexpr TileRange kEmptyTileRange{INT_MAX, INT_MAX, 0, 0};

inline bool isEmpty(const TileRange& range)
{
    return range.minColumn > range.maxColumn || range.minRow > range.maxRow;
}

// Grows `into` to cover `range` as well.
inline void widenRange(TileRange& into, const TileRange& range)
{
    if (isEmpty(range)) return;
    if (isEmpty(into)) {
        into = range;
        return;
    }
    into.minColumn = std::min(into.minColumn, range.minColumn);
    into.minRow = std::min(into.minRow, range.minRow);
    into.maxColumn = std::max(into.maxColumn, range.maxColumn);
    into.maxRow = std::max(into.maxRow, range.maxRow);
}

// The tiles of a range; with `worldColumns` above 0 (a grid across the
// antimeridian, whose ranges may run past its last column) a column and its
// wrapped twin count once.
inline double tileCountOf(const TileRange& range, int worldColumns = 0)
{
    if (isEmpty(range)) return 0.0;
    double columns = static_cast<double>(range.maxColumn) - range.minColumn + 1;
    if (worldColumns > 0) columns = std::min(columns, static_cast<double>(worldColumns));
    return columns * (static_cast<double>(range.maxRow) - range.minRow + 1);
}

// Whether two boxes share an area (touching edges do not count).
inline bool boxesOverlap(const Bounds& a, const Bounds& b)
{
    return !(a.minX >= b.maxX || b.minX >= a.maxX || a.minY >= b.maxY || b.minY >= a.maxY);
}
