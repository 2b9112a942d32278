#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "job/schemes/tile_grid.h"

namespace {

constexpr double kMercatorHalf = 20037508.342789244;
constexpr double kMercatorLevel0 = 156543.03392804097;

TileGrid mercatorGrid()
{
    TileGrid grid;
    grid.bounds = {-kMercatorHalf, -kMercatorHalf, kMercatorHalf, kMercatorHalf};
    grid.level0Resolution = kMercatorLevel0;
    return grid;
}

// A 1024 x 1024 unit square with one pixel per unit at zoom 2 (4 x 4 tiles).
TileGrid squareGrid()
{
    TileGrid grid;
    grid.bounds = {0, 0, 1024, 1024};
    grid.level0Resolution = 4;
    return grid;
}

void expectRange(const TileRange& range, int minColumn, int minRow, int maxColumn, int maxRow)
{
    EXPECT_EQ(range.minColumn, minColumn);
    EXPECT_EQ(range.minRow, minRow);
    EXPECT_EQ(range.maxColumn, maxColumn);
    EXPECT_EQ(range.maxRow, maxRow);
}

TEST(TileRange, WholeWorldMercatorHasFourToTheZoomTiles)
{
    const TileGrid grid = mercatorGrid();
    for (int zoom = 0; zoom <= 5; ++zoom) {
        SCOPED_TRACE(zoom);
        const int last = (1 << zoom) - 1;
        const TileRange range = tileRangeForBounds(grid, grid.bounds, zoom);
        expectRange(range, 0, 0, last, last);
        const long tiles = long(range.maxColumn - range.minColumn + 1) * (range.maxRow - range.minRow + 1);
        EXPECT_EQ(tiles, 1L << (2 * zoom));
        EXPECT_EQ(gridRowCount(grid, zoom), last + 1);
    }
}

TEST(TileRange, EdgesOnTileBoundariesTakeNoExtraTile)
{
    const TileGrid grid = squareGrid();
    expectRange(tileRangeForBounds(grid, {256, 256, 768, 768}, 2), 1, 1, 2, 2);
    // Edges that miss a boundary by floating noise only.
    expectRange(tileRangeForBounds(grid, {256 + 1e-9, 256 - 1e-9, 768 - 1e-9, 768 + 1e-9}, 2), 1, 1, 2, 2);
    // Just past a boundary takes the next tile.
    expectRange(tileRangeForBounds(grid, {255, 255, 769, 769}, 2), 0, 0, 3, 3);
    // A box inside one tile.
    expectRange(tileRangeForBounds(grid, {300, 300, 400, 400}, 2), 1, 2, 1, 2);
}

TEST(TileRange, RowsStayInsideTheGridColumnsMayRunPast)
{
    const TileGrid grid = squareGrid();
    expectRange(tileRangeForBounds(grid, {-100, -100, 1200, 1200}, 2), -1, 0, 4, 3);
    expectRange(tileRangeForBounds(grid, {-100, -100, 1200, 1200}, 0), -1, 0, 1, 0);
    // A box across the antimeridian of a world grid continues east of the last column.
    const TileGrid world = mercatorGrid();
    const TileRange wrapped =
        tileRangeForBounds(world, {kMercatorHalf / 2, -1000, kMercatorHalf * 1.5, 1000}, 2);
    expectRange(wrapped, 3, 1, 4, 2);
}

TEST(TileForPoint, CornersGiveFirstAndLastTiles)
{
    const TileGrid grid = mercatorGrid();
    for (int zoom = 0; zoom <= 5; ++zoom) {
        SCOPED_TRACE(zoom);
        int column = -9, row = -9;
        tileForPoint(grid, -kMercatorHalf, kMercatorHalf, zoom, &column, &row);
        EXPECT_EQ(column, 0);
        EXPECT_EQ(row, 0);
        tileForPoint(grid, kMercatorHalf, -kMercatorHalf, zoom, &column, &row);
        EXPECT_EQ(column, (1 << zoom) - 1);
        EXPECT_EQ(row, (1 << zoom) - 1);
    }
}

TEST(TileForPoint, BoundaryBelongsToTheTileBeforeItInteriorToItsOwnTile)
{
    const TileGrid grid = squareGrid();  // 256 units per tile at zoom 2
    int column = -9, row = -9;
    tileForPoint(grid, 256, 1024 - 256, 2, &column, &row);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(row, 0);
    // Half a pixel past the boundary is inside the second tile.
    tileForPoint(grid, 256.5, 1024 - 256.5, 2, &column, &row);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(row, 1);
    tileForPoint(grid, 0.5, 1023.5, 2, &column, &row);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(row, 0);
}

TEST(TileBounds, TilesCountFromTheUpperLeftCorner)
{
    const TileGrid grid = mercatorGrid();
    const TileBounds tile = tileBounds(grid, 1, 1, 0);
    EXPECT_DOUBLE_EQ(tile.west, 0);
    EXPECT_DOUBLE_EQ(tile.north, kMercatorHalf);
    EXPECT_DOUBLE_EQ(tile.east, kMercatorHalf);
    EXPECT_NEAR(tile.south, 0, 1e-6);
}

// An empty tile range starts at the largest column and row an int holds; its
// corner is still a tile one width and one height across, as far as doubles
// carry it, and no index overflows on the way.
TEST(TileBounds, TheLastIntColumnAndRowAreWholeTiles)
{
    const TileGrid grid = squareGrid();  // 256 units a tile at zoom 2
    const int last = std::numeric_limits<int>::max();
    const TileBounds tile = tileBounds(grid, 2, last, last);
    EXPECT_EQ(tile.west, 549755813632.0);  // (2^31 - 1) x 256
    EXPECT_EQ(tile.east, 549755813888.0);  // 2^31 x 256
    EXPECT_EQ(tile.north, 1024.0 - 549755813632.0);
    EXPECT_EQ(tile.south, 1024.0 - 549755813888.0);
}

TEST(TileNaming, QuadKeysSpellTheBitsFromTheTop)
{
    const struct {
        int zoom, x, y;
        const char* key;
    } cases[] = {{0, 0, 0, "0"}, {1, 1, 0, "1"}, {1, 0, 1, "2"}, {3, 5, 3, "123"}, {4, 15, 15, "3333"}};
    for (const auto& c : cases)
        EXPECT_EQ(quadKeyText(c.zoom, c.x, c.y), c.key);
}

TEST(TileNaming, TmsFlipsRowsOverTwoToTheZoom)
{
    TileGrid grid = squareGrid();
    EXPECT_EQ(namedRow(grid, 2, 0), 0);
    grid.tileNaming = kTileNamingTms;
    EXPECT_EQ(namedRow(grid, 0, 0), 0);
    EXPECT_EQ(namedRow(grid, 2, 0), 3);
    EXPECT_EQ(namedRow(grid, 2, 3), 0);
    EXPECT_EQ(namedColumn(grid, 2, 1), 1);
}

TEST(TileNaming, TmsRowsFlipOnTheGridsOwnRowCount)
{
    // The British National Grid's zoom 0: 200-pixel tiles of 2500 m, so 2
    // columns and 3 rows over 800 x 1300 km; zoom 1 has 6 rows.
    TileGrid grid;
    grid.bounds = {0, 0, 800000, 1300000};
    grid.level0Resolution = 2500;
    grid.tileWidth = grid.tileHeight = 200;
    grid.tileNaming = kTileNamingTms;
    EXPECT_EQ(gridRowCount(grid, 0), 3);
    EXPECT_EQ(namedRow(grid, 0, 0), 2);
    EXPECT_EQ(namedRow(grid, 0, 2), 0);
    EXPECT_EQ(namedRow(grid, 1, 0), 5);
    EXPECT_EQ(namedRow(grid, 1, 5), 0);
}

TEST(TileNaming, CentredGridCountsFromTheCentre)
{
    TileGrid grid;
    grid.bounds = {-33554432, -33554432, 33554432, 33554432};
    grid.level0Resolution = 262144;
    grid.centered = true;
    EXPECT_EQ(namedColumn(grid, 0, 0), 0);
    EXPECT_EQ(namedColumn(grid, 1, 0), -1);
    EXPECT_EQ(namedColumn(grid, 1, 1), 0);
    EXPECT_EQ(namedRow(grid, 1, 0), -1);
    EXPECT_EQ(namedRow(grid, 1, 1), 0);
    grid.tileNaming = kTileNamingTms;
    EXPECT_EQ(namedRow(grid, 1, 0), 0);  // flipped to 1, then centred
}

TEST(Zoom, ZoomForResolutionHitsExactLevelsAndClamps)
{
    const TileGrid grid = mercatorGrid();
    for (int zoom = 0; zoom <= kMaxZoom; ++zoom)
        EXPECT_EQ(zoomForResolution(grid, resolutionAtZoom(grid, zoom)), zoom);
    EXPECT_EQ(zoomForResolution(grid, resolutionAtZoom(grid, 5) * 1.5), 4);
    EXPECT_EQ(zoomForResolution(grid, kMercatorLevel0 * 10), 0);
    EXPECT_EQ(zoomForResolution(grid, 1e-12), kMaxZoom);
    EXPECT_EQ(zoomForResolution(grid, 0.0), kMaxZoom);
    EXPECT_EQ(zoomForResolution(grid, -1.0), 0);
    EXPECT_EQ(zoomForResolution(grid, std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(Level0Resolution, GivenResolutionIsDividedByTheScale)
{
    const TilingResolution mercator{kResolutionGiven, kMercatorLevel0, 0};
    EXPECT_DOUBLE_EQ(computeLevel0Resolution(mercator, 2.0, {}, 512, 512, 0, {}), 78271.51696402048);
    EXPECT_DOUBLE_EQ(computeLevel0Resolution(mercator, 1.0, {}, 256, 256, 0, {}), kMercatorLevel0);
    const TilingResolution baidu{kResolutionGiven, 1, 18};
    EXPECT_DOUBLE_EQ(computeLevel0Resolution(baidu, 1.0, {}, 256, 256, 0, {}), 262144);
    EXPECT_EQ(computeLevel0Resolution({kResolutionGiven, 0, 0}, 1.0, {}, 256, 256, 0, {}), 0.0);
}

TEST(Level0Resolution, FromOutputFitsTheGridInOneTile)
{
    const TilingResolution fromOutput{kResolutionFromOutput, 0, 0};
    EXPECT_DOUBLE_EQ(computeLevel0Resolution(fromOutput, 1.0, {0, 0, 1000, 2560}, 256, 256, 0, {}), 10);
    EXPECT_DOUBLE_EQ(computeLevel0Resolution(fromOutput, 1.0, {0, 0, 5120, 100}, 256, 256, 0, {}), 20);
    EXPECT_EQ(computeLevel0Resolution(fromOutput, 1.0, {0, 0, 0, 100}, 256, 256, 0, {}), 0.0);
}

TEST(Level0Resolution, FromInputPutsTheFinestPixelOnAZoomLevel)
{
    const TilingResolution fromInput{kResolutionFromInput, 0, 0};
    // 1000 x 500 pixels of 10 units: four tiles across, so two doublings.
    EXPECT_DOUBLE_EQ(computeLevel0Resolution(fromInput, 1.0, {}, 256, 256, 10, {0, 0, 10000, 5000}), 40);
    // Exactly four tiles across: still two doublings.
    EXPECT_DOUBLE_EQ(computeLevel0Resolution(fromInput, 1.0, {}, 256, 256, 10, {0, 0, 10240, 100}), 40);
    // Smaller than one tile: the input's own pixel size is zoom 0.
    EXPECT_DOUBLE_EQ(computeLevel0Resolution(fromInput, 1.0, {}, 256, 256, 10, {0, 0, 500, 500}), 10);
    EXPECT_EQ(computeLevel0Resolution(fromInput, 1.0, {}, 256, 256, 0, {0, 0, 500, 500}), 0.0);
    EXPECT_EQ(computeLevel0Resolution(fromInput, 1.0, {}, 256, 256, 10, {0, 0, 0, 500}), 0.0);
}

TEST(GridOrigin, CentreLowerLeftOrUpperLeft)
{
    TileGrid grid = squareGrid();
    grid.bounds = {10, 20, 110, 220};
    placeGridOrigin(grid);
    EXPECT_EQ(grid.originX, 10);
    EXPECT_EQ(grid.originY, 220);
    grid.tileNaming = kTileNamingTms;
    placeGridOrigin(grid);
    EXPECT_EQ(grid.originY, 20);
    grid.centered = true;
    placeGridOrigin(grid);
    EXPECT_EQ(grid.originX, 60);
    EXPECT_EQ(grid.originY, 120);
}

}  // namespace
