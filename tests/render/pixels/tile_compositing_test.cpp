/*
 * Exercises the alpha scan, the background fill and tile compositing with hand-worked pixels, then
 * with random tiles checked against a floating-point over operator. Tiles come from the
 * tile_pixels helpers, and their hasTransparency flags are set before compositeTileOver runs,
 * since those flags choose its path. The composite writes its result into the lower tile, so tests
 * that need the old pixels copy them first. The random generators have fixed seeds, so a failing
 * pixel turns up again on the next run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "render/pixels/pixel_arithmetic.h"
#include "render/pixels/tile_compositing.h"
#include "render/pixels/tile_pixels.h"

namespace {

using tile_pixels::filledTile;
using tile_pixels::Pixel;
using tile_pixels::pixelAt;
using tile_pixels::setPixel;

TEST(PixelArithmetic, DivisionBy255IsRoundedForEveryProductOfTwoBytes)
{
    // Adding half of 510 before the truncating division rounds x / 255 to nearest: 127 gives 509 /
    // 510 = 0 and 128 gives 511 / 510 = 1. An exact half cannot occur, because 2x + 255 is odd.
    // The upper bound is the largest product of two bytes.
    for (uint32_t x = 0; x <= 255 * 255; ++x) ASSERT_EQ(divideBy255Rounded(x), (2 * x + 255) / 510) << x;
}

TEST(ScanAlpha, FlagsFollowTheAlphaPlane)
{
    struct Case {
        const char* name;
        int firstAlpha;   // alpha of pixel (0, 0)
        int otherAlpha;   // alpha of every other pixel
        // Expected hasTransparency: 0 only when all alphas are 255, so a single 254 is enough for
        // 1.
        int transparency;
        // True only when every alpha is 0; such a tile has hasTransparency 1 as well.
        bool empty;
    };
    const Case cases[] = {
        {"all opaque", 255, 255, 0, false},
        {"all clear", 0, 0, 1, true},
        {"one clear pixel", 0, 255, 1, false},
        {"one partial pixel", 254, 255, 1, false},
        {"one visible pixel", 1, 0, 1, false},
        {"all half", 128, 128, 1, false},
    };
    const TilingJob job;
    for (const Case& c : cases) {
        // Two whole scan blocks and a partial one, the odd pixel first or last.
        auto tile = filledTile(24, 24, {1, 2, 3, c.otherAlpha});
        tile->hasTransparency = 7;  // stale value of an earlier use
        setPixel(*tile, 0, 0, {1, 2, 3, c.firstAlpha});
        // Starts as the opposite of the expected answer, so a scan that never writes it fails.
        bool empty = !c.empty;
        scanAlpha(job, *tile, &empty);
        EXPECT_EQ(tile->hasTransparency, c.transparency) << c.name;
        EXPECT_EQ(empty, c.empty) << c.name;

        // Pixel (23, 23) is index 575 of 576, in the partial block at the end, so a scan that
        // skips the remainder misses it.
        auto lastOdd = filledTile(24, 24, {1, 2, 3, c.otherAlpha});
        setPixel(*lastOdd, 23, 23, {1, 2, 3, c.firstAlpha});
        scanAlpha(job, *lastOdd, &empty);
        EXPECT_EQ(lastOdd->hasTransparency, c.transparency) << c.name << " (last pixel)";
        EXPECT_EQ(empty, c.empty) << c.name << " (last pixel)";
    }
}

TEST(FillBackground, ColourPlanesTakeTheBackgroundAndAlphaIsClear)
{
    TilingJob job;
    TileBuffer tile(16, 16);
    // Opposite of the value expected below, which shows that the fill sets the flag itself.
    tile.hasTransparency = 0;
    fillBackground(job, tile);
    // No colour has been set on the job yet, so this pins white as the default background.
    EXPECT_EQ(pixelAt(tile, 0, 0), (Pixel{255, 255, 255, 0}));
    EXPECT_EQ(pixelAt(tile, 15, 15), (Pixel{255, 255, 255, 0}));
    EXPECT_EQ(tile.hasTransparency, 1);

    // The second fill runs on the tile already filled with white, so it has to overwrite old
    // colours.
    ASSERT_EQ(job.setBackgroundColor({10, 20, 30}), 0);
    fillBackground(job, tile);
    EXPECT_EQ(pixelAt(tile, 7, 9), (Pixel{10, 20, 30, 0}));
}

// Tiles of two equal pixels: `upper` over `lower`, through whichever path the
// tiles' flags choose; the lower flag must match a fresh scan afterwards.
Pixel compositeOne(const Pixel& upperPixel, const Pixel& lowerPixel)
{
    const TilingJob job;
    auto upper = filledTile(2, 1, upperPixel);
    auto lower = filledTile(2, 1, lowerPixel);
    // The flags must be current before compositing. The empty result is not needed here, hence the
    // null pointer.
    scanAlpha(job, *upper, nullptr);
    scanAlpha(job, *lower, nullptr);
    compositeTileOver(job, *upper, *lower);
    // Reads the second of the two pixels, so the result also shows that compositing went past the
    // first.
    const Pixel result = pixelAt(*lower, 1, 0);
    // Saved before the rescan below overwrites it; comparing the two catches a flag left over from
    // before compositing.
    const int flag = lower->hasTransparency;
    scanAlpha(job, *lower, nullptr);
    EXPECT_EQ(flag, lower->hasTransparency) << "flag not recomputed";
    return result;
}

TEST(CompositeTileOver, OverOperatorPerPixel)
{
    struct Case {
        const char* name;
        Pixel upper;
        Pixel lower;
        Pixel expected;
    };
    // A clear upper must hand back the lower exactly, even the hidden colour of (10, 20, 30, 0).
    // Over a clear lower the white underneath has no weight, so (90, 80, 70, 40) comes through
    // untinted.
    const Case cases[] = {
        {"clear upper keeps a transparent lower", {250, 0, 0, 0}, {10, 20, 30, 100}, {10, 20, 30, 100}},
        {"clear upper keeps an opaque lower", {250, 0, 0, 0}, {10, 20, 30, 255}, {10, 20, 30, 255}},
        {"clear upper keeps a clear lower", {250, 0, 0, 0}, {10, 20, 30, 0}, {10, 20, 30, 0}},
        {"opaque upper replaces", {200, 100, 50, 255}, {10, 20, 30, 100}, {200, 100, 50, 255}},
        {"opaque upper replaces opaque", {200, 100, 50, 255}, {10, 20, 30, 255}, {200, 100, 50, 255}},
        {"half white over opaque black", {255, 255, 255, 128}, {0, 0, 0, 255}, {128, 128, 128, 255}},
        {"upper over clear lower shows the upper", {90, 80, 70, 40}, {255, 255, 255, 0}, {90, 80, 70, 40}},
        // Equal colours stay equal: no darkening when layers pile up.
        {"two 50% greys", {100, 100, 100, 128}, {100, 100, 100, 128}, {100, 100, 100, 192}},
        // out_a = 128 + 128 x 127 / 255 = 191.75; red 200 x 32640 / 48896 = 133.5
        {"two 50% colours", {200, 0, 0, 128}, {0, 0, 200, 128}, {134, 0, 66, 192}},
    };
    for (const Case& c : cases) EXPECT_EQ(compositeOne(c.upper, c.lower), c.expected) << c.name;
}

TEST(CompositeTileOver, FullyTransparentUpperChangesNothing)
{
    const TilingJob job;
    std::mt19937 random(7);
    // Mode 0 leaves the lower alpha random, mode 1 makes it opaque, so both values of the lower
    // flag are met.
    for (int lowerAlphaMode = 0; lowerAlphaMode < 2; ++lowerAlphaMode) {
        TileBuffer lower(16, 16);
        // The four planes lie back to back, so one pass over 4 x pixelCount bytes fills colours
        // and alpha alike.
        for (uint8_t* byte = lower.planes(); byte != lower.planes() + 4 * lower.pixelCount(); ++byte) {
            *byte = static_cast<uint8_t>(random());
        }
        if (lowerAlphaMode == 1) std::fill(lower.alpha(), lower.alpha() + lower.pixelCount(), 255);
        scanAlpha(job, lower, nullptr);
        const std::vector<uint8_t> before(lower.planes(), lower.planes() + 4 * lower.pixelCount());
        // Red is 255 under zero alpha, so any leak of the upper colour would change the lower
        // bytes.
        auto upper = filledTile(16, 16, {255, 0, 0, 0});
        compositeTileOver(job, *upper, lower);
        EXPECT_EQ(std::vector<uint8_t>(lower.planes(), lower.planes() + 4 * lower.pixelCount()), before);
    }
}

// The exact over operator in floating point.
void expectExactOver(const Pixel& upper, const Pixel& lower, const Pixel& result)
{
    const double au = upper.a / 255.0;
    const double al = lower.a / 255.0;
    const double outA = au + al * (1 - au);
    // Rounding to nearest is off by at most 0.5; the 1e-9 only absorbs floating-point noise.
    EXPECT_LE(std::fabs(result.a - 255 * outA), 0.5 + 1e-9) << upper << " over " << lower << " gave " << result;
    // Returning here also keeps outA from being 0 in the division below, which would happen with
    // both pixels clear.
    if (upper.a == 0) {
        EXPECT_EQ(result, lower);
        return;
    }
    const int upperColour[3] = {upper.r, upper.g, upper.b};
    const int lowerColour[3] = {lower.r, lower.g, lower.b};
    const int resultColour[3] = {result.r, result.g, result.b};
    for (int channel = 0; channel < 3; ++channel) {
        // Colours are not premultiplied: each is weighted by its share of the coverage, then
        // divided by the total coverage.
        const double exact = (upperColour[channel] * au + lowerColour[channel] * al * (1 - au)) / outA;
        EXPECT_LE(std::fabs(resultColour[channel] - exact), 0.5 + 1e-9)
            << upper << " over " << lower << " gave " << result;
    }
}

TEST(CompositeTileOver, MatchesTheExactOperatorOnRandomTiles)
{
    const TilingJob job;
    std::mt19937 random(11);
    // In mode 0 about a quarter of the pixels are forced to 0 and a quarter to 255, so clear,
    // opaque and partial pixels mix within one run.
    const auto randomAlpha = [&](int mode) {
        if (mode == 1) return 255;  // opaque tile
        const int pick = static_cast<int>(random() % 4);
        return pick == 0 ? 0 : pick == 1 ? 255 : static_cast<int>(random() % 256);
    };
    for (int upperMode = 0; upperMode < 2; ++upperMode) {
        for (int lowerMode = 0; lowerMode < 2; ++lowerMode) {
            // 756 pixels: whole runs of 16 and a shorter last one.
            TileBuffer upper(36, 21);
            TileBuffer lower(36, 21);
            for (int y = 0; y < 21; ++y) {
                for (int x = 0; x < 36; ++x) {
                    setPixel(upper, x, y, {int(random() % 256), int(random() % 256), int(random() % 256), randomAlpha(upperMode)});
                    setPixel(lower, x, y, {int(random() % 256), int(random() % 256), int(random() % 256), randomAlpha(lowerMode)});
                }
            }
            scanAlpha(job, upper, nullptr);
            scanAlpha(job, lower, nullptr);
            // The composite overwrites lower, while the exact formula needs its old pixels.
            const TileBuffer before = lower;
            compositeTileOver(job, upper, lower);
            for (int y = 0; y < 21; ++y) {
                for (int x = 0; x < 36; ++x) expectExactOver(pixelAt(upper, x, y), pixelAt(before, x, y), pixelAt(lower, x, y));
            }
        }
    }
}

}  // namespace
