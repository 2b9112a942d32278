#pragma once
// Pixel arithmetic of the preview pyramid of a raster shown in pixel
// coordinates. 2^z is a 64-bit integer; levels outside 0..62 never shift.

#include <QRect>
#include <QSize>

namespace Utils {

// The smallest level p >= 0 at which both sides divided by 2^p are below
// limit; 0 with a warning when limit is not positive.
int zoomLevelsToFit(QSize size, int limit);
// The image rectangle of tile (x, y) at level z, level 0 being one square
// tile over the image's longer side; d = 1 for negative levels, empty above 62.
QRect tilePixelRect(QSize imageSize, int z, int x, int y, int tileSize);
// tileSize x 2^z on both sides; empty for negative levels or when the side
// would exceed INT_MAX.
QSize scaledTileSize(int z, int tileSize);

}  // namespace Utils
