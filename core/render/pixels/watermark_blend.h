#pragma once
// Drawing the user's watermark image onto a tile's encoder rows.

#include <cstdint>

#include "job/watermark_image.h"

// The watermark's place on a tile: image pixel (y - y0, x - x0) goes to tile
// pixel (y, x) for y0 <= y < y1 and x0 <= x < x1.
struct WatermarkPlacement {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
};

// An image of exactly the tile's size covers the tile. Any other image is
// placed pseudo-randomly 16 pixels in from the edges, clipped 16 pixels
// before the right and bottom edges: the generator (s = s x 1103515245 +
// 12345, modulo 2^32; one per encoder) is stepped once for x0 and once for y0.
WatermarkPlacement placeWatermark(int tileWidth, int tileHeight, int imageWidth, int imageHeight,
                                  uint32_t* generator);

// Lays the image over the rows (tileHeight pointers to RGB rows, or RGBA
// rows when rgba is true) with the "over" operator, the image's alpha scaled
// by opacityPercent (0..100). Placement as placeWatermark, which steps the
// generator unless the image has the tile's size.
void blendWatermark(uint8_t* const* rows, int tileWidth, int tileHeight, const WatermarkImage& image,
                    int opacityPercent, bool rgba, uint32_t* generator);
