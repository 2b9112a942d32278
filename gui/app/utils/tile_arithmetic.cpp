/*
 * Converts between zoom levels, tiles and pixels, with a factor of two per level. Products are
 * formed in 64 bits and checked before they narrow to int.
 */
#include "app/utils/tile_arithmetic.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include <QDebug>

namespace Utils {

namespace {

constexpr int kHighestLevel = 62;

}  // namespace

int zoomLevelsToFit(QSize size, int limit)
{
    if (limit <= 0) {
        qWarning() << "zoomLevelsToFit: limit must be positive, got" << limit;
        return 0;
    }
    const int64_t width = std::max(size.width(), 0);
    const int64_t height = std::max(size.height(), 0);
    // For 1000 x 600 and limit 256 the width goes 1000, 500, 250, so the level is 2.
    int level = 0;
    while ((width >> level) >= limit || (height >> level) >= limit) ++level;
    return level;
}

QRect tilePixelRect(QSize imageSize, int z, int x, int y, int tileSize)
{
    if (z > kHighestLevel) return {};
    const int64_t span = std::max(imageSize.width(), imageSize.height());
    const int64_t divisor = z < 0 ? 1 : (int64_t{1} << z);
    const int64_t side = span / divisor;
    const int64_t left = int64_t{x} * side;
    const int64_t top = int64_t{y} * side;
    const QRect image(0, 0, imageSize.width(), imageSize.height());
    // Past this test left and top lie within int range, so the casts below hold; a side rounded
    // down to 0 also ends here.
    if (left >= image.width() || top >= image.height() || left + side <= 0 || top + side <= 0)
        return {};
    return QRect(int(left), int(top), int(side), int(side)).intersected(image);
}

QSize scaledTileSize(int z, int tileSize)
{
    if (z < 0 || z > kHighestLevel || tileSize < 0) return {};
    const int64_t scale = int64_t{1} << z;
    // With tileSize 256 the largest scale allowed is 8388607, so level 22 passes and level 23
    // gives an empty size.
    if (tileSize != 0 && scale > INT_MAX / tileSize) return {};
    const int side = int(scale * tileSize);
    return QSize(side, side);
}

}  // namespace Utils
