#include "job/schemes/tile_grid.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

namespace {

// Positions within this fraction of a tile of a tile boundary count as on
// the boundary, so that floating error in r(z) never adds a tile.
constexpr double kTileEdgeTolerance = 1e-6;

// Likewise for a ratio of pixel sizes that should be an exact power of two.
constexpr double kZoomTolerance = 1e-9;

int toTileIndex(double value)
{
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp(value, double(INT_MIN), double(INT_MAX)));
}

// The first tile at or after position q (in tiles): a q on a boundary starts
// the tile after it.
int firstTileFrom(double q)
{
    return toTileIndex(std::floor(q + kTileEdgeTolerance));
}

// The last tile at or before position q (in tiles): a q on a boundary ends
// the tile before it.
int lastTileUpTo(double q)
{
    return toTileIndex(std::ceil(q - kTileEdgeTolerance) - 1);
}

int powerOfTwo(int zoom)
{
    return 1 << std::clamp(zoom, 0, kMaxZoom);
}

double tileGroundWidth(const TileGrid& grid, int zoom)
{
    return grid.tileWidth * resolutionAtZoom(grid, zoom);
}

double tileGroundHeight(const TileGrid& grid, int zoom)
{
    return grid.tileHeight * resolutionAtZoom(grid, zoom);
}

}  // namespace

double resolutionAtZoom(const TileGrid& grid, int zoom)
{
    return std::ldexp(grid.level0Resolution, -zoom);
}

int tilePixelCount(const TileGrid& grid)
{
    return grid.tileWidth * grid.tileHeight;
}

int zoomForResolution(const TileGrid& grid, double resolution)
{
    const double zoom = std::floor(std::log2(grid.level0Resolution / resolution) + kZoomTolerance);
    if (std::isnan(zoom))
        return 0;
    return static_cast<int>(std::clamp(zoom, 0.0, double(kMaxZoom)));
}

void tileForPoint(const TileGrid& grid, double x, double y, int zoom, int* column, int* row)
{
    const double columns = (x - grid.bounds.minX) / tileGroundWidth(grid, zoom);
    const double rows = (grid.bounds.maxY - y) / tileGroundHeight(grid, zoom);
    // The grid's own left and top edges belong to the first tile; any other
    // boundary belongs to the tile before it.
    *column = columns > kTileEdgeTolerance ? lastTileUpTo(columns) : firstTileFrom(columns);
    *row = rows > kTileEdgeTolerance ? lastTileUpTo(rows) : firstTileFrom(rows);
}

int gridRowCount(const TileGrid& grid, int zoom)
{
    const double rows = (grid.bounds.maxY - grid.bounds.minY) / tileGroundHeight(grid, zoom);
    const int lastRow = lastTileUpTo(rows);
    return lastRow == INT_MAX ? INT_MAX : std::max(1, lastRow + 1);  // deep zooms of wide grids saturate
}

int gridColumnCount(const TileGrid& grid, int zoom)
{
    const double columns = (grid.bounds.maxX - grid.bounds.minX) / tileGroundWidth(grid, zoom);
    const int lastColumn = lastTileUpTo(columns);
    return lastColumn == INT_MAX ? INT_MAX : std::max(1, lastColumn + 1);
}

int worldColumnCount(const TileGrid& grid, int zoom)
{
    return grid.crossesAntimeridian ? gridColumnCount(grid, zoom) : 0;
}

TileRange tileRangeForBounds(const TileGrid& grid, const Bounds& box, int zoom)
{
    const double width = tileGroundWidth(grid, zoom);
    const double height = tileGroundHeight(grid, zoom);
    const int lastRow = gridRowCount(grid, zoom) - 1;
    TileRange range;
    range.minColumn = firstTileFrom((box.minX - grid.bounds.minX) / width);
    range.maxColumn = lastTileUpTo((box.maxX - grid.bounds.minX) / width);
    range.minRow = std::clamp(firstTileFrom((grid.bounds.maxY - box.maxY) / height), 0, lastRow);
    range.maxRow = std::clamp(lastTileUpTo((grid.bounds.maxY - box.minY) / height), 0, lastRow);
    return range;
}

TileBounds tileBounds(const TileGrid& grid, int zoom, int column, int row)
{
    const double width = tileGroundWidth(grid, zoom);
    const double height = tileGroundHeight(grid, zoom);
    // In doubles: an empty tile range starts at the largest int, whose next
    // column or row no int holds.
    const double x = column, y = row;
    return {grid.bounds.minX + x * width, grid.bounds.maxY - y * height, grid.bounds.minX + (x + 1) * width,
            grid.bounds.maxY - (y + 1) * height};
}

int namedColumn(const TileGrid& grid, int zoom, int x)
{
    if (grid.centered && zoom > 0)
        return x - powerOfTwo(zoom - 1);
    return x;
}

int namedRow(const TileGrid& grid, int zoom, int y)
{
    int named = grid.tileNaming == kTileNamingTms ? gridRowCount(grid, zoom) - 1 - y : y;
    if (grid.centered && zoom > 0)
        named -= powerOfTwo(zoom - 1);
    return named;
}

std::string quadKeyText(int zoom, int x, int y)
{
    if (zoom <= 0)
        return "0";
    std::string key;
    key.reserve(zoom);
    for (int bit = zoom - 1; bit >= 0; --bit) {
        const int mask = 1 << bit;
        key.push_back(static_cast<char>('0' + ((x & mask) ? 1 : 0) + ((y & mask) ? 2 : 0)));
    }
    return key;
}

double computeLevel0Resolution(TilingResolution resolution, double scale, Bounds prepared,
                               int tileWidth, int tileHeight, double finestInputPixel,
                               Bounds inputUnion)
{
    switch (resolution.kind) {
    case kResolutionGiven: {
        if (!(resolution.resolution > 0))
            return 0.0;
        const double divisor = scale > 0 ? scale : 1.0;
        return std::ldexp(resolution.resolution, resolution.zoom) / divisor;
    }
    case kResolutionFromOutput:
        if (!prepared.isValid() || tileWidth <= 0 || tileHeight <= 0)
            return 0.0;
        return std::max(prepared.width() / tileWidth, prepared.height() / tileHeight);
    case kResolutionFromInput: {
        if (!(finestInputPixel > 0) || !std::isfinite(finestInputPixel) || !inputUnion.isValid()
            || tileWidth <= 0 || tileHeight <= 0)
            return 0.0;
        const double tilesAcross = std::max(inputUnion.width() / finestInputPixel / tileWidth,
                                            inputUnion.height() / finestInputPixel / tileHeight);
        // Never below the finest input's own pixel size: that pixel size is
        // zoom 0 or deeper, so it always falls on a zoom level.
        const double steps = std::max(0.0, std::ceil(std::log2(tilesAcross) - kZoomTolerance));
        if (!std::isfinite(steps) || steps > DBL_MAX_EXP)
            return 0.0;
        return std::ldexp(finestInputPixel, static_cast<int>(steps));
    }
    default:
        return 0.0;
    }
}

void placeGridOrigin(TileGrid& grid)
{
    if (grid.centered) {
        grid.originX = grid.bounds.centerX();
        grid.originY = grid.bounds.centerY();
    } else if (grid.tileNaming == kTileNamingTms) {
        grid.originX = grid.bounds.minX;
        grid.originY = grid.bounds.minY;
    } else {
        grid.originX = grid.bounds.minX;
        grid.originY = grid.bounds.maxY;
    }
}
