/*
 * Checks the integer arithmetic of the tile pyramid with tables of worked values. One function
 * counts zoom levels for an image, and the others give a tile's pixel rectangle and the size of a
 * scaled level. The tables include levels where a shift or a product would leave the range of int.
 */
#include <gtest/gtest.h>

#include "app/utils/tile_arithmetic.h"
#include "guitestkit/message_capture.h"

namespace {

TEST(TileArithmetic, ZoomLevelsToFit)
{
    // The longer side is halved until it is below the limit: 1000, 500, 250 takes two steps for
    // 256. A side of exactly 256 still needs one step.
    const struct {
        QSize size;
        int limit;
        int expected;
    } cases[] = {
        {{1000, 600}, 256, 2}, {{255, 255}, 256, 0}, {{256, 10}, 256, 1},
        {{1, 70000}, 256, 9},  {{INT_MAX, INT_MAX}, 1, 31}, {{0, 0}, 256, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utils::zoomLevelsToFit(c.size, c.limit), c.expected)
            << c.size.width() << "x" << c.size.height() << " limit " << c.limit;
}

TEST(TileArithmetic, ZoomLevelsToFitRefusesALimitBelowOne)
{
    EXPECT_EQ(Utils::zoomLevelsToFit({1000, 600}, 0), 0);
    EXPECT_EQ(Utils::zoomLevelsToFit({1000, 600}, -5), 0);
    EXPECT_EQ(guitest::takeWarnings(QStringLiteral("limit must be positive")), 2);
}

TEST(TileArithmetic, TilePixelRectAndScaledTileSizeAtEveryLevel)
{
    const QSize image(1000, 600);
    // At level 1 a tile spans 1000 / 2 = 500 pixels, so row 1 is cut to 100 and row 2 lies
    // outside. At level 23, 256 x 2^23 is 2^31, one more than int holds, so the size is empty; a
    // tile size of 1 still fits.
    const struct {
        int z, x, y;
        QRect rect;
        int tileSize;
        QSize scaled;
    } cases[] = {
        {-1, 0, 0, QRect(0, 0, 1000, 600), 256, QSize()},
        {0, 0, 0, QRect(0, 0, 1000, 600), 256, QSize(256, 256)},
        {1, 1, 0, QRect(500, 0, 500, 500), 256, QSize(512, 512)},
        {1, 1, 1, QRect(500, 500, 500, 100), 256, QSize(512, 512)},
        {1, 0, 2, QRect(), 256, QSize(512, 512)},
        {2, 0, 0, QRect(0, 0, 250, 250), 256, QSize(1024, 1024)},
        {23, 0, 0, QRect(), 256, QSize()},
        {23, 0, 0, QRect(), 1, QSize(8388608, 8388608)},
        {63, 0, 0, QRect(), 1, QSize()},
        {64, 0, 0, QRect(), 1, QSize()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utils::tilePixelRect(image, c.z, c.x, c.y, 256), c.rect) << "z " << c.z;
        EXPECT_EQ(Utils::scaledTileSize(c.z, c.tileSize), c.scaled) << "z " << c.z << " tile " << c.tileSize;
    }
}

}  // namespace
