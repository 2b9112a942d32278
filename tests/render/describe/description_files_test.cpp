/*
 * Checks the texts that describe a tile set: the metadata JSON with its tile matrix table, the
 * TileMap XML, and the escaping and number formatting beneath them. Layout tests compare exact
 * text, because key order, spacing and decimals matter there; the others parse the text back and
 * compare values. Some tests fill in the facts by hand, while others prepare a job over a raster
 * and take the facts from it, so preparation has to succeed before anything is written.
 */
#include <gtest/gtest.h>

#include <cpl_json.h>
#include <cpl_minixml.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <string>

#include "job/base/description_text.h"
#include "render/describe/description_files.h"
#include "render/describe/tileset_facts.h"
#include "testkit/prepared_job.h"

namespace {

using render_testing::JobOnRasters;

// A parse failure is reported along with the whole text but doesn't end the test; the caller's
// checks on the root still run.
CPLJSONObject parseJson(const std::string& text)
{
    CPLJSONDocument document;
    EXPECT_TRUE(document.LoadMemory(text)) << text;
    return document.GetRoot();
}

// Description, color and the base layer flag keep their defaults, which is why the plain layout
// shows an empty description, the type overlay and no color.
TilesetFacts mercatorOverlay()
{
    TilesetFacts facts;
    facts.name = "world";
    facts.attribution = "a";
    facts.extension = ".png";
    facts.format = "png";
    facts.minZoom = 0;
    facts.maxZoom = 14;
    facts.wgs84Bounds = {-180, -85.0511287798066, 180, 85.0511287798066};
    return facts;
}

TEST(MetadataJson, MercatorOverlayLayout)
{
    TilingJob job;
    TilesetFacts facts = mercatorOverlay();
    facts.wgs84Bounds = {-12.5, -33.25, 47.75, 61.125};  // no edge the negation of another
    std::string text;
    writeMetadataJson(job, facts, text);
    // Zooms and scale are quoted strings, while the bounds are bare numbers with eight decimals.
    // There is no scheme line, as the job keeps its default tile naming.
    EXPECT_EQ(text,
              "{\n"
              "  \"name\": \"world\",\n"
              "  \"version\": \"1.1.0\",\n"
              "  \"description\": \"\",\n"
              "  \"attribution\": \"a\",\n"
              "  \"type\": \"overlay\",\n"
              "  \"format\": \"png\",\n"
              "  \"minzoom\": \"0\",\n"
              "  \"maxzoom\": \"14\",\n"
              "  \"scale\": \"1.000000\",\n"
              "  \"bounds\": [-12.50000000, -33.25000000, 47.75000000, 61.12500000],\n"
              "  \"profile\": \"mercator\"\n"
              "}\n");
}

TEST(MetadataJson, SchemeFollowsTheMaximumZoom)
{
    const std::pair<int, const char*> cases[] = {
        {kTileNamingTms, "tms"}, {kTileNamingZyx, "zyx"}, {kTileNamingQuadKey, "quadkey"}};
    for (const auto& [naming, scheme] : cases) {
        TilingJob job;
        job.setTileNaming(naming);
        TilesetFacts facts = mercatorOverlay();
        facts.isBaselayer = true;
        facts.color = "#FFFFFF";
        std::string text;
        writeMetadataJson(job, facts, text);
        // Searching for three lines in one piece also pins the place of the scheme, between
        // maxzoom and scale, which parsing can't show.
        const std::string expected = std::string("  \"maxzoom\": \"14\",\n  \"scheme\": \"") + scheme +
                                     "\",\n  \"scale\": \"1.000000\",\n";
        EXPECT_NE(text.find(expected), std::string::npos) << text;
        const CPLJSONObject root = parseJson(text);
        EXPECT_EQ(root.GetString("type"), "baselayer");
        EXPECT_EQ(root.GetString("color"), "#FFFFFF");
    }
}

TEST(MetadataJson, TextsFromTheJobAreEscaped)
{
    TilingJob job;
    TilesetFacts facts = mercatorOverlay();
    facts.name = "say \"hi\" C:\\maps\\";
    facts.description = "line one\nline two\ttab\x01\x1f </b>&";
    facts.attribution = "<a href=\"x\">\"quoted\"</a>\r\n";
    std::string text;
    writeMetadataJson(job, facts, text);
    const CPLJSONObject root = parseJson(text);
    EXPECT_EQ(root.GetString("name"), facts.name);
    EXPECT_EQ(root.GetString("description"), facts.description);
    EXPECT_EQ(root.GetString("attribution"), facts.attribution);
    // A parser accepts an escaped slash as well as a bare one, so only the raw text shows that the
    // slash of a closing tag stays unescaped.
    EXPECT_NE(text.find(R"("attribution": "<a href=\"x\">\"quoted\"</a>\r\n")"), std::string::npos);
    // Line feeds are let through because the layout itself uses them between members. The cast
    // matters where char is signed: a UTF-8 byte above 0x7f would otherwise be negative and count
    // as a control character.
    const bool rawControl = std::any_of(text.begin(), text.end(),
                                        [](char c) { return c != '\n' && static_cast<unsigned char>(c) < 0x20; });
    EXPECT_FALSE(rawControl);
}

TEST(MetadataJson, RasterProfileDescribesItsPixelGrid)
{
    JobOnRasters setup;
    setup.job.setProfile(kProfileRaster);
    setup.add({}, 600);
    ASSERT_TRUE(setup.prepare());
    std::string text;
    writeMetadataJson(setup.job, gatherTilesetFacts(setup.job, ""), text);
    const CPLJSONObject root = parseJson(text);
    EXPECT_FALSE(root.GetObj("bounds").IsValid());
    EXPECT_EQ(root.GetString("profile"), "custom");
    EXPECT_EQ(root.GetString("crs"), "RASTER");
    EXPECT_FALSE(root.GetObj("proj4").IsValid());
    ASSERT_EQ(root.GetArray("extent").Size(), 4);
    EXPECT_DOUBLE_EQ(root.GetArray("extent")[2].ToDouble(), 600.0);
    EXPECT_EQ(root.GetArray("tile_matrix").Size(), static_cast<int>(setup.job.plan().matrices.size()));
    // The size check above would also pass with an empty plan and an empty table; this one rules
    // that out.
    EXPECT_GT(root.GetArray("tile_matrix").Size(), 1);
}

TEST(TileMatrixJson, PrettyAndCompactLayouts)
{
    JobOnRasters setup;
    setup.add(render_testing::kMercatorWorld, 512);
    ASSERT_TRUE(setup.prepare());
    // A world raster 512 pixels wide has pixels of about 78271.5 m, which is the zoom 1 resolution
    // for 256-pixel tiles, so the plan holds zooms 0 and 1.
    ASSERT_EQ(setup.job.plan().matrices.size(), 2u);

    // The leading x has to survive, which shows that the table is appended and the string isn't
    // cleared.
    std::string compact = "x";
    appendTileMatrixJson(setup.job, false, compact);
    // The origin is the top left corner and rows run downwards, hence the negative second pixel
    // size. The scale denominator is the pixel size divided by 0.00028 m: 156543.03392804 /
    // 0.00028 gives 559082264.03.
    EXPECT_EQ(compact,
              "x[ { \"id\": \"0\", \"tile_size\": [256, 256], "
              "\"origin\": [-20037508.34278924, 20037508.34278924], "
              "\"extent\": [-20037508.34278924, -20037508.34278924, 20037508.34278924, 20037508.34278924], "
              "\"pixel_size\": [156543.03392804, -156543.03392804], \"matrix_size\": [1, 1], "
              "\"scale_denominator\": 559082264.02871776 }, "
              "{ \"id\": \"1\", \"tile_size\": [256, 256], "
              "\"origin\": [-20037508.34278924, 20037508.34278924], "
              "\"extent\": [-20037508.34278924, -20037508.34278924, 20037508.34278924, 20037508.34278924], "
              "\"pixel_size\": [78271.51696402, -78271.51696402], \"matrix_size\": [2, 2], "
              "\"scale_denominator\": 279541132.01435888 } ]");

    std::string pretty;
    appendTileMatrixJson(setup.job, true, pretty);
    EXPECT_TRUE(pretty.starts_with("[\n  {\n    \"id\": \"0\",\n    \"tile_size\": [256, 256],\n")) << pretty;
    EXPECT_NE(pretty.find("    \"scale_denominator\": 559082264.02871776\n  },\n  {\n    \"id\": \"1\",\n"),
              std::string::npos);
    EXPECT_TRUE(pretty.ends_with("\n  }\n]")) << pretty;
    // The table is a bare array, so it is wrapped in an object to be fetched by key.
    EXPECT_EQ(parseJson("{\"m\": " + pretty + "}").GetArray("m").Size(), 2);
}

// A geodetic tile set's bounds and extent are its input's, in degrees; its
// grid is twice as wide as high: 2 x 1 tiles of 180/256 degrees per pixel
// at zoom 0, each zoom doubling both.
TEST(MetadataJson, GeodeticTileSetDescribesItsExtentAndItsGrid)
{
    JobOnRasters setup;
    setup.job.setProfile(kProfileCustom);  // the geodetic preset by default
    // Fixed zooms 0 to 2 give three levels whatever the resolution of the input.
    setup.job.setZoomRange({{ZoomValue::Absolute, 0}, {ZoomValue::Absolute, 2}});
    setup.add({-12.5, -33.25, 47.75, 27.0}, 512);
    ASSERT_TRUE(setup.prepare());
    std::string text;
    writeMetadataJson(setup.job, gatherTilesetFacts(setup.job, ""), text);
    const CPLJSONObject root = parseJson(text);
    for (const char* key : {"bounds", "extent"}) {
        const CPLJSONArray edges = root.GetArray(key);
        ASSERT_EQ(edges.Size(), 4) << key;
        const double input[] = {-12.5, -33.25, 47.75, 27.0};
        for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(edges[i].ToDouble(), input[i]) << key << " " << i;
    }
    const CPLJSONArray levels = root.GetArray("tile_matrix");
    ASSERT_EQ(levels.Size(), 3);
    for (int zoom = 0; zoom < 3; ++zoom) {
        SCOPED_TRACE(zoom);
        const CPLJSONObject level = levels[zoom];
        EXPECT_EQ(level.GetString("id"), std::to_string(zoom));
        const CPLJSONArray size = level.GetArray("matrix_size");
        ASSERT_EQ(size.Size(), 2);
        // The shifts give 2, 4 and 8 columns over 1, 2 and 4 rows.
        EXPECT_EQ(size[0].ToInteger(), 2 << zoom);
        EXPECT_EQ(size[1].ToInteger(), 1 << zoom);
        const CPLJSONArray pixel = level.GetArray("pixel_size");
        ASSERT_EQ(pixel.Size(), 2);
        // 180 / 256 is 0.703125 degrees at zoom 0 and 0.17578125 at zoom 2; the height is negative
        // because rows run southwards.
        EXPECT_NEAR(pixel[0].ToDouble(), 180.0 / 256 / (1 << zoom), 1e-8);
        EXPECT_NEAR(pixel[1].ToDouble(), -180.0 / 256 / (1 << zoom), 1e-8);
        const CPLJSONArray extent = level.GetArray("extent");
        ASSERT_EQ(extent.Size(), 4);
        // Each level spans the whole grid, unlike the top-level extent, which is the input's.
        EXPECT_DOUBLE_EQ(extent[1].ToDouble(), -90.0);
        EXPECT_DOUBLE_EQ(extent[2].ToDouble(), 180.0);
        const CPLJSONArray origin = level.GetArray("origin");
        ASSERT_EQ(origin.Size(), 2);
        EXPECT_DOUBLE_EQ(origin[0].ToDouble(), -180.0);
        EXPECT_DOUBLE_EQ(origin[1].ToDouble(), 90.0);
    }
}

// A job that was never prepared has no levels, and both layouts must still give a valid empty
// array.
TEST(TileMatrixJson, EmptyTable)
{
    TilingJob job;
    std::string pretty, compact;
    appendTileMatrixJson(job, true, pretty);
    appendTileMatrixJson(job, false, compact);
    EXPECT_EQ(pretty, "[\n]");
    EXPECT_EQ(compact, "[ ]");
}

// SetUp prepares a two-level Mercator job, and tileMap writes and parses its description. The
// returned node points into the tree member, so the next tileMap call frees it along with
// everything looked up from it.
class TileMapResourceTest : public testing::Test {
protected:
    void SetUp() override
    {
        setup.job.setTileNaming(kTileNamingTms);
        setup.add(render_testing::kMercatorWorld, 512);
        ASSERT_TRUE(setup.prepare());
    }
    // The TileMap element of the written text.
    const CPLXMLNode* tileMap(const std::string& profile, const std::string& extension)
    {
        std::string text;
        // These bounds differ from the job's world, so the BoundingBox checks prove that the
        // argument is written and not the grid's extent.
        writeTileMapResource(setup.job, {-1, -2.5, 3, 4}, 0, 1, profile, extension, text);
        EXPECT_EQ(text.substr(0, 39), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");
        tree.reset(CPLParseXMLString(text.c_str()));
        EXPECT_NE(tree.get(), nullptr) << text;
        // The equals sign makes the search start at the node itself and its siblings; the tree
        // begins with the XML declaration, and TileMap comes beside it.
        return tree ? CPLGetXMLNode(tree.get(), "=TileMap") : nullptr;
    }
    static std::string value(const CPLXMLNode* node, const char* path)
    {
        return CPLGetXMLValue(node, path, "(none)");
    }

    JobOnRasters setup;
    CPLXMLTreeCloser tree{nullptr};
};

TEST_F(TileMapResourceTest, GlobalMercator)
{
    const CPLXMLNode* map = tileMap("global-mercator", ".png");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(value(map, "version"), "1.0.0");
    EXPECT_EQ(value(map, "tilemapservice"), "http://tms.osgeo.org/1.0.0");
    EXPECT_EQ(value(map, "SRS"), "EPSG:900913");
    EXPECT_EQ(value(map, "BoundingBox.minx"), "-1.00000000000000");
    EXPECT_EQ(value(map, "BoundingBox.miny"), "-2.50000000000000");
    EXPECT_EQ(value(map, "BoundingBox.maxx"), "3.00000000000000");
    EXPECT_EQ(value(map, "BoundingBox.maxy"), "4.00000000000000");
    // The origin is the lower left corner, so both coordinates are negative, and the tests expect
    // fourteen decimals throughout.
    EXPECT_EQ(value(map, "Origin.x"), "-20037508.34278924390674");
    EXPECT_EQ(value(map, "Origin.y"), "-20037508.34278924390674");
    EXPECT_EQ(value(map, "TileFormat.width"), "256");
    EXPECT_EQ(value(map, "TileFormat.mime-type"), "image/png");
    EXPECT_EQ(value(map, "TileFormat.extension"), "png");
    EXPECT_EQ(value(map, "TileSets.profile"), "global-mercator");
    const CPLXMLNode* level = CPLGetXMLNode(map, "TileSets.TileSet");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(value(level, "href"), "0");
    EXPECT_EQ(value(level, "units-per-pixel"), "156543.03392804096802");
    EXPECT_EQ(value(level, "order"), "0");
    ASSERT_NE(level->psNext, nullptr);
    EXPECT_EQ(value(level->psNext, "units-per-pixel"), "78271.51696402048401");
}

TEST_F(TileMapResourceTest, ProfileTextsAndMimeTypes)
{
    const CPLXMLNode* map = tileMap("geodetic", ".jpg");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(value(map, "SRS"), "EPSG:4326");
    EXPECT_EQ(value(map, "TileFormat.mime-type"), "image/jpeg");
    EXPECT_EQ(value(map, "TileFormat.extension"), "jpg");

    map = tileMap("local", ".webp");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(value(map, "TileFormat.mime-type"), "image/webp");
    const CPLXMLNode* level = CPLGetXMLNode(map, "TileSets.TileSet");
    ASSERT_NE(level, nullptr);
    // The local profile counts in pixels of the deepest level: 2 at zoom 0 and 1 at zoom 1. The
    // job's grid is still Mercator, so the profile text alone decides this.
    EXPECT_EQ(value(level, "units-per-pixel"), "2.00000000000000");
    EXPECT_EQ(value(level->psNext, "units-per-pixel"), "1.00000000000000");

    // Any other profile text is written safely, with the grid's WKT as SRS.
    map = tileMap("odd \"<&>' name", ".png");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(value(map, "TileSets.profile"), "odd \"<&>' name");
    EXPECT_EQ(value(map, "SRS").substr(0, 7), "PROJCS[");
}

TEST(DescriptionText, JsonStrings)
{
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
        {"\x01\x1f", R"("\u0001\u001f")"},
        {"<é>", "\"<é>\""},
    };
    for (const auto& [text, expected] : cases) {
        std::string out;
        appendJsonString(out, text);
        EXPECT_EQ(out, expected);
    }
}

TEST(DescriptionText, XmlText)
{
    std::string out;
    // Tab and line feed become character references, since a parser would turn them into spaces
    // inside an attribute. The 0x01 byte is dropped because XML 1.0 has no way to hold it.
    appendXmlText(out, "a<b>&\"c'\t\n\x01z");
    EXPECT_EQ(out, "a&lt;b&gt;&amp;&quot;c&apos;&#9;&#10;z");
}

TEST(DescriptionText, FixedNumbers)
{
    EXPECT_EQ(fixedText(1.0, 6), "1.000000");
    // The half rounds to the even zero, and the sign is kept.
    EXPECT_EQ(fixedText(-0.5, 0), "-0");
    EXPECT_EQ(fixedText(156543.03392804097 / 0.00028, 8), "559082264.02871776");
    // 301 digits, the point and two decimals make 304 characters, far beyond a small fixed buffer.
    EXPECT_EQ(fixedText(1e300, 2).size(), 304u);
    std::string json;
    // JSON has no notation for NaN or infinity, so null is written for both.
    appendJsonFixed(json, std::nan(""), 8);
    appendJsonFixed(json, INFINITY, 8);
    EXPECT_EQ(json, "nullnull");
}

TEST(DescriptionText, NumbersIgnoreTheProcessLocale)
{
    // The name is copied because a later setlocale call may overwrite the string it returned.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    bool changed = false;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_NUMERIC, name)) {
            changed = true;
            break;
        }
    }
    ASSERT_TRUE(changed) << "the de_DE.UTF-8 locale is missing (scripts/install-deps generates it)";
    const std::string text = fixedText(2.5, 2);
    // The old locale is restored before the check, so later tests in this process don't inherit a
    // decimal comma.
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(text, "2.50");
}

}  // namespace
