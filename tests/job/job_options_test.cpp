/*
 * Checks how a tiling job stores its options and works out the ones nobody set. Setters return 0
 * or, for a value out of range, -1 and leave the earlier state alone. Many options have two
 * getters: the plain one falls back to a default, while the explicit one reports whether the user
 * gave a value. Some defaults depend on other options, on the machine or on the environment, so
 * the tests change those and read the result again.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "job/tiling_job.h"
#include "render/platform/platform.h"
#include "testkit/fixtures.h"

namespace {

TEST(JobOptionTable, WordsAreUnique)
{
    std::set<std::string> words;
    for (const JobOptionInfo& info : jobOptionTable()) {
        // Plain and negated words go into one set, so a clash between the word of one option and
        // the negated word of another is found too.
        for (const char* word : {info.word, info.negatedWord}) {
            // Either word may be null, and a null is skipped rather than inserted.
            if (word) {
                EXPECT_TRUE(words.insert(word).second) << word;
            }
        }
    }
}

// Integer options: default when unset, a refused value keeps the earlier one.
TEST(JobOptions, IntegerOptionsKeepValueOnRefusal)
{
    struct Case {
        JobOption id;
        int defaultValue;
        int accepted;
        int refused;
    };
    const Case cases[] = {
        {JobOption::JpegQuality, 85, 90, 96},
        {JobOption::QuantQuality, 100, 50, 0},
        {JobOption::QuantSpeed, 10, 3, 11},
        {JobOption::WebpQuality, 75, 0, 101},
        {JobOption::WebpAlphaQuality, 100, 40, -1},
        {JobOption::WebpMethod, 1, 6, 7},
        {JobOption::WatermarkOpacity, 100, 1, 101},
        {JobOption::GroupBase, 64, 128, 100},
        {JobOption::GroupIncrement, 32, 8, 3},
        {JobOption::ThreadCount, 0, 2, 0},
        {JobOption::EcwMaxMemoryPercent, 80, 50, 0},
    };
    for (const Case& c : cases) {
        // A new job for each row, so that the option really is unset when its default is read.
        TilingJob job;
        // A value no row uses, which shows that a failed query leaves the output untouched.
        int value = -7;
        EXPECT_EQ(job.explicitIntOption(c.id, &value), -1);
        EXPECT_EQ(value, -7);
        // The thread count gives its raw default 0 here, and 0 is also refused as a setting, so it
        // can only mean unset.
        EXPECT_EQ(job.intOption(c.id), c.defaultValue);
        EXPECT_EQ(job.setIntOption(c.id, c.refused), -1);
        // The refused value must not mark the option as set. A null pointer asks just for the
        // marker.
        EXPECT_EQ(job.explicitIntOption(c.id, nullptr), -1);
        EXPECT_EQ(job.setIntOption(c.id, c.accepted), 0);
        // Refused again, now after a valid value: the JPEG quality must still be 90 after 96 was
        // turned down.
        EXPECT_EQ(job.setIntOption(c.id, c.refused), -1);
        EXPECT_EQ(job.explicitIntOption(c.id, &value), 0);
        EXPECT_EQ(value, c.accepted);
    }
}

TEST(JobOptions, UnsetKeepsTheValueButNotTheMarker)
{
    TilingJob job;
    job.setDescription("old map");
    const int64_t before = job.changeCountSum();
    job.unsetDescription();
    // Unsetting counts as a change, so the sum has to grow and does not return to its earlier
    // value.
    EXPECT_GT(job.changeCountSum(), before);
    EXPECT_EQ(job.description(nullptr), -1);
    EXPECT_EQ(job.setWatermarkOpacity(0), -1);
    EXPECT_EQ(job.watermarkOpacity(), 100);
    EXPECT_EQ(job.explicitWatermarkOpacity(nullptr), -1);
}

TEST(JobOptions, PackageDefaultsFollowStoreAndProfile)
{
    struct Case {
        const char* output;
        int profile;
        bool graphical;
        int store, mbtilesCompatible, sparse;
    };
    // A geodetic profile rules out MBTiles in spite of the file name, and the store becomes a
    // folder or, with the graphical front end, a GeoPackage. The extension is matched by case, so
    // a.MBTILES is a folder. Folders alone default to sparse, and only a Mercator GeoPackage is
    // MBTiles compatible.
    const Case cases[] = {
        {"tiles.mbtiles", kProfileMercator, false, kStoreMbtiles, 0, 0},
        {"tiles.mbtiles", kProfileGeodetic, false, kStoreFolder, 0, 1},
        {"tiles.mbtiles", kProfileGeodetic, true, kStoreGeopackage, 0, 0},
        {"map.gpkg", kProfileMercator, false, kStoreGeopackage, 1, 0},
        {"map.gpkg", kProfileRaster, false, kStoreGeopackage, 0, 0},
        {"map.sqlite", kProfileMercator, false, kStoreSqlite, 0, 0},
        {"out", kProfileMercator, false, kStoreFolder, 0, 1},
        {"out", kProfileMercator, true, kStoreGeopackage, 1, 0},
        {"a.MBTILES", kProfileMercator, false, kStoreFolder, 0, 1},
        {nullptr, kProfileMercator, true, kStoreGeopackage, 1, 0},
    };
    for (const Case& c : cases) {
        // This switch belongs to the process, not to the job, so it is set before the job is made.
        setGraphicalFrontEnd(c.graphical);
        TilingJob job;
        if (c.output) job.setOutputPath(c.output);
        job.setProfile(c.profile);
        EXPECT_EQ(job.storeKind(), c.store) << (c.output ? c.output : "-");
        EXPECT_EQ(job.mbtilesCompatible(), c.mbtilesCompatible) << (c.output ? c.output : "-");
        EXPECT_EQ(job.sparse(), c.sparse) << (c.output ? c.output : "-");
    }
    // Put back for the tests that follow. The loop uses EXPECT throughout, so a failed check does
    // not skip this line.
    setGraphicalFrontEnd(false);
}

TEST(JobOptions, TileFormatDefaultsByProfile)
{
    TilingJob job;
    EXPECT_EQ(job.tileFormat(), (TileFormatSelection{1, kFormatPng8, kFormatPng8a}));
    // No format was ever chosen, so the selection is worked out again from the profile at each
    // query.
    job.setProfile(kProfileGeodetic);
    EXPECT_EQ(job.tileFormat(), (TileFormatSelection{3, kFormatJpeg, kFormatPng8a}));
    job.setGarmin(1);
    EXPECT_EQ(job.tileFormat(), (TileFormatSelection{0, kFormatJpeg, kFormatJpeg}));
    job.setProfile(kProfileMercator);
    EXPECT_EQ(job.garmin(), 0);  // garmin only counts with the geodetic profile
}

TEST(JobOptions, ThreadCountIsCappedByProcessors)
{
    TilingJob job;
    EXPECT_EQ(job.threadCount(), availableThreadCount());
    job.setThreadCount(64);
    // With 8 processors a request for 64 gives 8; with more than 64 it stays at 64.
    EXPECT_EQ(job.threadCount(), std::min(64, availableThreadCount()));
    job.setThreadCount(1);
    EXPECT_EQ(job.threadCount(), 1);
}

TEST(JobOptions, EcwMemoryShareFromEnvironment)
{
    TilingJob job;
    {
        // A share of only 5 is ignored and the default of 80 percent holds.
        fixtures::ScopedEnv env("ECW_CACHE_MAXMEM", "5");
        EXPECT_EQ(job.ecwMaxMemoryPercent(), 80);
    }
    {
        // The variable holds an amount of memory, not a percentage: a quarter of the physical
        // memory must read back as 25.
        const std::string quarter = std::to_string(physicalMemorySize() / 4);
        fixtures::ScopedEnv env("ECW_CACHE_MAXMEM", quarter.c_str());
        EXPECT_EQ(job.ecwMaxMemoryPercent(), 25);
    }
}

TEST(JobOptions, ColourCorrectionRangesAndCount)
{
    TilingJob job;
    EXPECT_EQ(job.colorGamma(), (ColorGamma{1, 1, 1}));
    EXPECT_EQ(job.setColorGamma({0.001, 1, 1}), -1);
    EXPECT_EQ(job.setColorGamma({0.5, 1, 2}), 0);
    EXPECT_EQ(job.setColorGamma({0.6, 1, 2}), 0);
    EXPECT_EQ(job.colorOptionCount(), 1);  // each option counts once
    EXPECT_EQ(job.setColorContrast({101, 0.5}), -1);
    // Zero is accepted but not stored as such; the getter returns a small positive bias.
    EXPECT_EQ(job.setColorContrast({5, 0}), 0);
    EXPECT_GT(job.colorContrast().bias, 0.0);  // a zero bias would divide by zero
    EXPECT_EQ(job.setColorSaturation(-0.5), -1);
    // Gamma and contrast are set by now, yet they do not switch the colour VRT on by themselves.
    EXPECT_FALSE(job.usesColorVrt());
    job.setColorVrt(1);
    EXPECT_TRUE(job.usesColorVrt());
    // Gamma and contrast make two. The refused saturation and the VRT switch are not counted.
    EXPECT_EQ(job.colorOptionCount(), 2);
}

TEST(JobOptions, SchemeSettersRefuseBadValues)
{
    TilingJob job;
    EXPECT_EQ(job.setTileSize(255, 256), -1);
    // The minimum x of 10 lies beyond the maximum of 5.
    EXPECT_EQ(job.setTilingBounds({10, 0, 5, 1}), -1);
    EXPECT_EQ(job.setTilingResolution({kResolutionGiven, 10.0, 28}), -1);
    EXPECT_EQ(job.setTilingResolution({kResolutionGiven, 0.0, 3}), -1);
    // A resolution of 0 is refused when it is given directly, but accepted when it is to come from
    // the output.
    EXPECT_EQ(job.setTilingResolution({kResolutionFromOutput, 0.0, 0}), 0);
    EXPECT_EQ(job.setCutlineBlending(0.0), -1);
    EXPECT_EQ(job.setClusterJob({28, 0, 0}), -1);
    EXPECT_EQ(job.setClusterJob({3, -1, 0}), -1);
    EXPECT_EQ(job.setScale(2.0), 0);
    // The scale multiplies the default tile side, 256 * 2 = 512, which also shows that the refused
    // size of 255 left no trace.
    EXPECT_EQ(job.tileSize(), (TileSize{512, 512}));
    EXPECT_EQ(job.setScale(17.0), -1);  // 256 * 17 is beyond the largest tile
    EXPECT_EQ(job.setBackgroundColor({0, 0, 256}), -1);
    EXPECT_EQ(job.backgroundColor(), (RgbColor{255, 255, 255}));
}

TEST(JobOptions, ClearKeepsApplicationLevelOptions)
{
    TilingJob job;
    job.setWorkDirectory("/tmp/work/");
    job.setThreadCount(2);
    job.setWatermarkOpacity(40);
    job.setResampling(2);
    job.setName("name");
    job.setOutputPath("out");
    job.setProfile(kProfileGeodetic);
    // Clearing drops what describes one tileset, such as name, output and profile, and keeps the
    // work directory, thread count, opacity and resampling.
    job.clear();
    std::string text;
    EXPECT_EQ(job.explicitWorkDirectory(&text), 0);
    // The trailing slash is removed when the directory is stored.
    EXPECT_EQ(text, "/tmp/work");
    EXPECT_EQ(job.explicitThreadCount(nullptr), 0);
    EXPECT_EQ(job.watermarkOpacity(), 40);
    EXPECT_EQ(job.resampling(nullptr), 0);
    EXPECT_EQ(job.explicitName(nullptr), -1);
    EXPECT_EQ(job.outputPath(nullptr), -1);
    EXPECT_EQ(job.explicitProfile(nullptr), -1);
}

TEST(JobOptions, AttributionAndName)
{
    TilingJob job;
    EXPECT_EQ(job.attribution(true), defaultAttribution(false));
    job.setAttribution("A");
    EXPECT_EQ(job.attribution(false), "A");
    // The argument asks for the default text to be appended; without a text of the user's own it
    // stands alone, with no comma.
    EXPECT_EQ(job.attribution(true), "A, " + defaultAttribution(false));
    EXPECT_NE(defaultAttribution(true).find("Rendered with Velmora Engine <"), std::string::npos);

    // Neither a name nor an output path is set, so there is nothing to derive a name from.
    EXPECT_EQ(job.tilesetName(nullptr), -1);
    std::string name;
    job.setOutputPath("/data/out/world.mbtiles");
    ASSERT_EQ(job.tilesetName(&name), 0);
    // Derived from the output path by dropping the folders and the extension; an explicit name
    // takes precedence below.
    EXPECT_EQ(name, "world");
    job.setName("My map");
    ASSERT_EQ(job.tilesetName(&name), 0);
    EXPECT_EQ(name, "My map");
}

}  // namespace
