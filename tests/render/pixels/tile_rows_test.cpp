/*
 * Checks the conversions from separate colour planes to interleaved RGB and RGBA rows, and the
 * value range chosen for each GDAL data type. A 2 x 2 tile gives results that can be worked by
 * hand; a wide random tile then covers whole and partial runs. The job supplies the background
 * colour, and the output rows are preset to 0xEE so that bytes a conversion leaves alone can be
 * told from written ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "render/pixels/data_type_range.h"
#include "render/pixels/tile_pixels.h"
#include "render/pixels/tile_rows.h"

namespace {

using tile_pixels::Pixel;
using tile_pixels::Rows;

// A 2 x 2 tile: opaque, clear, half and a quarter-covered pixel.
TileBuffer sampleTile()
{
    TileBuffer tile(2, 2);
    tile_pixels::setPixel(tile, 0, 0, {10, 20, 30, 255});
    // The clear pixel has a colour of its own, so conversions that ignore alpha give (40, 50, 60)
    // where blending ones give the background.
    tile_pixels::setPixel(tile, 1, 0, {40, 50, 60, 0});
    tile_pixels::setPixel(tile, 0, 1, {0, 100, 200, 128});
    tile_pixels::setPixel(tile, 1, 1, {255, 255, 255, 64});
    // setPixel does not touch the flag, so it is set by hand to agree with the alphas above.
    tile.hasTransparency = 1;
    return tile;
}

TEST(TileRows, Conversions)
{
    using Conversion = void (*)(const TilingJob&, const TileBuffer&, uint8_t* const*);
    struct Case {
        const char* name;
        Conversion convert;
        std::vector<int> firstRow;   // then padding bytes 0xEE up to 4 x width
        std::vector<int> secondRow;
    };
    // Background (0, 0, 90): over it, (0, 100, 200, 128) gives
    // (0, 50, round((200 x 128 + 90 x 127) / 255) = 145).
    const Case cases[] = {
        {"rgb", planesToRgb, {10, 20, 30, 40, 50, 60, 0xEE, 0xEE}, {0, 100, 200, 255, 255, 255, 0xEE, 0xEE}},
        {"rgb over background", planesToRgbOverBackground, {10, 20, 30, 0, 0, 90, 0xEE, 0xEE},
         {0, 50, 145, 64, 64, 131, 0xEE, 0xEE}},
        {"opaque rgba", planesToOpaqueRgba, {10, 20, 30, 255, 0, 0, 90, 255}, {0, 50, 145, 255, 64, 64, 131, 255}},
        {"rgba", planesToRgba, {10, 20, 30, 255, 40, 50, 60, 0}, {0, 100, 200, 128, 255, 255, 255, 64}},
    };
    TilingJob job;
    ASSERT_EQ(job.setBackgroundColor({0, 0, 90}), 0);
    // The last pixel, white at alpha 64, becomes 255 x 64 / 255 = 64 in red and green over the
    // zero background, and (255 x 64 + 90 x 191) / 255 = 131.4, so 131, in blue.
    const TileBuffer tile = sampleTile();
    for (const Case& c : cases) {
        // Fresh rows for each case, so bytes from an earlier conversion cannot stand in for the
        // padding.
        Rows rows(2, 2);
        c.convert(job, tile, rows.data());
        // Rows are 8 bytes apart in every case; the RGB conversions fill 6 of them.
        EXPECT_EQ(std::vector<int>(rows.bytes.begin(), rows.bytes.begin() + 8), c.firstRow) << c.name;
        EXPECT_EQ(std::vector<int>(rows.bytes.begin() + 8, rows.bytes.end()), c.secondRow) << c.name;
    }
}

TEST(TileRows, WideRowsMatchThePlanes)
{
    // 40 pixels: two whole runs of 16 and a shorter one.
    std::mt19937 random(2);
    TileBuffer tile(40, 2);
    for (uint8_t* byte = tile.planes(); byte != tile.planes() + 4 * tile.pixelCount(); ++byte) {
        *byte = static_cast<uint8_t>(random());
    }
    TilingJob job;
    ASSERT_EQ(job.setBackgroundColor({0, 128, 255}), 0);
    // Must equal the job's background above, as the expected blend is computed from it.
    const int under[3] = {0, 128, 255};
    Rows rgb(40, 2), overBackground(40, 2), opaque(40, 2), rgba(40, 2);
    planesToRgb(job, tile, rgb.data());
    planesToRgbOverBackground(job, tile, overBackground.data());
    planesToOpaqueRgba(job, tile, opaque.data());
    planesToRgba(job, tile, rgba.data());
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 40; ++x) {
            const Pixel p = tile_pixels::pixelAt(tile, x, y);
            const int colour[3] = {p.r, p.g, p.b};
            for (int c = 0; c < 3; ++c) {
                const double exact = (colour[c] * p.a + under[c] * (255 - p.a)) / 255.0;
                ASSERT_EQ(rgb.pointers[y][3 * x + c], colour[c]);
                ASSERT_EQ(rgba.pointers[y][4 * x + c], colour[c]);
                // Half a step is the largest error that rounding to nearest allows.
                ASSERT_LE(std::fabs(overBackground.pointers[y][3 * x + c] - exact), 0.5 + 1e-9);
                // Both blending conversions must agree to the byte, not merely within the
                // tolerance.
                ASSERT_EQ(opaque.pointers[y][4 * x + c], overBackground.pointers[y][3 * x + c]);
            }
            ASSERT_EQ(rgba.pointers[y][4 * x + 3], p.a);
            ASSERT_EQ(opaque.pointers[y][4 * x + 3], 255);
        }
        // Byte 120 is the first after 40 RGB pixels in a row of 160 bytes; a last run written at
        // full length would overwrite it.
        ASSERT_EQ(rgb.pointers[y][3 * 40], 0xEE) << "RGB rows are not padded";
    }
}

TEST(DataTypeRange, RangesByType)
{
    struct Case {
        GDALDataType type;
        DataRange expected;
    };
    // The largest finite float. GDT_Float64 is expected to get this range too, not that of a
    // double.
    const double floatLimit = 3.4028234663852886e+38;
    const Case cases[] = {
        {GDT_Byte, {0, 255}},
        {GDT_UInt16, {0, 65535}},
        {GDT_Int16, {-32768, 32767}},
        {GDT_UInt32, {0, 4294967295.0}},
        {GDT_Int32, {-2147483648.0, 2147483647.0}},
        {GDT_Float32, {-floatLimit, floatLimit}},
        {GDT_Float64, {-floatLimit, floatLimit}},
        {GDT_CFloat32, {-7, 7}},  // unchanged
    };
    for (const Case& c : cases) {
        // A range that no handled type yields, so an unhandled type is seen to leave it as it was.
        DataRange range{-7, 7};
        dataTypeRange(c.type, &range);
        EXPECT_EQ(range, c.expected) << GDALGetDataTypeName(c.type);
    }
}

}  // namespace
