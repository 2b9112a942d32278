/*
 * Runs tiling jobs over raster inputs and checks which side files they plan, what lands on disk
 * and what the metadata says. Each test configures a job, adds inputs and calls prepare before it
 * asks for the plan, gathers facts or writes, since zooms and bounds come from the prepared job.
 * Written files are read back and parsed, so the plan, the gathered facts and the output are
 * checked against each other.
 */
#include <gtest/gtest.h>

#include <cpl_json.h>
#include <cpl_minixml.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "render/describe/side_files.h"
#include "render/describe/tileset_facts.h"
#include "render/store/store_writer.h"
#include "testkit/prepared_job.h"
#include "velmora_config.h"

namespace {

using render_testing::filesUnder;
using render_testing::JobOnRasters;
using render_testing::readText;

// Bounds are listed as west, south, east, north in degrees.
const std::vector<double> kSideWorld{-180, -90, 180, 90};
const std::vector<double> kSideSwitzerland{5.96, 45.82, 10.49, 47.81};
const std::vector<double> kSideNoGeoreference{};

// Writes the side files of the prepared job; false when any step failed.
bool writeAll(JobOnRasters& setup)
{
    // Both failure forms become one bool: a null writer means creation failed, and writeSideFiles
    // reports success as 0. Either way the reason is left in setup.error for the caller's message.
    auto writer = StoreWriter::create(setup.job, nullptr, &setup.error);
    if (!writer) return false;
    return writeSideFiles(setup.job, *writer, "-f png", &setup.error) == 0;
}

CPLJSONObject metadataOf(const JobOnRasters& setup)
{
    CPLJSONDocument document;
    // EXPECT rather than ASSERT, because ASSERT only compiles in functions returning void. A
    // failed load is recorded and the caller goes on.
    EXPECT_TRUE(document.Load(setup.outputFile("metadata.json")));
    return document.GetRoot();
}

// Keeps the plan's order, so comparing the result checks the sequence as well as the names.
std::vector<std::string> sideNamesOf(const std::vector<SideFile>& files)
{
    std::vector<std::string> names;
    for (const SideFile& file : files) names.push_back(file.name);
    return names;
}

// One row of the table below. The planned names are given in plan order, not alphabetically.
struct FilesCase {
    const char* label;
    std::function<void(TilingJob&)> configure;
    std::vector<double> bounds;
    std::vector<std::string> planned;
    const char* tileMapProfile;  // nullptr: no tilemapresource.xml
};

TEST(SideFiles, EachProfileAndNamingGetsItsFiles)
{
    const FilesCase cases[] = {
        {"mercator zxy", [](TilingJob&) {}, render_testing::kMercatorWorld,
         {"googlemaps.html", "index.html", "leaflet.html", "openlayers.html", "metadata.json"}, nullptr},
        {"mercator tms", [](TilingJob& job) { job.setTileNaming(kTileNamingTms); }, render_testing::kMercatorWorld,
         {"googlemaps.html", "leaflet.html", "openlayers.html", "tilemapresource.xml", "metadata.json"},
         "global-mercator"},
        {"mercator quadkey", [](TilingJob& job) { job.setTileNaming(kTileNamingQuadKey); },
         render_testing::kMercatorWorld, {"googlemaps.html", "leaflet.html", "openlayers.html", "metadata.json"},
         nullptr},
        {"geodetic", [](TilingJob& job) { job.setProfile(kProfileGeodetic); }, kSideWorld, {}, nullptr},
        {"ch_lv95 preset",
         [](TilingJob& job) {
             job.setProfile(kProfileCustom);
             // The preset adds metadata-z0-z27.json beside metadata.json; the custom row below,
             // which has no preset, plans no such twin.
             job.setPreset(job.findPreset("ch_lv95"));
         },
         kSideSwitzerland, {"openlayers.html", "leaflet.html", "metadata.json", "metadata-z0-z27.json"}, nullptr},
        {"custom geodetic tms",
         [](TilingJob& job) {
             // A custom profile over the whole world still gets its files and reports "geodetic"
             // in the tile map, while the geodetic profile above plans nothing.
             job.setProfile(kProfileCustom);
             job.setTileNaming(kTileNamingTms);
         },
         kSideWorld, {"openlayers.html", "leaflet.html", "tilemapresource.xml", "metadata.json"}, "geodetic"},
        {"raster tms",
         [](TilingJob& job) {
             job.setProfile(kProfileRaster);
             job.setTileNaming(kTileNamingTms);
         },
         kSideNoGeoreference, {"openlayers.html", "leaflet.html", "tilemapresource.xml", "metadata.json"}, "local"},
        {"hybrid with extensions, tms",
         [](TilingJob& job) {
             job.setTileNaming(kTileNamingTms);
             // TMS naming brings tilemapresource.xml in the other rows, but with this format only
             // metadata.json remains.
             job.setTileFormat({TileFormatSelection::HybridWithExtensions, kFormatJpeg, kFormatPng8a});
         },
         render_testing::kMercatorWorld, {"metadata.json"}, nullptr},
    };
    for (const FilesCase& c : cases) {
        SCOPED_TRACE(c.label);
        JobOnRasters setup;
        c.configure(setup.job);
        setup.add(c.bounds);
        // A failed ASSERT leaves the whole test, so the rows after it do not run; a failed EXPECT
        // lets the loop continue.
        ASSERT_TRUE(setup.prepare());
        EXPECT_EQ(sideNamesOf(plannedSideFiles(setup.job)), c.planned);
        ASSERT_TRUE(writeAll(setup)) << errorMessage(&setup.error);
        // The disk listing is compared with a sorted copy, as the plan has its own order: the
        // mercator tms row plans metadata.json last, yet it sorts third. Full equality also
        // catches files nobody planned, and for the geodetic row demands an empty folder.
        std::vector<std::string> written = c.planned;
        std::sort(written.begin(), written.end());
        EXPECT_EQ(filesUnder(setup.output), written);
        if (c.tileMapProfile) {
            CPLXMLTreeCloser tree(CPLParseXMLString(readText(setup.outputFile("tilemapresource.xml")).c_str()));
            ASSERT_NE(tree.get(), nullptr);
            // The leading "=" makes the path start at the root element itself instead of its
            // children. A missing profile yields the empty default and so fails the comparison.
            EXPECT_STREQ(CPLGetXMLValue(tree.get(), "=TileMap.TileSets.profile", ""), c.tileMapProfile);
        }
    }
}

TEST(SideFiles, PresetTwinRepeatsTheMetadataOfTheZoomGroup)
{
    JobOnRasters setup;
    setup.job.setProfile(kProfileCustom);
    setup.job.setPreset(setup.job.findPreset("ch_lv95"));
    setup.add(kSideSwitzerland);
    ASSERT_TRUE(setup.prepare());
    ASSERT_TRUE(writeAll(setup)) << errorMessage(&setup.error);
    // The twin must match character for character, so the member checks below hold for both files.
    EXPECT_EQ(readText(setup.outputFile("metadata-z0-z27.json")), readText(setup.outputFile("metadata.json")));
    const CPLJSONObject root = metadataOf(setup);
    EXPECT_EQ(root.GetString("profile"), "custom");
    EXPECT_EQ(root.GetString("crs"), "EPSG:2056");
    // rfind with start position 0 can only match at the beginning, so this tests a prefix without
    // scanning the string.
    EXPECT_EQ(root.GetString("proj4").rfind("+proj=somerc", 0), 0u) << root.GetString("proj4");
    // The bounds are in degrees and close to the input's, while the extent below is in the units
    // of the preset's own system.
    const CPLJSONArray bounds = root.GetArray("bounds");
    ASSERT_EQ(bounds.Size(), 4);
    EXPECT_NEAR(bounds[0].ToDouble(), 5.96, 0.01);
    EXPECT_NEAR(bounds[3].ToDouble(), 47.81, 0.01);
    const CPLJSONArray extent = root.GetArray("extent");
    ASSERT_EQ(extent.Size(), 4);
    EXPECT_GT(extent[0].ToDouble(), 2400000.0);  // LV95 metres
    EXPECT_GE(root.GetArray("tile_matrix").Size(), 1);
}

// One tile format with the metadata expected from it. A background may be set even where no colour
// should appear.
struct SideFormatCase {
    TileFormatSelection format;
    bool setBackground;
    const char* type;
    const char* formatName;
    const char* color;  // nullptr: no colour member
};

TEST(SideFiles, TileFormatDecidesTypeFormatAndColour)
{
    using F = TileFormatSelection;
    // The selection holds the mode, then the opaque and the transparent format. Opaque rows are
    // named after the first format, transparent rows after the second, and both hybrid modes are
    // called "hybrid". The transparent PNG row sets a background to show that overlays omit it.
    const SideFormatCase cases[] = {
        {{F::Opaque, kFormatJpeg, kFormatPng8a}, false, "baselayer", "jpg", "#FFFFFF"},
        {{F::Opaque, kFormatWebp24, kFormatPng8a}, true, "baselayer", "webp", "#102030"},
        {{F::Opaque, kFormatPng8q, kFormatPng8a}, false, "baselayer", "png", "#FFFFFF"},
        {{F::Transparent, kFormatJpeg, kFormatPng32}, true, "overlay", "png", nullptr},
        {{F::Transparent, kFormatJpeg, kFormatWebp32}, false, "overlay", "webp", nullptr},
        {{F::Hybrid, kFormatJpeg, kFormatPng8a}, false, "overlay", "hybrid", nullptr},
        {{F::HybridWithExtensions, kFormatJpeg, kFormatPng8a}, false, "overlay", "hybrid", nullptr},
    };
    for (const SideFormatCase& c : cases) {
        SCOPED_TRACE(c.formatName);
        JobOnRasters setup;
        setup.job.setTileFormat(c.format);
        // 16, 32 and 48 are 0x10, 0x20 and 0x30, hence "#102030"; opaque rows without a background
        // expect white.
        if (c.setBackground) setup.job.setBackgroundColor({16, 32, 48});
        setup.add();
        ASSERT_TRUE(setup.prepare());
        ASSERT_TRUE(writeAll(setup)) << errorMessage(&setup.error);
        const CPLJSONObject root = metadataOf(setup);
        EXPECT_EQ(root.GetString("type"), c.type);
        EXPECT_EQ(root.GetString("format"), c.formatName);
        // "(none)" stands for an absent member on both sides, so a colour that should not be there
        // fails the comparison.
        EXPECT_EQ(root.GetString("color", "(none)"), c.color ? c.color : "(none)");
    }
}

TEST(SideFiles, FactsOfTheJob)
{
    JobOnRasters setup;
    // Quotes, a backslash, a newline and markup must survive the trip through JSON unchanged,
    // which the end of this test checks.
    setup.job.setName("the \"best\" map \\ ever\n");
    setup.job.setDescription("<b>bold</b> & \"more\"");
    // The two inputs differ on every side, so their union, 0, -10, 30, 10, takes its west and
    // north edges from the first and its south and east edges from the second.
    setup.add({0, 0, 10, 10}, 64);
    setup.add({20, -10, 30, 5}, 64);
    ASSERT_TRUE(setup.prepare());
    const TilesetFacts facts = gatherTilesetFacts(setup.job, "-f png");
    EXPECT_EQ(facts.formatArguments, "-f png");
    EXPECT_EQ(facts.generator, std::string("Velmora Engine ") + VELMORA_VERSION_TEXT);
    EXPECT_EQ(facts.crs, "EPSG:900913");
    EXPECT_NE(facts.proj4.find("+proj=merc"), std::string::npos);
    // The inputs' union, as warping placed them.
    EXPECT_NEAR(facts.wgs84Bounds.minX, 0, 0.1);
    EXPECT_NEAR(facts.wgs84Bounds.minY, -10, 0.1);
    EXPECT_NEAR(facts.wgs84Bounds.maxX, 30, 0.1);
    EXPECT_NEAR(facts.wgs84Bounds.maxY, 10, 0.1);
    double longitude = 0, latitude = 0, zoom = 0;
    // The centre is text in the order longitude, latitude, zoom. For this union it is (0 + 30) / 2
    // = 15 and (-10 + 10) / 2 = 0, with the zoom halfway up the range: zooms 0 to 5 would give 2.
    ASSERT_EQ(std::sscanf(facts.center.c_str(), "%lf,%lf,%lf", &longitude, &latitude, &zoom), 3) << facts.center;
    EXPECT_NEAR(longitude, 15, 0.1);
    EXPECT_NEAR(latitude, 0, 0.1);
    EXPECT_EQ(zoom, facts.minZoom + (facts.maxZoom - facts.minZoom) / 2);
    EXPECT_EQ(facts.minZoom, setup.job.plan().minZoom);
    EXPECT_EQ(facts.maxZoom, setup.job.plan().maxZoom);

    ASSERT_TRUE(writeAll(setup)) << errorMessage(&setup.error);
    const CPLJSONObject root = metadataOf(setup);
    EXPECT_EQ(root.GetString("name"), "the \"best\" map \\ ever\n");
    EXPECT_EQ(root.GetString("description"), "<b>bold</b> & \"more\"");
    EXPECT_EQ(root.GetString("attribution"), defaultAttribution(false));
}

TEST(SideFiles, ClusterJobClipsTheBoundsToItsTile)
{
    JobOnRasters setup;
    // The address is zoom, column, row with rows counted from the north, so row 1 of zoom 1 lies
    // south of the equator. The inputs reach 10 degrees north and must be cut at 0.
    ASSERT_EQ(setup.job.setClusterJob({1, 1, 1}), 0);  // the south-east quarter
    setup.add({0, 0, 10, 10}, 64);
    setup.add({20, -10, 30, 5}, 64);
    ASSERT_TRUE(setup.prepare());
    const TilesetFacts facts = gatherTilesetFacts(setup.job, "");
    EXPECT_NEAR(facts.wgs84Bounds.minX, 0, 0.1);
    EXPECT_NEAR(facts.wgs84Bounds.minY, -10, 0.1);
    EXPECT_NEAR(facts.wgs84Bounds.maxX, 30, 0.1);
    // Tighter than the other sides, because this edge comes from the tile and not from where the
    // input's pixels fell.
    EXPECT_NEAR(facts.wgs84Bounds.maxY, 0, 1e-6);  // the equator edge of the quarter
    EXPECT_NEAR(facts.extent.maxY, 0, 1e-6);
}

// A cluster tile holding none of the input leaves nothing placed: the tile
// set claims the grid, as one whose inputs hold no feature does, whichever
// way the tile misses the input.
TEST(SideFiles, ClusterTileHoldingNoneOfTheInputClaimsTheGrid)
{
    // Half the side of the square Web Mercator world in metres, pi times the radius 6378137. The
    // next line is the latitude where the projection reaches that height.
    const double mercatorHalf = 20037508.342789244;
    const double mercatorNorth = std::atan(std::sinh(M_PI)) * 180 / M_PI;  // 85.0511...
    // At zoom 2 a column is 90 degrees wide, so an input at 10 to 20 degrees falls in column 2,
    // and in row 1 just north of the equator. The cases miss it by column, by row and by both,
    // since clipping may come out empty on either axis alone.
    const struct {
        const char* what;
        TileAddress tile;  // the input lies in 2/2/1
    } cases[] = {
        {"west of it in its rows", {2, 1, 1}},
        {"north of it in its columns", {2, 2, 0}},
        {"in neither its rows nor its columns", {2, 0, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        JobOnRasters setup;
        ASSERT_EQ(setup.job.setClusterJob(c.tile), 0);
        setup.add({10, 10, 20, 20}, 64);
        ASSERT_TRUE(setup.prepare());
        const TilesetFacts facts = gatherTilesetFacts(setup.job, "");
        // Compared exactly: the extent must be the grid's own, not a value computed from the
        // input.
        EXPECT_EQ(facts.extent, (Bounds{-mercatorHalf, -mercatorHalf, mercatorHalf, mercatorHalf}));
        ASSERT_TRUE(writeAll(setup)) << errorMessage(&setup.error);
        const CPLJSONArray bounds = metadataOf(setup).GetArray("bounds");
        ASSERT_EQ(bounds.Size(), 4);
        const double expected[] = {-180, -mercatorNorth, 180, mercatorNorth};
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(bounds[i].ToDouble(), expected[i], 1e-8) << i;
    }
}

TEST(SideFiles, FailedWriteNamesTheFile)
{
    JobOnRasters setup;
    setup.add();
    ASSERT_TRUE(setup.prepare());
    auto writer = StoreWriter::create(setup.job, nullptr, &setup.error);
    ASSERT_NE(writer, nullptr);
    // The folder goes only after the writer exists, so that creation succeeds and the failure
    // comes from writing the side files.
    std::filesystem::remove_all(setup.output);
    // A separate ErrorInfo keeps the checks below free of anything left in setup.error.
    ErrorInfo error;
    EXPECT_EQ(writeSideFiles(setup.job, *writer, "", &error), -1);
    EXPECT_EQ(error.domain, 1);
    EXPECT_EQ(error.code, 6);
    // The first planned file is the one expected to fail, so the message must carry its full path.
    const std::string firstFile = plannedSideFiles(setup.job).front().name;
    EXPECT_NE(std::string(errorMessage(&error)).find(setup.outputFile(firstFile)), std::string::npos);
}

}  // namespace
