// Synthetic flat and natural tile content.

#include "support/sample_tiles.h"

#include <algorithm>
#include <cmath>

namespace bench {

namespace {

// A small hash of a lattice point, 0..1.
double latticeValue(int x, int y, uint32_t seed)
{
    // Unsigned arithmetic wraps modulo 2^32, so large or negative coordinates are well defined and
    // give the same value on every run.
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    // Keeps the low 16 bits; dividing by 65535 rather than 65536 makes 1.0 reachable.
    return static_cast<double>((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

double smoothstep(double t) { return t * t * (3.0 - 2.0 * t); }

// Value noise of one octave with the given cell size in pixels.
double valueNoise(double x, double y, double cell, uint32_t seed)
{
    const double fx = x / cell, fy = y / cell;
    // Floor, unlike a plain cast, keeps the fractions within 0..1 for negative coordinates too.
    // With cell 23, x = 30 falls between lattice points 1 and 2, at fraction 0.304.
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const double tx = smoothstep(fx - x0), ty = smoothstep(fy - y0);
    const double top = latticeValue(x0, y0, seed) * (1 - tx) + latticeValue(x0 + 1, y0, seed) * tx;
    const double bottom = latticeValue(x0, y0 + 1, seed) * (1 - tx) + latticeValue(x0 + 1, y0 + 1, seed) * tx;
    return top * (1 - ty) + bottom * ty;
}

// Clamping must come before the cast, because converting an out-of-range double to an integer type
// is undefined. Fractions are cut off, not rounded.
uint8_t clampToByte(double value) { return static_cast<uint8_t>(std::clamp(value, 0.0, 255.0)); }

void naturalPixel(int x, int y, uint32_t seed, uint8_t* rgb)
{
    // The weights add up to 1, so shade stays within 0..1; the seed offsets keep the layers from
    // repeating one another's lattice.
    const double shade = 0.5 * valueNoise(x, y, 97.0, seed) + 0.3 * valueNoise(x, y, 23.0, seed + 7) +
                         0.2 * valueNoise(x, y, 5.0, seed + 13);
    const double tint = valueNoise(x, y, 151.0, seed + 29);
    // Hashed per pixel without interpolation, -12..12, and added equally to all three channels, so
    // it changes brightness rather than tint.
    const double grain = (latticeValue(x, y, seed + 41) - 0.5) * 24.0;
    rgb[0] = clampToByte(40 + 170 * shade + 30 * tint + grain);
    rgb[1] = clampToByte(50 + 160 * shade + 10 * tint + grain);
    // The one channel that can leave the byte range: 30 - 20 - 12 = -2 at the lowest, which the
    // clamp turns into 0.
    rgb[2] = clampToByte(30 + 120 * shade - 20 * tint + grain);
}

void flatPixel(int x, int y, uint32_t seed, uint8_t* rgb)
{
    static constexpr uint8_t kOcean[3] = {170, 211, 232};
    static constexpr uint8_t kLand[3] = {240, 232, 200};
    static constexpr uint8_t kBorder[3] = {150, 120, 110};
    static constexpr uint8_t kGraticule[3] = {120, 150, 170};
    // A wavy coastline, a border across the land and a grid line.
    const double coast = 140 + 40 * std::sin((y + seed * 31) / 37.0) + 15 * std::sin((y + seed * 7) / 11.0);
    // The coast stays between x = 85 and 195, so a 256-pixel-wide tile shows both ocean and land
    // in every row.
    const uint8_t* colour = x < coast ? kOcean : kLand;
    const double border = 60 + 0.4 * x + 10 * std::sin((x + seed * 3) / 19.0);
    if (x >= coast && std::fabs(y - border) < 1.0) colour = kBorder;
    // Tested last so that grid lines cover coast and border alike. With seed 1, a 256 x 256 tile
    // gets one at x = 176 and one at y = 162.
    if ((x + seed * 5) % 181 == 0 || (y + seed * 11) % 173 == 0) colour = kGraticule;
    std::copy(colour, colour + 3, rgb);
}

void fillPlanes(Content content, uint32_t seed, TileBuffer& tile)
{
    uint8_t rgb[3];
    for (int y = 0; y < tile.height(); ++y) {
        for (int x = 0; x < tile.width(); ++x) {
            if (content == Content::kNatural) naturalPixel(x, y, seed, rgb);
            else flatPixel(x, y, seed, rgb);
            const size_t i = static_cast<size_t>(y) * tile.width() + x;
            tile.red()[i] = rgb[0];
            tile.green()[i] = rgb[1];
            tile.blue()[i] = rgb[2];
            tile.alpha()[i] = 255;
        }
    }
}

}  // namespace

const char* contentName(Content content) { return content == Content::kFlat ? "flat" : "natural"; }

std::vector<uint8_t> rgbImage(Content content, int width, int height, uint32_t seed)
{
    return rgbRows(content, width, 0, height, seed);
}

std::vector<uint8_t> rgbRows(Content content, int width, int firstRow, int rowCount, uint32_t seed)
{
    // Widening before the multiplication keeps the size of a large image from overflowing int.
    std::vector<uint8_t> image(static_cast<size_t>(width) * rowCount * 3);
    for (int row = 0; row < rowCount; ++row) {
        for (int x = 0; x < width; ++x) {
            uint8_t* rgb = image.data() + (static_cast<size_t>(row) * width + x) * 3;
            // The pattern depends on the absolute row, so strips made separately join into exactly
            // the image a single call would give.
            if (content == Content::kNatural) naturalPixel(x, firstRow + row, seed, rgb);
            else flatPixel(x, firstRow + row, seed, rgb);
        }
    }
    return image;
}

TileBufferPtr opaqueTile(Content content, int width, int height, uint32_t seed)
{
    auto tile = std::make_unique<TileBuffer>(width, height);
    fillPlanes(content, seed, *tile);
    // fillPlanes sets every alpha to 255, so the flag is known without a scan.
    tile->hasTransparency = 0;
    return tile;
}

TileBufferPtr transparentTile(Content content, int width, int height, uint32_t seed)
{
    TileBufferPtr tile = opaqueTile(content, width, height, seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Distance from a diagonal edge. At 256 x 256 the offset is 512 / 3 = 170: alpha is 0
            // up to x + y = 170, 8 at 171, 248 at 201 and 255 from 202 on. The colour planes stay
            // untouched.
            const int distance = x + y - (width + height) / 3;
            tile->alpha()[static_cast<size_t>(y) * width + x] = clampToByte(distance * 8.0);
        }
    }
    // Replaces the 0 left by opaqueTile, which no longer matches the alpha plane.
    tile->hasTransparency = 1;
    return tile;
}

}  // namespace bench
