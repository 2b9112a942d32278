// Interleaving tile planes into encoder rows.

#include "render/pixels/tile_rows.h"

#include <array>

#include "render/pixels/pixel_arithmetic.h"
#include "render/pixels/pixel_runs.h"

namespace {

// The pointers to one row of each plane.
struct PlaneRow {
    // These point into the tile's own storage and are valid only as long as the tile is.
    const uint8_t* red;
    const uint8_t* green;
    const uint8_t* blue;
    const uint8_t* alpha;
};

PlaneRow planeRow(const TileBuffer& tile, int y)
{
    // Widened before multiplying, so the offset is not computed in int.
    const size_t offset = static_cast<size_t>(y) * tile.width();
    return {tile.red() + offset, tile.green() + offset, tile.blue() + offset, tile.alpha() + offset};
}

// Bytes is 3 for RGB rows and 4 for RGBA rows; n pixels of one row.
template <int Bytes, class Count>
inline void interleaveRun(const uint8_t* __restrict r, const uint8_t* __restrict g, const uint8_t* __restrict b,
                          const uint8_t* __restrict a, uint8_t* __restrict out, Count n)
{
    // Pixel 5 lands in bytes 15 to 17 of an RGB run and 20 to 23 of an RGBA run. With three bytes
    // the alpha pointer is never read.
    for (size_t x = 0; x < n; ++x) {
        out[Bytes * x] = r[x];
        out[Bytes * x + 1] = g[x];
        out[Bytes * x + 2] = b[x];
        if constexpr (Bytes == 4) out[Bytes * x + 3] = a[x];
    }
}

template <class Count>
inline void overBackgroundRun(const uint8_t* __restrict colour, const uint8_t* __restrict alpha, uint32_t under,
                              uint8_t* __restrict out, Count n)
{
    // Colour 200 with alpha 128 over 100 gives 25600 + 12700 = 38300, which divided by 255 rounds
    // to 150.
    for (size_t x = 0; x < n; ++x) out[x] = blendOverOpaque(colour[x], alpha[x], under);
}

// The run laid over the background plane by plane, then interleaved with an
// opaque alpha: two loops that each vectorise.
template <int Bytes, class Count>
inline void interleaveOverBackgroundRun(const PlaneRow& in, size_t start, const RgbColor& background,
                                        uint8_t* out, Count n)
{
    // Large enough because forEachRun never hands out more than kPixelRun pixels. On a shorter
    // last run only the first n entries are written and read.
    uint8_t red[kPixelRun], green[kPixelRun], blue[kPixelRun];
    // `start` applies to the source planes only: the scratch arrays begin at 0, and the caller has
    // already advanced `out`.
    overBackgroundRun(in.red + start, in.alpha + start, static_cast<uint32_t>(background.r), red, n);
    overBackgroundRun(in.green + start, in.alpha + start, static_cast<uint32_t>(background.g), green, n);
    overBackgroundRun(in.blue + start, in.alpha + start, static_cast<uint32_t>(background.b), blue, n);
    static constexpr std::array<uint8_t, kPixelRun> kOpaque = [] {
        std::array<uint8_t, kPixelRun> opaque{};
        opaque.fill(255);
        return opaque;
    }();
    interleaveRun<Bytes>(red, green, blue, kOpaque.data(), out, n);
}

// Both choices are made at compile time, so the pixel loops carry no branch for them. `background`
// is read only when OverBackground is true.
template <int Bytes, bool OverBackground>
void interleave(const TileBuffer& tile, const RgbColor& background, uint8_t* const* rows)
{
    for (int y = 0; y < tile.height(); ++y) {
        const PlaneRow in = planeRow(tile, y);
        uint8_t* out = rows[y];
        // A width of 40 gives runs at 0 and 16 of 16 pixels and one at 32 of 8; in an RGB row that
        // last run starts at byte 96.
        forEachRun(static_cast<size_t>(tile.width()), [&](size_t s, auto n) {
            if constexpr (OverBackground) {
                interleaveOverBackgroundRun<Bytes>(in, s, background, out + Bytes * s, n);
            } else {
                interleaveRun<Bytes>(in.red + s, in.green + s, in.blue + s, in.alpha + s, out + Bytes * s, n);
            }
        });
    }
}

}  // namespace

void planesToRgb(const TilingJob&, const TileBuffer& tile, uint8_t* const* rows)
{
    // The default colour only fills the parameter; this instantiation doesn't read it.
    interleave<3, false>(tile, RgbColor{}, rows);
}

void planesToRgbOverBackground(const RgbColor& background, const TileBuffer& tile, uint8_t* const* rows)
{
    // A pixel with alpha 0 comes out as exactly the background colour, one with alpha 255 as its
    // own.
    interleave<3, true>(tile, background, rows);
}

void planesToRgbOverBackground(const TilingJob& job, const TileBuffer& tile, uint8_t* const* rows)
{
    planesToRgbOverBackground(job.backgroundColor(), tile, rows);
}

void planesToOpaqueRgba(const RgbColor& background, const TileBuffer& tile, uint8_t* const* rows)
{
    interleave<4, true>(tile, background, rows);
}

void planesToOpaqueRgba(const TilingJob& job, const TileBuffer& tile, uint8_t* const* rows)
{
    planesToOpaqueRgba(job.backgroundColor(), tile, rows);
}

void planesToRgba(const TilingJob&, const TileBuffer& tile, uint8_t* const* rows)
{
    // Colours are copied straight, not multiplied by alpha, including those of pixels whose alpha
    // is 0.
    interleave<4, false>(tile, RgbColor{}, rows);
}
