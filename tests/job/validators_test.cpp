/*
 * Probes the option validators on both sides of their limits, so that a shifted bound or a wrong
 * comparison shows up. The checks are plain calls without shared state; ranges with the same shape
 * are driven from tables.
 */
#include <gtest/gtest.h>

#include "job/validators.h"

namespace {

TEST(Validators, TileAddresses)
{
    EXPECT_TRUE(isValidTileAddress(0, 0, 0));
    EXPECT_TRUE(isValidTileAddress(3, 7, 7));
    // Columns and rows run from 0 to 2^zoom - 1: at zoom 3 that is 0 to 7, so 8 is refused. Zoom
    // 27 is the highest accepted.
    EXPECT_TRUE(isValidTileAddress(27, (1 << 27) - 1, 0));
    EXPECT_FALSE(isValidTileAddress(3, 8, 0));
    EXPECT_FALSE(isValidTileAddress(28, 0, 0));
    EXPECT_FALSE(isValidTileAddress(2, -1, 0));
}

TEST(Validators, ZoomRanges)
{
    using Z = ZoomValue;
    struct Case {
        ZoomRange range;
        bool valid;
    };
    // Absolute ends must lie within 0 to 27 and must not be reversed. A relative end is an offset,
    // so it may be negative, and 5 with -1 passes although -1 is the smaller number.
    const Case cases[] = {
        {{{Z::Relative, -3}, {Z::Relative, 2}}, true},
        {{{Z::Absolute, 5}, {Z::Relative, -1}}, true},
        {{{Z::Absolute, 0}, {Z::Absolute, 27}}, true},
        {{{Z::Absolute, 10}, {Z::Absolute, 9}}, false},
        {{{Z::Absolute, 3}, {Z::Absolute, 28}}, false},
        {{{Z::Absolute, -1}, {Z::Absolute, 3}}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isValidZoomRange(c.range), c.valid) << c.range.min.value << " " << c.range.max.value;
    }
}

TEST(Validators, NumericRanges)
{
    struct Case {
        const char* name;
        bool (*valid)(int);
        int lowest, highest;
    };
    const Case cases[] = {
        {"jpeg", isValidJpegQuality, 10, 95},   {"quant quality", isValidQuantQuality, 1, 100},
        {"quant speed", isValidQuantSpeed, 1, 10}, {"webp", isValidWebpQuality, 0, 100},
        {"webp method", isValidWebpMethod, 0, 6},  {"gcp kind", isValidGcpTransformKind, 0, 3},
    };
    // Both ends are inclusive: for jpeg, 10 and 95 pass while 9 and 96 fail.
    for (const Case& c : cases) {
        EXPECT_TRUE(c.valid(c.lowest)) << c.name;
        EXPECT_TRUE(c.valid(c.highest)) << c.name;
        EXPECT_FALSE(c.valid(c.lowest - 1)) << c.name;
        EXPECT_FALSE(c.valid(c.highest + 1)) << c.name;
    }
}

TEST(Validators, PowersOfTwoAndSizes)
{
    EXPECT_TRUE(isValidGroupBase(32));
    EXPECT_TRUE(isValidGroupBase(256));
    EXPECT_FALSE(isValidGroupBase(96));
    // 512 is a power of two, unlike 96, so its refusal shows the upper limit.
    EXPECT_FALSE(isValidGroupBase(512));
    EXPECT_TRUE(isValidGroupIncrement(4));
    EXPECT_FALSE(isValidGroupIncrement(2));
    EXPECT_TRUE(isValidTileSize(16, 4096));
    EXPECT_FALSE(isValidTileSize(255, 256));
    // 14 is even, unlike 255, yet still refused, while 16 above is accepted.
    EXPECT_FALSE(isValidTileSize(14, 256));
    EXPECT_TRUE(isValidVectorTileExtent(4096));
    EXPECT_FALSE(isValidVectorTileExtent(511));
}

TEST(Validators, ColoursAndDataRanges)
{
    EXPECT_TRUE(isValidRgbColor(0, 128, 255));
    EXPECT_FALSE(isValidRgbColor(-1, 0, 0));
    EXPECT_FALSE(isValidRgbColor(0, 256, 0));
    EXPECT_TRUE(isValidDataRange(0, 255, GDT_Byte));
    EXPECT_FALSE(isValidDataRange(0, 256, GDT_Byte));
    EXPECT_FALSE(isValidDataRange(10, 5, GDT_UInt16));
    // The limits follow the pixel type: 256 is too much for a byte, and Int16 takes its full
    // signed range.
    EXPECT_TRUE(isValidDataRange(-32768, 32767, GDT_Int16));
    EXPECT_TRUE(isValidDataRange(-1e30, 1e30, GDT_Float32));
}

}  // namespace
