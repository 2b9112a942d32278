#pragma once
// Tile and zoom arithmetic over a prepared tiling scheme.
//
// Columns count from the left edge (minX) of the grid's bounds, rows from its
// top edge (maxY) downwards, whatever the tile naming; the naming only
// changes how addresses are written (namedColumn, namedRow, quadKeyText).
// The pixel size at zoom z is r(z) = level0Resolution / 2^z.

#include <string>

#include "job/schemes/bounds.h"
#include "job/schemes/tiling_resolution.h"

// Tile naming schemes.
inline constexpr int kTileNamingXyz = 0;
inline constexpr int kTileNamingTms = 1;
inline constexpr int kTileNamingZyx = 2;
inline constexpr int kTileNamingQuadKey = 3;

// The "scheme" a tile set's description gives for a naming; none for XYZ.
inline const char* tileNamingSchemeName(int naming)
{
    switch (naming) {
    case kTileNamingTms: return "tms";
    case kTileNamingZyx: return "zyx";
    case kTileNamingQuadKey: return "quadkey";
    default: return nullptr;
    }
}

// The prepared scheme values the arithmetic reads.
struct TileGrid {
    Bounds bounds;                  // the grid's rectangle in tiling units
    double level0Resolution = 0.0;  // tiling units per pixel at zoom 0
    int tileWidth = 256;            // pixels, scale already applied
    int tileHeight = 256;
    double originX = 0.0;           // see placeGridOrigin
    double originY = 0.0;
    bool crossesAntimeridian = false;
    bool centered = false;          // addresses count from the centre of the bounds
    int tileNaming = kTileNamingXyz;
};

struct TileRange {
    int minColumn = 0;
    int minRow = 0;
    int maxColumn = -1;
    int maxRow = -1;
};

struct TileBounds {
    double west = 0.0;
    double north = 0.0;
    double east = 0.0;
    double south = 0.0;
};

// r(zoom).
double resolutionAtZoom(const TileGrid& grid, int zoom);

// Pixels in one tile.
int tilePixelCount(const TileGrid& grid);

// The deepest zoom whose pixel size is not finer than resolution, in 0..kMaxZoom.
int zoomForResolution(const TileGrid& grid, double resolution);

// The tile holding the point (x, y) at zoom. A point on a tile edge belongs
// to the tile left of or above that edge, so the lower-right corner of a
// rectangle gives the last tile it covers.
void tileForPoint(const TileGrid& grid, double x, double y, int zoom, int* column, int* row);

// The tiles a box covers at zoom. An edge that lies on a tile boundary takes
// no tile beyond it. Rows are kept inside the grid (0 .. rows - 1); columns
// are not, since a box across the antimeridian runs past the last column.
TileRange tileRangeForBounds(const TileGrid& grid, const Bounds& box, int zoom);

// The number of tile rows the grid's bounds span at zoom (at least 1).
int gridRowCount(const TileGrid& grid, int zoom);
// Likewise the columns: 2^zoom for Web Mercator, twice that for the
// geodetic grid.
int gridColumnCount(const TileGrid& grid, int zoom);
// The columns of one world at zoom for a grid across the antimeridian,
// whose ranges may run past its last column into the same columns a world
// further east; 0 for any other grid.
int worldColumnCount(const TileGrid& grid, int zoom);

// The rectangle of a tile, in tiling units.
TileBounds tileBounds(const TileGrid& grid, int zoom, int column, int row);

// The written column and row of a tile: centred grids count from the centre,
// TMS naming flips rows on the grid's real row count at that zoom
// (gridRowCount: 2^zoom for Web Mercator).
int namedColumn(const TileGrid& grid, int zoom, int x);
int namedRow(const TileGrid& grid, int zoom, int y);

// The quadkey of a tile: "0" at zoom 0, else zoom digits from the highest bit.
std::string quadKeyText(int zoom, int x, int y);

// The pixel size of zoom 0 for a tiling resolution:
//  kind 0: resolution x 2^zoom / scale;
//  kind 1: the prepared bounds fit one tile at zoom 0;
//  kind 2: finestInputPixel x a power of two (at least 1) such that
//          inputUnion fits one tile at zoom 0.
// Returns 0 when the arguments give no usable value (a pixel size that is
// not positive, invalid bounds or tile sizes).
double computeLevel0Resolution(TilingResolution resolution, double scale, Bounds prepared,
                               int tileWidth, int tileHeight, double finestInputPixel,
                               Bounds inputUnion);

// Sets the grid's origin from its bounds: the centre when centred, else the
// lower-left corner with TMS naming, else the upper-left corner.
void placeGridOrigin(TileGrid& grid);
