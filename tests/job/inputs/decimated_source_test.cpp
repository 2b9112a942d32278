#include <gtest/gtest.h>

#include <limits>

#include "job/inputs/decimated_source.h"

namespace {

TEST(DecimatedSource, FactorLeavesFourToEightSourcePixelsPerBasePixel)
{
    struct Case {
        double ratio;
        int width;
        double factor;
    };
    const Case cases[] = {
        {0.5, 1000, 1},          // finer tiles than the source: read as it is
        {8, 1000, 1},            // a few source pixels per tile pixel: read as it is
        {8.5, 1000, 2},          // 4.25 left
        {976.5625, 1000000, 128},  // a 10^6 pixel world at zoom 2: 7.6 left
        {1000, 100, 64},         // never below one pixel of the view
        {std::numeric_limits<double>::infinity(), 1000, 1},  // not finite: read as it is
    };
    for (const Case& c : cases) EXPECT_EQ(decimationFactor(c.ratio, c.width, c.width), c.factor) << c.ratio;
}

}  // namespace
