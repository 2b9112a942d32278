#include <gtest/gtest.h>

#include <gdal.h>

#include <string>

#include "render/loop/render_memory.h"
#include "testkit/fixtures.h"

namespace {

constexpr int64_t kMiB = 1024 * 1024;

// GDAL reads GDAL_CACHEMAX once; the tests set the bound it would have read.
struct CacheCase {
    const char* name;
    const char* configured;  // GDAL_CACHEMAX, null when not set
    int64_t cacheBefore;
    int64_t cacheDuringRun;
};

class RenderMemory : public testing::TestWithParam<CacheCase> {};

TEST_P(RenderMemory, BoundsTheBlockCacheWhileTheRunLastsAndRestoresIt)
{
    const CacheCase& c = GetParam();
    const fixtures::ScopedEnv configured("GDAL_CACHEMAX", c.configured);
    const int64_t original = GDALGetCacheMax64();
    GDALSetCacheMax64(c.cacheBefore);
    {
        const RenderMemoryScope scope;
        EXPECT_EQ(GDALGetCacheMax64(), c.cacheDuringRun);
    }
    EXPECT_EQ(GDALGetCacheMax64(), c.cacheBefore);
    GDALSetCacheMax64(original);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderMemory,
    testing::Values(
        // GDAL's default share of a large memory is replaced by the fixed bound,
        // and so is a small one.
        CacheCase{"LargeDefault", nullptr, 2048 * kMiB, 256 * kMiB},
        CacheCase{"SmallDefault", nullptr, 64 * kMiB, 256 * kMiB},
        // A user's larger GDAL_CACHEMAX is kept, a smaller one raised.
        CacheCase{"LargerConfigured", "1024", 1024 * kMiB, 1024 * kMiB},
        CacheCase{"SmallerConfigured", "64", 64 * kMiB, 256 * kMiB}),
    [](const testing::TestParamInfo<CacheCase>& info) { return std::string(info.param.name); });

}  // namespace
