// The watermark over encoder rows.

#include "render/pixels/watermark_blend.h"

#include <algorithm>

#include "render/pixels/pixel_arithmetic.h"

namespace {

// Places a watermark image on a tile and mixes it into the encoder's rows. The blend call checks
// the image, turns the opacity into a 0..255 factor, asks the placement for a rectangle and hands
// each row of it to the RGB or the RGBA row function. The caller's generator is the state kept
// between tiles, so the order and number of its steps decide where later watermarks land.
constexpr int kWatermarkMargin = 16;

uint32_t nextRandom(uint32_t* generator)
{
    *generator = *generator * 1103515245u + 12345u;
    return *generator;
}

// With `room` 124 and a state of 1, the next state is 1103527590, whose remainder by 124 is 6, so
// the offset is 22. A room of 0 or less gives a span of 1 and the offset 16, yet still steps the
// generator.
int randomOffset(uint32_t* generator, int room)
{
    const uint32_t span = static_cast<uint32_t>(std::max(1, room));
    return kWatermarkMargin + static_cast<int>(nextRandom(generator) % span);
}

// One image row over one RGB tile row (the tile is opaque there).
void blendRgbRow(uint8_t* __restrict tile, const uint8_t* __restrict image, int count, uint32_t opacity)
{
    for (int x = 0; x < count; ++x) {
        const uint8_t* mark = image + 4 * x;
        uint8_t* pixel = tile + 3 * x;
        const uint32_t alpha = divideBy255Rounded(mark[3] * opacity);
        pixel[0] = blendOverOpaque(mark[0], alpha, pixel[0]);
        pixel[1] = blendOverOpaque(mark[1], alpha, pixel[1]);
        pixel[2] = blendOverOpaque(mark[2], alpha, pixel[2]);
    }
}

// One image row over one RGBA tile row.
void blendRgbaRow(uint8_t* __restrict tile, const uint8_t* __restrict image, int count, uint32_t opacity)
{
    for (int x = 0; x < count; ++x) {
        const uint8_t* mark = image + 4 * x;
        uint8_t* pixel = tile + 4 * x;
        const uint32_t alpha = divideBy255Rounded(mark[3] * opacity);
        // A fully transparent mark leaves the tile pixel as it was, alpha included.
        if (alpha == 0) continue;
        const OverWeights weights = overWeights(alpha, pixel[3]);
        pixel[0] = overColour(mark[0], pixel[0], weights);
        pixel[1] = overColour(mark[1], pixel[1], weights);
        pixel[2] = overColour(mark[2], pixel[2], weights);
        pixel[3] = overAlpha(weights);
    }
}

}  // namespace

WatermarkPlacement placeWatermark(int tileWidth, int tileHeight, int imageWidth, int imageHeight,
                                  uint32_t* generator)
{
    if (imageWidth == tileWidth && imageHeight == tileHeight) return {0, 0, imageWidth, imageHeight};
    WatermarkPlacement placement;
    // x0 is drawn before y0; swapping the lines would change every later position. A 100 pixel
    // image on a 256 pixel tile has room 124, so x0 lies in 16..139 and nothing is clipped.
    placement.x0 = randomOffset(generator, tileWidth - imageWidth - 2 * kWatermarkMargin);
    placement.y0 = randomOffset(generator, tileHeight - imageHeight - 2 * kWatermarkMargin);
    // An image 250 wide on a 256 tile starts at 16 and is cut at 240, which shows its left 224
    // columns.
    placement.x1 = std::min(tileWidth - kWatermarkMargin, placement.x0 + imageWidth);
    placement.y1 = std::min(tileHeight - kWatermarkMargin, placement.y0 + imageHeight);
    return placement;
}

void blendWatermark(uint8_t* const* rows, int tileWidth, int tileHeight, const WatermarkImage& image,
                    int opacityPercent, bool rgba, uint32_t* generator)
{
    // A pixel buffer too short for its stated size would be read past its end. Returning here
    // leaves the generator unstepped.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() < static_cast<size_t>(image.width) * image.height * 4) {
        return;
    }
    // Integer division rounds down: 50 percent becomes 127, 100 becomes 255.
    const uint32_t opacity = static_cast<uint32_t>(std::clamp(opacityPercent, 0, 100) * 255 / 100);
    const WatermarkPlacement place = placeWatermark(tileWidth, tileHeight, image.width, image.height, generator);
    const int count = place.x1 - place.x0;
    // A tile 32 pixels wide or less has no columns between the margins; x1 is then at most x0.
    if (count <= 0) return;
    const int bytesPerPixel = rgba ? 4 : 3;
    for (int y = place.y0; y < place.y1; ++y) {
        uint8_t* tile = rows[y] + bytesPerPixel * place.x0;
        // The step is the image's full width, even when the columns drawn are clipped.
        const uint8_t* mark = image.pixels.data() + static_cast<size_t>(y - place.y0) * image.width * 4;
        if (rgba) {
            blendRgbaRow(tile, mark, count, opacity);
        } else {
            blendRgbRow(tile, mark, count, opacity);
        }
    }
}
