/*
 * Checks how four child tiles are shrunk by two in each direction and joined into one parent tile
 * of the same size. The fixture tests set a format, resampling or background on a job, build
 * synthetic children, pass them through buildOverviewTile and compare single parent pixels with
 * values worked out by hand. The last test draws random children instead and compares the parent
 * with a floating-point weighted mean. Job settings persist between builds within a test, so a
 * build sees whatever was set before it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "render/pixels/overview_tile.h"
#include "render/pixels/tile_pixels.h"
#include "render/pixels/tile_rows.h"

namespace {

using tile_pixels::filledTile;
using tile_pixels::Pixel;
using tile_pixels::pixelAt;
using tile_pixels::Rows;
using tile_pixels::setPixel;

// Must be even and large enough for the fixed columns used below: a child shrinks to a 4 x 4
// quarter, and halfClearChild writes column 3 as the last one before the middle.
constexpr int kSize = 8;  // tile width and height of these tests

// GoogleTest creates a new fixture for each test, so format, resampling and background changes to
// the job don't leak from one test into the next.
class OverviewTile : public testing::Test {
protected:
    TileBufferPtr build(TileBuffer* topLeft, TileBuffer* bottomLeft, TileBuffer* topRight, TileBuffer* bottomRight)
    {
        // The order runs down the left column and then down the right one, not row by row.
        // Swapping the middle two entries would exchange the bottom-left and top-right quarters.
        TileBuffer* const children[4] = {topLeft, bottomLeft, topRight, bottomRight};
        return buildOverviewTile(job, pool, children);
    }
    void useFormatKind(int kind) { job.setTileFormat({kind, kFormatPng32, kFormatPng32}); }

    TilingJob job;
    TileBufferPool pool{kSize, kSize};
};

TEST_F(OverviewTile, NoChildrenGivesNoTile)
{
    EXPECT_EQ(build(nullptr, nullptr, nullptr, nullptr), nullptr);
    // An empty result must not leave a buffer behind in the pool's free list either.
    EXPECT_EQ(pool.freeCount(), 0u);
}

TEST_F(OverviewTile, ChildrenLandInTheirQuarters)
{
    auto a = filledTile(kSize, kSize, {10, 0, 0, 255});
    auto b = filledTile(kSize, kSize, {20, 0, 0, 255});
    auto c = filledTile(kSize, kSize, {30, 0, 0, 255});
    auto d = filledTile(kSize, kSize, {40, 0, 0, 255});
    // Each child has a single colour, so picking one pixel and averaging four give the same value,
    // and one set of expectations serves both settings.
    for (int resampling = 0; resampling < 2; ++resampling) {
        job.setOverviewResampling(resampling);
        auto parent = build(a.get(), b.get(), c.get(), d.get());
        ASSERT_NE(parent, nullptr);
        EXPECT_EQ(pixelAt(*parent, 0, 0).r, 10);            // top-left
        EXPECT_EQ(pixelAt(*parent, 0, kSize - 1).r, 20);    // bottom-left
        EXPECT_EQ(pixelAt(*parent, kSize - 1, 0).r, 30);    // top-right
        EXPECT_EQ(pixelAt(*parent, kSize - 1, kSize - 1).r, 40);
        EXPECT_EQ(parent->hasTransparency, 0);
    }
}

// A quarter with no child gets the background colour at alpha 0, so the parent counts as
// transparent even though its only child is opaque.
TEST_F(OverviewTile, MissingChildrenLeaveClearBackgroundQuarters)
{
    ASSERT_EQ(job.setBackgroundColor({1, 2, 3}), 0);
    auto child = filledTile(kSize, kSize, {200, 100, 50, 255});
    auto parent = build(nullptr, nullptr, nullptr, child.get());
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(pixelAt(*parent, 0, 0), (Pixel{1, 2, 3, 0}));
    EXPECT_EQ(pixelAt(*parent, 0, kSize - 1), (Pixel{1, 2, 3, 0}));
    EXPECT_EQ(pixelAt(*parent, kSize - 1, 0), (Pixel{1, 2, 3, 0}));
    // Pixel (4, 4) is the first one of the bottom-right quarter, so this also pins where that
    // quarter begins.
    EXPECT_EQ(pixelAt(*parent, kSize / 2, kSize / 2), (Pixel{200, 100, 50, 255}));
    EXPECT_EQ(parent->hasTransparency, 1);
}

// A child whose left half is opaque and whose right half is clear black; the
// block on the boundary column pair (3, 4) mixes both.
TileBufferPtr halfClearChild(const Pixel& colour, int boundaryAlpha)
{
    auto child = filledTile(kSize, kSize, colour);
    for (int y = 0; y < kSize; ++y) {
        for (int x = kSize / 2; x < kSize; ++x) setPixel(*child, x, y, {0, 0, 0, 0});
        setPixel(*child, 3, y, {colour.r, colour.g, colour.b, boundaryAlpha});
    }
    child->hasTransparency = 0;  // stale: the overview rescans it
    return child;
}

TEST_F(OverviewTile, AveragingAtEdgesKeepsTheColourOfOpaquePixels)
{
    const Pixel colour{200, 100, 50, 255};
    // Blocks read columns (0,1), (2,3), (4,5), (6,7) of the child.
    struct Case {
        const char* name;
        int boundaryAlpha;  // alpha of child column 3
        Pixel edgeBlock;    // parent pixel of columns (2, 3)
        Pixel clearBlock;   // parent pixel of columns (4, 5)
    };
    // The edge block holds two pixels of alpha 255 and two of the boundary alpha. With 60 that is
    // (510 + 120) / 4 = 157.5, rounded up to 158; with 0 it is 127.5, giving 128. The colour stays
    // 200, 100, 50 because clear black pixels have no weight in it.
    const Case cases[] = {
        {"boundary opaque", 255, {200, 100, 50, 255}, {0, 0, 0, 0}},
        {"boundary clear", 0, {200, 100, 50, 128}, {0, 0, 0, 0}},
        {"boundary faint", 60, {200, 100, 50, 158}, {0, 0, 0, 0}},
    };
    useFormatKind(TileFormatSelection::Transparent);
    for (const Case& c : cases) {
        auto child = halfClearChild(colour, c.boundaryAlpha);
        auto parent = build(child.get(), nullptr, nullptr, nullptr);
        ASSERT_NE(parent, nullptr);
        // The build writes the rescanned flag back into the child, so children are not read-only
        // inputs.
        EXPECT_EQ(child->hasTransparency, 1) << c.name;
        EXPECT_EQ(pixelAt(*parent, 0, 0), colour) << c.name;
        EXPECT_EQ(pixelAt(*parent, 1, 0), c.edgeBlock) << c.name;
        EXPECT_EQ(pixelAt(*parent, 2, 0), c.clearBlock) << c.name;
    }
}

TEST_F(OverviewTile, OneOpaquePixelInABlock)
{
    // Block alphas {0, 0, 0, 255}: a quarter coverage of the opaque colour.
    auto child = filledTile(kSize, kSize, {0, 0, 0, 0});
    setPixel(*child, 1, 1, {200, 100, 50, 255});
    useFormatKind(TileFormatSelection::Transparent);
    auto parent = build(child.get(), nullptr, nullptr, nullptr);
    // Alpha is 255 / 4 = 63.75, rounded to 64. An unweighted colour mean would give a red of 50
    // here instead of 200.
    EXPECT_EQ(pixelAt(*parent, 0, 0), (Pixel{200, 100, 50, 64}));

    // A format without transparency lays it over the white background once.
    pool.release(std::move(parent));
    useFormatKind(TileFormatSelection::Opaque);
    parent = build(child.get(), nullptr, nullptr, nullptr);
    // (200 x 255 + 255 x 765) / 1020 = 241.25 and so on.
    EXPECT_EQ(pixelAt(*parent, 0, 0), (Pixel{241, 216, 204, 255}));
}

TEST_F(OverviewTile, OpaqueFormatsLayPixelsOverTheBackgroundOnlyOnce)
{
    // A half-transparent black child: the encoder's view of the overview must
    // be black at half strength over white, whatever the resampling.
    useFormatKind(TileFormatSelection::Opaque);
    auto child = filledTile(kSize, kSize, {0, 0, 0, 128});
    for (int resampling = 0; resampling < 2; ++resampling) {
        job.setOverviewResampling(resampling);
        auto parent = build(child.get(), child.get(), child.get(), child.get());
        Rows rows(kSize, kSize);
        // The parent may arrive already blended or still carrying alpha, and its flag selects the
        // matching conversion.
        if (parent->hasTransparency) {
            planesToRgbOverBackground(job, *parent, rows.data());
        } else {
            planesToRgb(job, *parent, rows.data());
        }
        // One blend gives 255 x 127 / 255 = 127. Blending that result again at alpha 128 would
        // lighten it to about 191.
        EXPECT_EQ(rows.bytes[0], 127) << "resampling " << resampling;
        pool.release(std::move(parent));
    }
}

TEST_F(OverviewTile, NearestTakesTheTopLeftPixelOfEachBlock)
{
    // The fill value 9 differs from every value written to the sampled pixels, so reading any
    // other pixel of a block shows up.
    auto child = filledTile(kSize, kSize, {9, 9, 9, 255});
    for (int y = 0; y < kSize; y += 2) {
        for (int x = 0; x < kSize; x += 2) setPixel(*child, x, y, {x * 10, y * 10, 7, 255});
    }
    job.setOverviewResampling(0);
    auto parent = build(child.get(), nullptr, nullptr, nullptr);
    for (int y = 0; y < kSize / 2; ++y) {
        for (int x = 0; x < kSize / 2; ++x) EXPECT_EQ(pixelAt(*parent, x, y), (Pixel{x * 20, y * 20, 7, 255}));
    }

    // With transparency the pixel's own colour and alpha are kept.
    setPixel(*child, 2, 0, {90, 80, 70, 30});
    pool.release(std::move(parent));
    useFormatKind(TileFormatSelection::Hybrid);
    parent = build(child.get(), nullptr, nullptr, nullptr);
    EXPECT_EQ(pixelAt(*parent, 1, 0), (Pixel{90, 80, 70, 30}));
}

// A child 72 pixels wide: parent rows of 36 pixels are two whole runs of 16
// and a shorter one. Columns 0..31 are opaque, 32..63 clear, the rest random.
TileBufferPtr bandedRandomChild(std::mt19937& random)
{
    auto child = std::make_unique<TileBuffer>(72, 8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 72; ++x) {
            const int pick = static_cast<int>(random() % 3);
            int alpha = pick == 0 ? 0 : pick == 1 ? 255 : static_cast<int>(random() % 256);
            // The bands become parent columns 0 to 15 and 16 to 31, one whole run each, leaving
            // columns 32 to 35 mixed. Clear pixels keep random colours, which must not show in the
            // result.
            if (x < 32) alpha = 255;
            else if (x < 64) alpha = 0;
            setPixel(*child, x, y, {int(random() % 256), int(random() % 256), int(random() % 256), alpha});
        }
    }
    return child;
}

TEST(OverviewAverage, MatchesTheExactWeightedMean)
{
    // The fixed seed repeats the same children on every run, so a failure can be reproduced.
    std::mt19937 random(5);
    TilingJob job;
    ASSERT_EQ(job.setBackgroundColor({30, 140, 250}), 0);
    TileBufferPool pool(72, 8);
    for (const int kind : {TileFormatSelection::Transparent, TileFormatSelection::Opaque}) {
        job.setTileFormat({kind, kFormatPng32, kFormatPng32});
        const bool keepAlpha = kind != TileFormatSelection::Opaque;
        for (int round = 0; round < 20; ++round) {
            auto child = bandedRandomChild(random);
            TileBuffer* const children[4] = {nullptr, child.get(), nullptr, nullptr};
            auto parent = buildOverviewTile(job, pool, children);
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 36; ++x) {
                    const Pixel block[4] = {pixelAt(*child, 2 * x, 2 * y), pixelAt(*child, 2 * x + 1, 2 * y),
                                            pixelAt(*child, 2 * x, 2 * y + 1), pixelAt(*child, 2 * x + 1, 2 * y + 1)};
                    // Colours are summed weighted by alpha. The full weight of a block is 4 x 255
                    // = 1020, and what alphaSum leaves of it goes to the background in the opaque
                    // case.
                    double alphaSum = 0, covered[3] = {0, 0, 0};
                    for (const Pixel& p : block) {
                        alphaSum += p.a;
                        covered[0] += p.r * p.a;
                        covered[1] += p.g * p.a;
                        covered[2] += p.b * p.a;
                    }
                    const double under[3] = {30, 140, 250};
                    // The child is passed as bottom-left, so its rows start at parent row 4, half
                    // the tile height.
                    const Pixel result = pixelAt(*parent, x, y + 4);
                    const int colour[3] = {result.r, result.g, result.b};
                    // A quarter of an integer is exact in a double, so this bound needs no slack,
                    // and a tie may round either way.
                    EXPECT_LE(std::fabs(result.a - (keepAlpha ? alphaSum / 4 : 255)), 0.5);
                    for (int c = 0; c < 3; ++c) {
                        // Weighted mean; or the four pixels over the background, averaged.
                        const double exact = keepAlpha ? (alphaSum == 0 ? 0 : covered[c] / alphaSum)
                                                       : (covered[c] + under[c] * (1020 - alphaSum)) / 1020;
                        // The extra 1e-9 absorbs floating-point error in the division when the
                        // exact mean lies halfway between two integers.
                        EXPECT_LE(std::fabs(colour[c] - exact), 0.5 + 1e-9) << "x " << x << " y " << y;
                    }
                }
            }
            pool.release(std::move(parent));
        }
    }
}

}  // namespace
