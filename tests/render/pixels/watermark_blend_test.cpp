/*
 * Checks where a watermark is placed on a tile and how it is blended into interleaved RGB or RGBA
 * rows. Placement takes its offsets from a generator state that the caller holds and passes by
 * pointer, so the tests check the state left behind as well as the rectangle. The blend tests use
 * single-coloured images, which makes the expected result the same at every covered pixel.
 */
#include <gtest/gtest.h>

#include <vector>

#include "render/pixels/tile_pixels.h"
#include "render/pixels/watermark_blend.h"

namespace {

using tile_pixels::Rows;

WatermarkImage solidImage(int width, int height, int r, int g, int b, int a)
{
    WatermarkImage image;
    image.width = width;
    image.height = height;
    // Pixels are stored as interleaved RGBA, four bytes each, so the vector ends up with 4 x width
    // x height bytes.
    for (int i = 0; i < width * height; ++i) {
        image.pixels.insert(image.pixels.end(), {uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)});
    }
    return image;
}

TEST(WatermarkPlacement, PlacesByTheEncodersGenerator)
{
    struct Case {
        const char* name;
        int imageWidth, imageHeight;
        uint32_t seed;
        WatermarkPlacement expected;
        // Stays at the seed when the image covers the tile exactly; otherwise it is the second of
        // two draws, even if an axis has no room to move.
        uint32_t generatorAfter;
    };
    // With 16-pixel margins, the small image has 256 - 32 - 32 = 192 columns and 128 - 32 - 20 =
    // 76 rows to choose from. The draws leave 102 and 75, giving (118, 91), and adding the image
    // size gives the exclusive end (150, 111). An image too big for an axis starts at 16 and is
    // cut 16 before the far edge.
    const Case cases[] = {
        {"tile-sized image covers the tile", 256, 128, 1, {0, 0, 256, 128}, 1},
        // s1 = 1103527590, s2 = 2524885223: 16 + s1 mod 192, 16 + s2 mod 76
        {"small image", 32, 20, 1, {118, 91, 150, 111}, 2524885223u},
        {"image wider than the tile less 32", 240, 20, 1, {16, 91, 240, 111}, 2524885223u},
        // Only one side matches the tile: placed with its margins like any other.
        {"image as wide as the tile", 256, 20, 1, {16, 91, 240, 111}, 2524885223u},
        {"image as tall as the tile", 32, 128, 1, {118, 16, 150, 112}, 2524885223u},
        {"image larger than the tile", 300, 200, 1, {16, 16, 240, 112}, 2524885223u},
    };
    for (const Case& c : cases) {
        // A copy, because the call advances the state through the pointer and the cases are const.
        uint32_t generator = c.seed;
        const WatermarkPlacement placed = placeWatermark(256, 128, c.imageWidth, c.imageHeight, &generator);
        EXPECT_EQ(placed.x0, c.expected.x0) << c.name;
        EXPECT_EQ(placed.y0, c.expected.y0) << c.name;
        EXPECT_EQ(placed.x1, c.expected.x1) << c.name;
        EXPECT_EQ(placed.y1, c.expected.y1) << c.name;
        EXPECT_EQ(generator, c.generatorAfter) << c.name;
    }
}

// The bytes of pixel (x, y) of 16-pixel-wide rows.
std::vector<int> pixelBytes(const Rows& rows, int x, int y, int bytesPerPixel)
{
    const uint8_t* pixel = rows.pointers[y] + bytesPerPixel * x;
    return std::vector<int>(pixel, pixel + bytesPerPixel);
}

TEST(WatermarkBlend, OverOperatorWithOpacity)
{
    struct Case {
        const char* name;
        std::vector<int> mark;    // the image's RGBA pixel
        int opacity;              // percent
        bool rgba;
        std::vector<int> tile;    // the tile pixel before
        std::vector<int> expected;
    };
    // Opacity scales the mark's alpha first, with the fraction dropped: 255 x 50 / 100 gives 127.
    // Over the grey of alpha 128 the coverage is then 127 + 128 x 128 / 255 = 191.25, stored as
    // 191, while the equal colours stay 100.
    const Case cases[] = {
        {"opaque mark at 100% replaces rgb", {200, 100, 50, 255}, 100, false, {1, 2, 3}, {200, 100, 50}},
        {"opaque mark at 100% replaces rgba", {200, 100, 50, 255}, 100, true, {1, 2, 3, 40}, {200, 100, 50, 255}},
        {"white at 50% over black", {255, 255, 255, 255}, 50, false, {0, 0, 0}, {127, 127, 127}},
        {"half mark at 100% over black", {255, 255, 255, 128}, 100, false, {0, 0, 0}, {128, 128, 128}},
        // Over a clear pixel the mark keeps its colour and gives the coverage.
        {"white at 50% over clear", {255, 255, 255, 255}, 50, true, {0, 0, 0, 0}, {255, 255, 255, 127}},
        {"same grey at 50% does not darken", {100, 100, 100, 255}, 50, true, {100, 100, 100, 128}, {100, 100, 100, 191}},
        {"clear mark changes nothing", {255, 0, 0, 0}, 100, true, {10, 20, 30, 100}, {10, 20, 30, 100}},
        {"opacity 0 changes nothing", {255, 0, 0, 255}, 0, true, {10, 20, 30, 100}, {10, 20, 30, 100}},
    };
    for (const Case& c : cases) {
        // The image has the size of the tile, so it covers it from (0, 0) and both corners checked
        // below are blended.
        const WatermarkImage image = solidImage(16, 16, c.mark[0], c.mark[1], c.mark[2], c.mark[3]);
        const int bytesPerPixel = c.rgba ? 4 : 3;
        Rows rows(16, 16);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                // RGB pixels are packed at 3 bytes each, although Rows reserves 4 per pixel.
                for (int k = 0; k < bytesPerPixel; ++k) rows.pointers[y][bytesPerPixel * x + k] = uint8_t(c.tile[k]);
            }
        }
        // Any seed would do, as an image of the tile's size is placed without a draw.
        uint32_t generator = 9;
        blendWatermark(rows.data(), 16, 16, image, c.opacity, c.rgba, &generator);
        EXPECT_EQ(pixelBytes(rows, 0, 0, bytesPerPixel), c.expected) << c.name;
        EXPECT_EQ(pixelBytes(rows, 15, 15, bytesPerPixel), c.expected) << c.name;
    }
}

TEST(WatermarkBlend, DrawsOnlyInsideItsPlacement)
{
    // An image larger than the tile less 32: drawn from (16, 16), clipped 16
    // pixels before the right and bottom edges.
    const WatermarkImage image = solidImage(40, 40, 255, 255, 255, 255);
    Rows rows(48, 48, 0);
    // The seed does not matter here either: a 40-pixel image has no room to move in the 16 pixels
    // between the margins.
    uint32_t generator = 123;
    blendWatermark(rows.data(), 48, 48, image, 100, false, &generator);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 48; ++x) {
            // The far bound is exclusive: 48 - 16 = 32, so columns and rows 16 to 31 are drawn.
            const bool inside = x >= 16 && x < 32 && y >= 16 && y < 32;
            ASSERT_EQ(rows.pointers[y][3 * x], inside ? 255 : 0) << x << ", " << y;
        }
    }
}

}  // namespace
