#pragma once
// Helpers of the tile pixel tests: one pixel's four channels, and tiles built
// from them.

#include <cstdint>
#include <ostream>
#include <vector>

#include "render/pixels/tile_buffer.h"

namespace tile_pixels {

struct Pixel {
    int r = 0;
    int g = 0;
    int b = 0;
    int a = 0;
    bool operator==(const Pixel&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Pixel& p)
{
    return out << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

inline void setPixel(TileBuffer& tile, int x, int y, const Pixel& p)
{
    const size_t i = static_cast<size_t>(y) * tile.width() + x;
    tile.red()[i] = static_cast<uint8_t>(p.r);
    tile.green()[i] = static_cast<uint8_t>(p.g);
    tile.blue()[i] = static_cast<uint8_t>(p.b);
    tile.alpha()[i] = static_cast<uint8_t>(p.a);
}

inline Pixel pixelAt(const TileBuffer& tile, int x, int y)
{
    const size_t i = static_cast<size_t>(y) * tile.width() + x;
    return {tile.red()[i], tile.green()[i], tile.blue()[i], tile.alpha()[i]};
}

// A tile filled with one pixel; hasTransparency set from its alpha.
inline TileBufferPtr filledTile(int width, int height, const Pixel& p)
{
    auto tile = std::make_unique<TileBuffer>(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) setPixel(*tile, x, y, p);
    }
    tile->hasTransparency = p.a == 255 ? 0 : 1;
    return tile;
}

// Encoder-style rows: height rows of 4 x width bytes, preset to `fill`.
struct Rows {
    Rows(int width, int height, uint8_t fill = 0xEE)
        : bytes(static_cast<size_t>(width) * height * 4, fill), pointers(static_cast<size_t>(height))
    {
        for (int y = 0; y < height; ++y) pointers[y] = bytes.data() + static_cast<size_t>(y) * width * 4;
    }
    uint8_t* const* data() const { return pointers.data(); }
    std::vector<uint8_t> bytes;
    std::vector<uint8_t*> pointers;
};

}  // namespace tile_pixels
