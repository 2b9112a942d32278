/*
 * Exercises how a TilingJob derives its coordinate system, bounds, resolution and tile size from
 * the profile, the preset and the explicit tiling options. The tests that choose a preset set
 * kProfileCustom first, then the preset, then its zoom group. Status calls answer 0 or -1 and fill
 * an out pointer, while others return the value itself. The later steps of a test build on the
 * settings the same job already holds, so their order matters.
 */
#include <gtest/gtest.h>

#include "job/tiling_job.h"

namespace {

TEST(TilingScheme, ProfilesGiveTheirCoordinateSystems)
{
    struct Case {
        int profile;
        const char* code;  // null: none
        bool hasWkt;
    };
    const Case cases[] = {
        {kProfileMercator, "EPSG:900913", true},
        {kProfileGeodetic, "EPSG:4326", true},
        {kProfileCustom, "EPSG:4326", true},  // custom without a preset behaves as row 1
        {kProfileRaster, nullptr, false},
    };
    for (const Case& c : cases) {
        TilingJob job;
        job.setProfile(c.profile);
        std::string code;
        EXPECT_EQ(job.tilingSrsCode(&code), c.code ? 0 : -1) << c.profile;
        if (c.code) {
            EXPECT_EQ(code, c.code);
        }
        // A null out pointer asks for the status alone.
        EXPECT_EQ(job.tilingSrsWkt(nullptr), c.hasWkt ? 0 : -1) << c.profile;
    }
}

TEST(TilingScheme, CustomWithoutPresetIsTheGeodeticRow)
{
    TilingJob job;
    job.setProfile(kProfileCustom);
    EXPECT_EQ(job.preset(), 1);
    Bounds bounds;
    ASSERT_EQ(job.tilingBounds(&bounds), 0);
    EXPECT_EQ(bounds.minX, -180);
    EXPECT_EQ(bounds.maxY, 90);
    // 0.703125 is 180 / 256: at zoom 0 one tile of 256 pixels covers the 180 degrees of latitude,
    // and two side by side cover the 360 degrees of longitude.
    EXPECT_DOUBLE_EQ(job.tilingResolution().resolution, 0.703125);
    EXPECT_EQ(job.tilingResolution().zoom, 0);
}

TEST(TilingScheme, PresetSelectionAndZoomGroups)
{
    TilingJob job;
    job.setProfile(kProfileCustom);
    ASSERT_EQ(job.setPreset(2), 0);  // uk_osgb, five zoom groups
    EXPECT_EQ(job.presetVariant(), 0);
    // Five groups have the indexes 0 to 4, so 5 is the first one refused.
    EXPECT_EQ(job.setPresetVariant(5), -1);
    ASSERT_EQ(job.setPresetVariant(4), 0);
    const TileMatrix* matrix = nullptr;
    EXPECT_EQ(job.presetMatrixSet(&matrix), 4);
    EXPECT_EQ(matrix->minZoom, 9);
    EXPECT_EQ(job.tileSize(), (TileSize{250, 250}));
    EXPECT_DOUBLE_EQ(job.tilingResolution().resolution, 2.0);
    std::string code;
    job.tilingSrsCode(&code);
    EXPECT_EQ(code, "EPSG:27700");

    // Leaving the row also drops group 4 chosen above, so the variant goes back to -1.
    ASSERT_EQ(job.setPreset(kCustomPresetId), 0);
    EXPECT_EQ(job.presetVariant(), -1);
    EXPECT_EQ(job.presetRecord(), nullptr);
    EXPECT_EQ(job.setPresetVariant(0), -1);  // no row selected
    EXPECT_EQ(job.tilingSrsCode(nullptr), -1);
    EXPECT_EQ(job.setPreset(-1), -1);
}

TEST(TilingScheme, CustomGridFromTheTilingOptions)
{
    TilingJob job;
    job.setProfile(kProfileCustom);
    job.setPreset(kCustomPresetId);
    EXPECT_EQ(job.tilingBounds(nullptr), -1);  // depends on the inputs until prepared
    ASSERT_EQ(job.setTilingBounds({0, 0, 1000, 500}), 0);
    Bounds bounds;
    ASSERT_EQ(job.tilingBounds(&bounds), 0);
    EXPECT_EQ(bounds.maxX, 1000);
    // Bounds alone do not fix the resolution; it still comes from the inputs until one is given
    // below.
    EXPECT_EQ(job.tilingResolution().kind, kResolutionFromInput);
    job.setTilingResolution({kResolutionGiven, 4.0, 2});
    EXPECT_DOUBLE_EQ(job.tilingResolution().resolution, 4.0);
    job.setTilingSrs("WKT", "EPSG:3035");
    std::string code;
    ASSERT_EQ(job.tilingSrsCode(&code), 0);
    EXPECT_EQ(code, "EPSG:3035");
}

TEST(TilingScheme, TileSizesByProfileAndScale)
{
    TilingJob job;
    EXPECT_EQ(job.tileSize(), (TileSize{256, 256}));
    job.setScale(2);
    // The default 256 times the scale of 2.
    EXPECT_EQ(job.tileSize(), (TileSize{512, 512}));
    job.setProfile(kProfileRaster);
    EXPECT_EQ(job.tileSize(), (TileSize{512, 512}));  // fixed, not scaled
    job.setProfile(kProfileGeodetic);
    job.setGarmin(1);
    EXPECT_EQ(job.tileSize(), (TileSize{1024, 1024}));
    job.setTileSize(128, 64);
    // An explicit size takes the place of the Garmin one but is still scaled: 128 x 64 at scale 2
    // gives 256 x 128.
    EXPECT_EQ(job.tileSize(), (TileSize{256, 128}));
}

TEST(TilingScheme, BaiduRowIsCentred)
{
    TilingJob job;
    EXPECT_EQ(job.tilingCentered(), 0);
    job.setProfile(kProfileCustom);
    job.setPreset(5);
    EXPECT_EQ(job.tilingCentered(), 1);
    // An explicit 0 wins over the value of the preset row.
    job.setTilingCentered(0);
    EXPECT_EQ(job.tilingCentered(), 0);
}

TEST(TilingScheme, FindPresetByNameOrCode)
{
    TilingJob job;
    // The result is the id that setPreset takes, 5 being the row of the centring test above.
    EXPECT_EQ(job.findPreset("EPSG:4326"), 1);
    EXPECT_EQ(job.findPreset("baidu"), 5);
    EXPECT_EQ(job.findPreset("nowhere"), -1);
}

}  // namespace
