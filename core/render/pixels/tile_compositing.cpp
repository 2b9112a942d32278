// Alpha scan, background tile and tile-over-tile compositing.

#include "render/pixels/tile_compositing.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "render/pixels/pixel_arithmetic.h"
#include "render/pixels/pixel_runs.h"

namespace {

// Alpha bytes read between two checks for an early end of the scan; a
// constant, so that the block's loop vectorises (see pixel_runs.h).
constexpr size_t kScanBlock = 256;

// AND and OR of n alpha bytes.
template <class Count>
inline void combineAlpha(const uint8_t* __restrict alpha, Count n, uint8_t& both, uint8_t& either)
{
    // ANDing keeps `both` at 255 only while each byte is 255, and ORing keeps `either` at 0 only
    // while each is 0, so the caller must start them at 255 and 0. Bytes 255 and 128 give both =
    // 128 and either = 255: neither opaque nor clear.
    for (size_t i = 0; i < n; ++i) {
        both &= alpha[i];
        either |= alpha[i];
    }
}

// One colour plane laid over an opaque one.
template <class Count>
inline void blendRunOverOpaque(const uint8_t* __restrict upperColour, const uint8_t* __restrict upperAlpha,
                               uint8_t* __restrict lowerColour, Count n)
{
    for (size_t i = 0; i < n; ++i) lowerColour[i] = blendOverOpaque(upperColour[i], upperAlpha[i], lowerColour[i]);
}

// The lower tile is opaque, so the result is too: one blend per channel.
void compositeOverOpaque(const TileBuffer& upper, TileBuffer& lower)
{
    // The lower tile's count also gives the plane offsets in the upper tile, so both tiles must
    // have the same size.
    const size_t count = lower.pixelCount();
    const uint8_t* upperAlpha = upper.alpha();
    // Only the three colour planes are visited; the lower alpha plane keeps its 255s.
    for (int channel = 0; channel < 3; ++channel) {
        const uint8_t* upperColour = upper.planes() + channel * count;
        uint8_t* lowerColour = lower.planes() + channel * count;
        forEachRun(count, [&](size_t start, auto n) {
            blendRunOverOpaque(upperColour + start, upperAlpha + start, lowerColour + start, n);
        });
    }
}

// Both tiles have transparency: the full operator, pixel by pixel.
void compositeOverTransparent(const TileBuffer& upper, TileBuffer& lower)
{
    const size_t count = lower.pixelCount();
    const uint8_t* __restrict ur = upper.red();
    const uint8_t* __restrict ug = upper.green();
    const uint8_t* __restrict ub = upper.blue();
    const uint8_t* __restrict ua = upper.alpha();
    uint8_t* __restrict lr = lower.red();
    uint8_t* __restrict lg = lower.green();
    uint8_t* __restrict lb = lower.blue();
    uint8_t* __restrict la = lower.alpha();
    for (size_t i = 0; i < count; ++i) {
        const uint32_t upperAlpha = ua[i];
        // Needed for more than speed: with both alphas 0 the total weight is 0, and overColour
        // would replace the lower pixel's colour with black.
        if (upperAlpha == 0) continue;
        // In both cases the lower weight is 0, so a plain copy equals the formula's result without
        // its divisions.
        if (upperAlpha == 255 || la[i] == 0) {
            lr[i] = ur[i];
            lg[i] = ug[i];
            lb[i] = ub[i];
            la[i] = static_cast<uint8_t>(upperAlpha);
            continue;
        }
        // Taken before la[i] is overwritten below. Alpha 128 over 128 gives upper 32640, lower
        // 16256 and total 48896; colour 200 over 100 then becomes 167 and the alpha 192.
        const OverWeights weights = overWeights(upperAlpha, la[i]);
        lr[i] = overColour(ur[i], lr[i], weights);
        lg[i] = overColour(ug[i], lg[i], weights);
        lb[i] = overColour(ub[i], lb[i], weights);
        la[i] = overAlpha(weights);
    }
}

}  // namespace

void scanAlpha(const TilingJob&, TileBuffer& tile, bool* empty)
{
    const uint8_t* alpha = tile.alpha();
    const size_t count = tile.pixelCount();
    bool allOpaque = true;
    bool allClear = true;
    // One block holding both a 255 and a 0 settles both questions, and the scan ends there.
    for (size_t start = 0; start < count && (allOpaque || allClear); start += kScanBlock) {
        uint8_t both = 255;
        uint8_t either = 0;
        if (start + kScanBlock <= count) {
            combineAlpha(alpha + start, std::integral_constant<size_t, kScanBlock>{}, both, either);
        } else {
            combineAlpha(alpha + start, count - start, both, either);
        }
        allOpaque = allOpaque && both == 255;
        allClear = allClear && either == 0;
    }
    // Stopping early can't spoil this, since by then both flags are false. A tile without pixels
    // counts as opaque and as empty.
    tile.hasTransparency = allOpaque ? 0 : 1;
    if (empty) *empty = allClear;
}

void fillBackground(const RgbColor& background, TileBuffer& tile)
{
    const size_t count = tile.pixelCount();
    std::memset(tile.red(), background.r, count);
    std::memset(tile.green(), background.g, count);
    std::memset(tile.blue(), background.b, count);
    // The colour stays in the planes beneath alpha 0, where averaging over alpha or a later blend
    // can ignore it.
    std::memset(tile.alpha(), 0, count);
    tile.hasTransparency = 1;
}

void fillBackground(const TilingJob& job, TileBuffer& tile)
{
    fillBackground(job.backgroundColor(), tile);
}

void compositeTileOver(const TilingJob& job, const TileBuffer& upper, TileBuffer& lower)
{
    if (upper.hasTransparency == 0) {
        std::memcpy(lower.planes(), upper.planes(), 4 * lower.pixelCount());
        lower.hasTransparency = 0;
        return;
    }
    // Anything over an opaque tile stays opaque, so the flag remains 0 and no scan is needed.
    if (lower.hasTransparency == 0) {
        compositeOverOpaque(upper, lower);
        return;
    }
    compositeOverTransparent(upper, lower);
    // Opaque upper pixels may have filled the last transparent ones, so the flag has to be
    // computed again.
    scanAlpha(job, lower, nullptr);
}
