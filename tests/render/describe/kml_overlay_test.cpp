/*
 * Tests the KML that lets a viewer load a tile pyramid step by step, from single text pieces up to
 * a whole job on disk. Fragments are wrapped in a document and parsed back, so most checks look at
 * elements and not at spacing. In the job tests the links to child tiles are collected first, then
 * go into the parent's document, and the root links go into doc.kml last. Contexts are created
 * either from a hand-made layout or from a prepared job.
 */
#include <gtest/gtest.h>

#include <cpl_minixml.h>
#include <locale.h>
#include <ogr_spatialref.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "job/georef/srs_functions.h"
#include "job/options/option_types.h"
#include "render/describe/kml_overlay.h"
#include "render/store/store_writer.h"
#include "testkit/prepared_job.h"

namespace {

using render_testing::filesUnder;
using render_testing::JobOnRasters;
using render_testing::readText;

constexpr double kMercatorEdge = 20037508.342789244;

// --- reading the texts back ------------------------------------------------------------------

struct XmlTreeDeleter {
    // Destroying the root frees the whole tree, so every node pointer taken from an XmlTree is
    // valid only while that XmlTree lives.
    void operator()(CPLXMLNode* node) const { CPLDestroyXMLNode(node); }
};
using XmlTree = std::unique_ptr<CPLXMLNode, XmlTreeDeleter>;

// The parsed document; a failed parse fails the test.
XmlTree parseXml(const std::string& text)
{
    XmlTree tree(CPLParseXMLString(text.c_str()));
    EXPECT_NE(tree, nullptr) << text;
    return tree;
}

// The <Document> element of a parsed KML document.
const CPLXMLNode* documentOf(const XmlTree& tree)
{
    // The equals sign lets the search match the top-level nodes themselves, where kml sits beside
    // the XML declaration.
    const CPLXMLNode* kml = tree ? CPLGetXMLNode(tree.get(), "=kml") : nullptr;
    const CPLXMLNode* document = kml ? CPLGetXMLNode(kml, "Document") : nullptr;
    EXPECT_NE(document, nullptr);
    return document;
}

std::string valueAt(const CPLXMLNode* node, const char* path)
{
    return node ? CPLGetXMLValue(node, path, "<missing>") : "<no node>";
}

double numberAt(const CPLXMLNode* node, const char* path)
{
    // A missing value makes stod throw, which GoogleTest reports as a failure of the running test.
    return std::stod(valueAt(node, path));
}

// The child elements of `node` named `name`, in order.
std::vector<const CPLXMLNode*> childrenNamed(const CPLXMLNode* node, const std::string& name)
{
    std::vector<const CPLXMLNode*> found;
    for (const CPLXMLNode* child = node ? node->psChild : nullptr; child; child = child->psNext) {
        // Attributes and text are children too in this tree, so the node type has to be checked
        // along with the name.
        if (child->eType == CXT_Element && name == child->pszValue) found.push_back(child);
    }
    return found;
}

// A body wrapped as a document without name or camera.
std::string wrapped(const std::string& body)
{
    std::string text;
    // Fragments have no single root element and couldn't be parsed alone. The zero range leaves
    // out the camera and the empty name leaves out the name element.
    writeKmlDocument(0, 0, 0, body, {}, text);
    return text;
}

// TileBounds lists west, north, east, south, while the grid bounds further down are given as west,
// south, east, north; mixing up the two orders compiles without complaint.
void expectBounds(const CPLXMLNode* box, const TileBounds& expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(numberAt(box, "west"), expected.west, tolerance);
    EXPECT_NEAR(numberAt(box, "north"), expected.north, tolerance);
    EXPECT_NEAR(numberAt(box, "east"), expected.east, tolerance);
    EXPECT_NEAR(numberAt(box, "south"), expected.south, tolerance);
}

// --- layouts without a job --------------------------------------------------------------------

std::string wktOfEpsg(int code)
{
    OGRSpatialReference srs;
    EXPECT_EQ(srs.importFromEPSG(code), OGRERR_NONE);
    char* wkt = nullptr;
    // exportToWkt allocates the text and leaves it to the caller to free, so it is copied before
    // CPLFree.
    srs.exportToWkt(&wkt);
    std::string text = wkt ? wkt : "";
    CPLFree(wkt);
    return text;
}

// The Mercator world with 256-pixel tiles, zooms 0..3.
KmlLayout mercatorLayout(int naming = kTileNamingXyz)
{
    KmlLayout layout;
    layout.grid.bounds = {-kMercatorEdge, -kMercatorEdge, kMercatorEdge, kMercatorEdge};
    // At zoom 0 one 256-pixel tile spans the whole width of 40075016.69 m, which makes 156543.03 m
    // per pixel.
    layout.grid.level0Resolution = 2 * kMercatorEdge / 256;
    layout.grid.tileNaming = naming;
    // The origin is placed last, when the bounds, resolution and naming are already in the grid.
    placeGridOrigin(layout.grid);
    layout.tilingSrsWkt = wktOfEpsg(3857);
    layout.minZoom = 0;
    layout.maxZoom = 3;
    return layout;
}

std::unique_ptr<KmlContext> contextFor(KmlLayout layout)
{
    ErrorInfo error;
    auto context = KmlContext::create(std::move(layout), &error);
    EXPECT_NE(context, nullptr) << errorMessage(&error);
    return context;
}

// --- text pieces -----------------------------------------------------------------------------

TEST(KmlText, LevelOfDetailSizesFollowTheTileSize)
{
    struct Case {
        int width, height, minPixels, maxPixels;
    };
    // The minimum is half the shorter side and the maximum four times the longer one. 512 x 256
    // gives 128 and 2048; 255 x 300 gives 127, rounded down, and 1200. The uneven sizes are needed
    // to tell the two sides apart.
    for (const Case& c : {Case{256, 256, 128, 1024}, Case{512, 256, 128, 2048}, Case{1024, 1024, 512, 4096},
                          Case{255, 300, 127, 1200}}) {
        EXPECT_EQ(kmlMinLodPixels(c.width, c.height), c.minPixels) << c.width << "x" << c.height;
        EXPECT_EQ(kmlMaxLodPixels(c.width, c.height), c.maxPixels) << c.width << "x" << c.height;
    }
}

TEST(KmlText, NetworkLinkCarriesRegionAndHref)
{
    std::string body;
    appendKmlNetworkLink(KmlLink{"3/2/1", 128, {-45.5, 40.25, -22.125, 21.0}, "../../3/2/1.kml"}, body);
    const XmlTree tree = parseXml(wrapped(body));
    const CPLXMLNode* link = CPLGetXMLNode(documentOf(tree), "NetworkLink");
    EXPECT_EQ(valueAt(link, "name"), "3/2/1");
    EXPECT_EQ(valueAt(link, "Region.Lod.minLodPixels"), "128");
    // The link is given only a minimum; the maximum is written as -1, which in KML means no upper
    // limit.
    EXPECT_EQ(valueAt(link, "Region.Lod.maxLodPixels"), "-1");
    expectBounds(CPLGetXMLNode(link, "Region.LatLonAltBox"), {-45.5, 40.25, -22.125, 21.0});
    EXPECT_EQ(valueAt(link, "Link.href"), "../../3/2/1.kml");
    // With onRegion the viewer fetches the child document only once its region becomes active,
    // which keeps a deep pyramid from loading all at once.
    EXPECT_EQ(valueAt(link, "Link.viewRefreshMode"), "onRegion");
    EXPECT_NE(body.find("<west>-45.50000000000000</west>"), std::string::npos) << "fourteen decimals";
}

TEST(KmlText, FolderHoldsRegionImageAndChildLinksInOrder)
{
    std::string first, second, fourth;
    appendKmlNetworkLink(KmlLink{"2/0/0", 128, {-180, 85, -90, 66}, "../../2/0/0.kml"}, first);
    appendKmlNetworkLink(KmlLink{"2/0/1", 128, {-180, 66, -90, 0}, "../../2/0/1.kml"}, second);
    appendKmlNetworkLink(KmlLink{"2/1/1", 128, {-90, 66, 0, 0}, "../../2/1/1.kml"}, fourth);
    std::string childLinks;
    // A null entry stands for a child without a link. It is skipped, and the remaining links keep
    // their order.
    appendChildLinks({&first, &second, nullptr, &fourth}, childLinks);

    std::string body;
    appendKmlFolder(KmlFolder{128, 1024, {-180, 85, 0, 0}, false, 2, "../../1/0/0.png", {}}, childLinks, body);
    const XmlTree tree = parseXml(wrapped(body));
    const CPLXMLNode* folder = CPLGetXMLNode(documentOf(tree), "Folder");
    EXPECT_EQ(valueAt(folder, "Region.Lod.minLodPixels"), "128");
    EXPECT_EQ(valueAt(folder, "Region.Lod.maxLodPixels"), "1024");
    expectBounds(CPLGetXMLNode(folder, "Region.LatLonAltBox"), {-180, 85, 0, 0});
    EXPECT_EQ(valueAt(folder, "GroundOverlay.drawOrder"), "2");
    EXPECT_EQ(valueAt(folder, "GroundOverlay.Icon.href"), "../../1/0/0.png");
    expectBounds(CPLGetXMLNode(folder, "GroundOverlay.LatLonBox"), {-180, 85, 0, 0});
    // With the flag off the element is left out altogether, not written with a default value.
    EXPECT_EQ(CPLGetXMLNode(folder, "GroundOverlay.gx:altitudeMode"), nullptr);
    const auto links = childrenNamed(folder, "NetworkLink");
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(valueAt(links[0], "name"), "2/0/0");
    EXPECT_EQ(valueAt(links[1], "name"), "2/0/1");
    EXPECT_EQ(valueAt(links[2], "name"), "2/1/1");
}

TEST(KmlText, ClampToSeaFloorPutsTheAltitudeModeIntoTheOverlay)
{
    std::string body;
    // Only the true flag matters here; the level of detail limits of -1 leave both ends open.
    appendKmlFolder(KmlFolder{-1, -1, {0, 10, 10, 0}, true, 0, "../../0/0/0.jpg", {}}, {}, body);
    const XmlTree tree = parseXml(wrapped(body));
    EXPECT_EQ(valueAt(CPLGetXMLNode(documentOf(tree), "Folder"), "GroundOverlay.gx:altitudeMode"),
              "clampToSeaFloor");
}

TEST(KmlText, DocumentEscapesItsNameAndPlacesTheCameraOnlyWithARange)
{
    const std::string name = R"(Maps & <"Tiles"> 'of' Tom)";
    std::string withCamera;
    writeKmlDocument(12.5, -33.25, 1500.75, {}, name, withCamera);
    const XmlTree tree = parseXml(withCamera);
    const CPLXMLNode* document = documentOf(tree);
    // The parser undoes the escaping, so getting the same name back proves that ampersand, angle
    // brackets and both kinds of quotes were written correctly.
    EXPECT_EQ(valueAt(document, "name"), name);
    EXPECT_EQ(valueAt(document, "Style.ListStyle.id"), "hideChildren");
    EXPECT_EQ(valueAt(document, "Style.ListStyle.listItemType"), "checkHideChildren");
    EXPECT_DOUBLE_EQ(numberAt(document, "LookAt.longitude"), 12.5);
    EXPECT_DOUBLE_EQ(numberAt(document, "LookAt.latitude"), -33.25);
    EXPECT_DOUBLE_EQ(numberAt(document, "LookAt.range"), 1500.75);
    EXPECT_EQ(valueAt(document, "LookAt.altitude"), "0");
    EXPECT_EQ(valueAt(document, "LookAt.tilt"), "0");
    EXPECT_EQ(valueAt(document, "LookAt.heading"), "0");
    const CPLXMLNode* kml = CPLGetXMLNode(tree.get(), "=kml");
    EXPECT_EQ(valueAt(kml, "xmlns"), "http://www.opengis.net/kml/2.2");
    // The gx prefix has to be declared on the root element, since the sea floor altitude mode is
    // written with it.
    EXPECT_EQ(valueAt(kml, "xmlns:gx"), "http://www.google.com/kml/ext/2.2");

    std::string plain;
    // The position is the same as above but the range is 0, so the range alone decides whether a
    // LookAt is written.
    writeKmlDocument(12.5, -33.25, 0, {}, {}, plain);
    const XmlTree plainTree = parseXml(plain);
    EXPECT_EQ(CPLGetXMLNode(documentOf(plainTree), "LookAt"), nullptr);
    EXPECT_EQ(CPLGetXMLNode(documentOf(plainTree), "name"), nullptr);
}

TEST(KmlText, NumbersKeepTheirDecimalPointUnderACommaLocale)
{
    locale_t german = newlocale(LC_NUMERIC_MASK, "de_DE.utf8", nullptr);
    ASSERT_NE(german, nullptr) << "the de_DE.UTF-8 locale is missing (scripts/install-deps generates it)";
    // uselocale switches only the calling thread. The earlier locale is put back before the German
    // one is freed, because freeing a locale still in use is undefined.
    const locale_t previous = uselocale(german);
    std::string body;
    appendKmlNetworkLink(KmlLink{"0/0/0", -1, {-180.5, 85.25, 180, -85.25}, "0/0/0.kml"}, body);
    uselocale(previous);
    freelocale(german);
    EXPECT_NE(body.find("<west>-180.50000000000000</west>"), std::string::npos) << body;
}

// --- paths of tiles --------------------------------------------------------------------------

TEST(KmlPaths, FollowTheFolderLayoutOfEveryNaming)
{
    struct Case {
        int naming;
        int z, x, y;
        const char* path;
        const char* up;
    };
    // TMS counts rows from the bottom: at zoom 3, row 1 becomes 8 - 1 - 1 = 6. A quadkey digit is
    // the x bit plus twice the y bit, from the highest bit down: x 1 (01) and y 3 (11) give 2,
    // then 3. The way up has one step per folder, so two for z/x/y paths and one for quadkeys,
    // which lie directly in their zoom folder.
    const Case cases[] = {
        {kTileNamingXyz, 3, 2, 1, "3/2/1", "../../"},
        {kTileNamingTms, 3, 2, 1, "3/2/6", "../../"},
        {kTileNamingZyx, 3, 2, 1, "3/1/2", "../../"},
        {kTileNamingQuadKey, 2, 1, 3, "2/23", "../"},
        {kTileNamingQuadKey, 0, 0, 0, "0/0", "../"},
    };
    for (const Case& c : cases) {
        TileGrid grid;  // Web Mercator: 2^z rows at zoom z
        grid.bounds = {-20037508.342789244, -20037508.342789244, 20037508.342789244, 20037508.342789244};
        grid.level0Resolution = 156543.03392804097;
        grid.tileNaming = c.naming;
        EXPECT_EQ(kmlTilePath(grid, c.z, c.x, c.y), c.path);
        EXPECT_EQ(kmlPathUpToOutput(c.naming), c.up);
    }
}

// --- one worker's KML --------------------------------------------------------------------------

TEST(KmlContextTest, TileBoundsAreInWgs84)
{
    auto context = contextFor(mercatorLayout());
    TileBounds bounds;
    // Tile 1/0/0 is the north-west quarter of the world, so its inner edges lie on the equator and
    // the prime meridian.
    ASSERT_EQ(context->tileBoundsWgs84(1, 0, 0, &bounds, nullptr), 0);
    EXPECT_NEAR(bounds.west, -180, 1e-9);
    EXPECT_NEAR(bounds.north, 85.0511287798066, 1e-9);
    EXPECT_NEAR(bounds.east, 0, 1e-9);
    EXPECT_NEAR(bounds.south, 0, 1e-9);
    // The whole world: an east edge on the antimeridian stays east of the west edge.
    ASSERT_EQ(context->tileBoundsWgs84(0, 0, 0, &bounds, nullptr), 0);
    EXPECT_NEAR(bounds.west, -180, 1e-9);
    EXPECT_NEAR(bounds.east, 180, 1e-9);
}

TEST(KmlContextTest, TileAcrossTheAntimeridianGetsAnEastAbove180)
{
    // A Pacific-centred Mercator (central meridian 150 E) with one tile from
    // 170 E to 170 W.
    KmlLayout layout;
    // One degree of longitude is about 111319.49 m, so the edges below can be written as degrees
    // from the central meridian: 20 and 40 east of 150 E are 170 E and 170 W.
    const double metresPerDegree = kMercatorEdge / 180;
    layout.grid.bounds = {20 * metresPerDegree, -10 * metresPerDegree, 40 * metresPerDegree, 10 * metresPerDegree};
    // The area is 20 degrees wide, and one 256-pixel tile covers it exactly, so tile 0/0/0 is the
    // whole grid.
    layout.grid.level0Resolution = 20 * metresPerDegree / 256;
    placeGridOrigin(layout.grid);
    layout.tilingSrsWkt = wktOfEpsg(3832);
    auto context = contextFor(layout);

    TileBounds bounds;
    ASSERT_EQ(context->tileBoundsWgs84(0, 0, 0, &bounds, nullptr), 0);
    EXPECT_NEAR(bounds.west, 170, 1e-6);
    // 170 W is given as 190 and not as -170, so that east stays greater than west and the box
    // doesn't wrap round the other side of the globe.
    EXPECT_NEAR(bounds.east, 190, 1e-6);

    std::string text;
    ASSERT_EQ(context->tileDocument(0, 0, 0, ".png", {}, text, nullptr), 0);
    const XmlTree tree = parseXml(text);
    const CPLXMLNode* folder = CPLGetXMLNode(documentOf(tree), "Folder");
    // The region and the image box both have to carry the shifted edge, or the image would be
    // placed apart from the area that activates it.
    EXPECT_NEAR(numberAt(folder, "Region.LatLonAltBox.east"), 190, 1e-6);
    EXPECT_NEAR(numberAt(folder, "GroundOverlay.LatLonBox.east"), 190, 1e-6);
}

TEST(KmlContextTest, FolderLevelsOfDetailOpenAtTheTopAndBottomZooms)
{
    auto context = contextFor(mercatorLayout());  // zooms 0..3
    struct Case {
        int zoom;
        const char* minPixels;
        const char* maxPixels;
    };
    // The top zoom has no minimum, so something is shown from however far away, and the bottom
    // zoom has no maximum, because no finer tile could replace it. Zoom 1 has both limits.
    for (const Case& c : {Case{0, "-1", "1024"}, Case{1, "128", "1024"}, Case{3, "128", "-1"}}) {
        std::string text;
        ASSERT_EQ(context->tileDocument(c.zoom, 0, 0, ".png", {}, text, nullptr), 0);
        const XmlTree tree = parseXml(text);
        const CPLXMLNode* folder = CPLGetXMLNode(documentOf(tree), "Folder");
        EXPECT_EQ(valueAt(folder, "Region.Lod.minLodPixels"), c.minPixels) << "zoom " << c.zoom;
        EXPECT_EQ(valueAt(folder, "Region.Lod.maxLodPixels"), c.maxPixels) << "zoom " << c.zoom;
        // Twice the zoom as the draw order puts finer images above the coarser ones they overlap.
        EXPECT_EQ(valueAt(folder, "GroundOverlay.drawOrder"), std::to_string(2 * c.zoom));
    }
}

TEST(KmlContextTest, HrefsFollowTheTileNaming)
{
    struct Case {
        int naming;
        const char* image;      // from the document of tile 1/1/0
        const char* childLink;  // to the document of its child 2/3/1
        const char* rootLink;   // from doc.kml to the document of 0/0/0
    };
    // Each href climbs from the tile's folder to the output folder and then goes down again. For
    // TMS, row 0 of two becomes 1 and row 1 of four becomes 2. The quadkey of 2/3/1 is 13: x 11
    // and y 01 give 1, then 3. The root link needs no climb, as doc.kml lies at the top.
    const Case cases[] = {
        {kTileNamingXyz, "../../1/1/0.png", "../../2/3/1.kml", "0/0/0.kml"},
        {kTileNamingTms, "../../1/1/1.png", "../../2/3/2.kml", "0/0/0.kml"},
        {kTileNamingZyx, "../../1/0/1.png", "../../2/1/3.kml", "0/0/0.kml"},
        {kTileNamingQuadKey, "../1/1.png", "../2/13.kml", "0/0.kml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        auto context = contextFor(mercatorLayout(c.naming));
        std::string childLinks;
        // The child link has to exist before the parent's document, which takes the links as
        // finished text.
        ASSERT_EQ(context->appendChildLink(2, 3, 1, childLinks, nullptr), 0);
        std::string text;
        ASSERT_EQ(context->tileDocument(1, 1, 0, ".png", childLinks, text, nullptr), 0);
        const XmlTree tree = parseXml(text);
        const CPLXMLNode* folder = CPLGetXMLNode(documentOf(tree), "Folder");
        EXPECT_EQ(valueAt(folder, "GroundOverlay.Icon.href"), c.image);
        EXPECT_EQ(valueAt(folder, "NetworkLink.Link.href"), c.childLink);
        EXPECT_EQ(valueAt(folder, "NetworkLink.Region.Lod.minLodPixels"), "128");

        std::string rootLinks;
        ASSERT_EQ(context->appendRootLink(0, 0, 0, ".png", rootLinks, nullptr), 0);
        const XmlTree rootTree = parseXml(wrapped(rootLinks));
        const CPLXMLNode* link = CPLGetXMLNode(documentOf(rootTree), "NetworkLink");
        EXPECT_EQ(valueAt(link, "Link.href"), c.rootLink);
        // The root tile is at the top zoom, so its link is active at any size, while the child
        // link above waits for 128 pixels.
        EXPECT_EQ(valueAt(link, "Region.Lod.minLodPixels"), "-1");
        EXPECT_EQ(valueAt(link, "Region.Lod.maxLodPixels"), "-1");
    }
}

TEST(KmlContextTest, ClampToSeaFloorMarksEveryTileOverlay)
{
    KmlLayout layout = mercatorLayout();
    layout.clampToSeaFloor = true;
    auto context = contextFor(layout);
    // Top, middle and bottom zooms are all covered, so the altitude mode can't depend on the level
    // of detail limits.
    for (int zoom = 0; zoom <= 3; ++zoom) {
        std::string text;
        ASSERT_EQ(context->tileDocument(zoom, 0, 0, ".jpg", {}, text, nullptr), 0);
        const XmlTree tree = parseXml(text);
        EXPECT_EQ(valueAt(CPLGetXMLNode(documentOf(tree), "Folder"), "GroundOverlay.gx:altitudeMode"),
                  "clampToSeaFloor");
    }
}

TEST(KmlContextTest, GarminModeListsGroundOverlaysAndWritesNoTileDocuments)
{
    KmlLayout layout = mercatorLayout();
    layout.garmin = true;
    // Starting at zoom 1 makes two root tiles, so the overlays have to be listed side by side and
    // in call order.
    layout.minZoom = 1;
    auto context = contextFor(layout);

    std::string childLinks;
    // The call succeeds and appends nothing, so the caller needs no special case for this mode.
    ASSERT_EQ(context->appendChildLink(2, 0, 0, childLinks, nullptr), 0);
    EXPECT_TRUE(childLinks.empty());

    std::string rootLinks;
    ASSERT_EQ(context->appendRootLink(1, 0, 0, ".jpg", rootLinks, nullptr), 0);
    ASSERT_EQ(context->appendRootLink(1, 1, 0, ".jpg", rootLinks, nullptr), 0);
    const XmlTree tree = parseXml(wrapped(rootLinks));
    const CPLXMLNode* document = documentOf(tree);
    EXPECT_TRUE(childrenNamed(document, "NetworkLink").empty());
    const auto overlays = childrenNamed(document, "GroundOverlay");
    ASSERT_EQ(overlays.size(), 2u);
    EXPECT_EQ(valueAt(overlays[0], "Icon.href"), "1/0/0.jpg");
    EXPECT_EQ(valueAt(overlays[1], "Icon.href"), "1/1/0.jpg");
    // The draw order is again twice the zoom, though here it is written inside the Icon.
    EXPECT_EQ(valueAt(overlays[1], "Icon.drawOrder"), "2");
    expectBounds(CPLGetXMLNode(overlays[1], "LatLonBox"), {0, 85.0511287798066, 180, 0});

    JobOnRasters setup;
    setup.add();
    ASSERT_TRUE(setup.prepare());
    auto writer = StoreWriter::create(setup.job, nullptr, &setup.error);
    ASSERT_NE(writer, nullptr) << errorMessage(&setup.error);
    // Success with an empty output folder is the point: the call is accepted, but no document
    // reaches the store. The writer comes from a real job so that a stray file would show up.
    ASSERT_EQ(context->writeTileDocument(*writer, 1, 0, 0, ".jpg", {}, &setup.error), 0);
    EXPECT_TRUE(filesUnder(setup.output).empty());
}

// --- jobs --------------------------------------------------------------------------------------

TEST(KmlEnabled, FollowsProfileStoreKindAndTheKmlOption)
{
    struct Case {
        const char* label;
        int profile;
        int storeKind;
        int kml;  // -1: not set
        int expected;
        int preset = -1;  // -1: not set
    };
    // With a folder store, geodetic jobs write KML unless it is switched off, and Mercator jobs
    // only when it is switched on. The raster profile and a custom grid without a coordinate
    // system stay off even with the option set, as do the other store kinds listed.
    const Case cases[] = {
        {"geodetic folder", kProfileGeodetic, kStoreFolder, -1, 1},
        {"geodetic folder, -kml 0", kProfileGeodetic, kStoreFolder, 0, 0},
        {"mercator folder", kProfileMercator, kStoreFolder, -1, 0},
        {"mercator folder, -kml", kProfileMercator, kStoreFolder, 1, 1},
        {"raster folder, -kml", kProfileRaster, kStoreFolder, 1, 0},
        {"custom grid without a system, -kml", kProfileCustom, kStoreFolder, 1, 0, kCustomPresetId},
        {"custom preset, -kml", kProfileCustom, kStoreFolder, 1, 1},
        {"geodetic sqlite", kProfileGeodetic, kStoreSqlite, 1, 0},
        {"geodetic mbtiles", kProfileGeodetic, kStoreMbtiles, 1, 0},
        {"geodetic cloud", kProfileGeodetic, kStoreCloud, 1, 0},
        {"geodetic mobile", kProfileGeodetic, kStoreMobile, 1, 0},
        {"geodetic geopackage", kProfileGeodetic, kStoreGeopackage, 1, 0},
    };
    for (const Case& c : cases) {
        TilingJob job;
        ASSERT_EQ(job.setProfile(c.profile), 0);
        job.setStoreKind(c.storeKind);
        // A negative entry skips the setter, so the case tests the default and not an explicit
        // value.
        if (c.kml >= 0) job.setKml(c.kml);
        if (c.preset >= 0) {
            ASSERT_EQ(job.setPreset(c.preset), 0);
        }
        EXPECT_EQ(kmlEnabled(job), c.expected) << c.label;
    }
}

// Writes the images and KML documents of tile 0/0/0 and its four children
// as the render loop does, then doc.kml.
struct KmlRender {
    // The children come first because the parent's document contains their links, and the root
    // document comes last for the same reason. A failed ASSERT only leaves this method, so callers
    // have to check HasFatalFailure before they use the result.
    void render(int naming)
    {
        setup.job.setTileNaming(naming);
        setup.job.setName(R"(Rivers & <"Lakes">)");
        setup.add(render_testing::kMercatorWorld, 512);
        ASSERT_TRUE(setup.prepare());
        ASSERT_EQ(setup.job.plan().minZoom, 0);
        // The 512-pixel world must give exactly zooms 0 and 1, since the tiles below are written
        // by fixed numbers.
        ASSERT_EQ(setup.job.plan().maxZoom, 1);
        writer = StoreWriter::create(setup.job, nullptr, &setup.error);
        ASSERT_NE(writer, nullptr) << errorMessage(&setup.error);
        context = KmlContext::create(setup.job, &setup.error);
        ASSERT_NE(context, nullptr) << errorMessage(&setup.error);

        // These three bytes are no real image; the tests look only at whether the file exists.
        const std::vector<uint8_t> image{'p', 'n', 'g'};
        // Each child gets a string of its own, so the links can be joined in a fixed order
        // afterwards.
        std::array<std::string, 4> ownLinks;
        const int children[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
        for (int i = 0; i < 4; ++i) {
            const int x = children[i][0], y = children[i][1];
            ASSERT_EQ(writer->writeTile(image, 1, x, y, ".png", 1, &setup.error), 0);
            ASSERT_EQ(context->writeTileDocument(*writer, 1, x, y, ".png", {}, &setup.error), 0)
                << errorMessage(&setup.error);
            ASSERT_EQ(context->appendChildLink(1, x, y, ownLinks[i], &setup.error), 0);
        }
        std::string parentLinks;
        appendChildLinks({&ownLinks[0], &ownLinks[1], &ownLinks[2], &ownLinks[3]}, parentLinks);
        ASSERT_EQ(writer->writeTile(image, 0, 0, 0, ".png", 1, &setup.error), 0);
        ASSERT_EQ(context->writeTileDocument(*writer, 0, 0, 0, ".png", parentLinks, &setup.error), 0);
        std::string rootLinks;
        ASSERT_EQ(context->appendRootLink(0, 0, 0, ".png", rootLinks, &setup.error), 0);
        ASSERT_EQ(writeRootDocument(setup.job, *writer, rootLinks, &setup.error), 0) << errorMessage(&setup.error);
    }

    // Every href of every KML file, resolved against the file's folder, with
    // the file it sits in.
    std::vector<std::pair<std::string, std::string>> resolvedHrefs() const
    {
        std::vector<std::pair<std::string, std::string>> hrefs;
        for (const std::string& file : filesUnder(setup.output)) {
            if (std::filesystem::path(file).extension() != ".kml") continue;
            const XmlTree tree = parseXml(readText(setup.outputFile(file)));
            collectHrefs(tree.get(), std::filesystem::path(file).parent_path(), file, hrefs);
        }
        return hrefs;
    }

    static void collectHrefs(const CPLXMLNode* node, const std::filesystem::path& folder, const std::string& file,
                             std::vector<std::pair<std::string, std::string>>& hrefs)
    {
        // The loop walks the siblings and the recursion goes down to the children, so every
        // element in the tree is visited.
        for (; node; node = node->psNext) {
            if (node->eType != CXT_Element) continue;
            if (std::string(node->pszValue) == "href") {
                // A null path asks for the text of the node itself.
                const std::string href = CPLGetXMLValue(node, nullptr, "");
                // The dots are resolved on the text alone, without touching the disk: in folder
                // 1/1, the href ../../1/1/0.png becomes 1/1/0.png, a path relative to the output
                // folder.
                hrefs.emplace_back(file, (folder / href).lexically_normal().string());
            }
            collectHrefs(node->psChild, folder, file, hrefs);
        }
    }

    // Members are destroyed in reverse order, so the context and the writer go before the job they
    // were created from.
    JobOnRasters setup;
    std::unique_ptr<StoreWriter> writer;
    std::unique_ptr<KmlContext> context;
};

TEST(KmlOnAJob, EveryHrefReachesAWrittenFileInEachNaming)
{
    for (int naming : {kTileNamingXyz, kTileNamingTms, kTileNamingZyx, kTileNamingQuadKey}) {
        SCOPED_TRACE(naming);
        KmlRender run;
        run.render(naming);
        // Without a complete render the hrefs would only add misleading failures.
        if (testing::Test::HasFatalFailure()) return;
        const auto hrefs = run.resolvedHrefs();
        // doc.kml -> 0's document; 0's document -> its image and four children;
        // each child's document -> its image.
        EXPECT_EQ(hrefs.size(), 1u + 5u + 4u);
        for (const auto& [file, target] : hrefs) {
            EXPECT_TRUE(std::filesystem::is_regular_file(run.setup.outputFile(target))) << file << " -> " << target;
        }
    }
}

TEST(KmlOnAJob, RootDocumentIsNamedAfterTheTilesetAndLooksAtTheInputs)
{
    KmlRender run;
    run.render(kTileNamingXyz);
    if (testing::Test::HasFatalFailure()) return;
    const JobOnRasters& setup = run.setup;
    const XmlTree tree = parseXml(readText(setup.outputFile("doc.kml")));
    const CPLXMLNode* document = documentOf(tree);
    EXPECT_EQ(valueAt(document, "name"), R"(Rivers & <"Lakes">)");
    std::string wkt;
    ASSERT_EQ(setup.job.tilingSrsWkt(&wkt), 0);
    double longitude = 0, latitude = 0, range = 0;
    // The expected camera comes from the same function over the job's input area, so this checks
    // that the right system and extent are handed on, not the formula itself.
    ASSERT_EQ(computeKmlLookAt(wkt, setup.job.plan().inputUnion, &longitude, &latitude, &range), 0);
    EXPECT_NEAR(numberAt(document, "LookAt.longitude"), longitude, 1e-9);
    EXPECT_NEAR(numberAt(document, "LookAt.latitude"), latitude, 1e-9);
    EXPECT_NEAR(numberAt(document, "LookAt.range"), range, 1e-6);
    // A range of 0 would leave the camera out, so the comparison above needs a real distance.
    EXPECT_GT(range, 0);
    const auto links = childrenNamed(document, "NetworkLink");
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(valueAt(links[0], "Link.href"), "0/0/0.kml");
}

TEST(KmlRootDocument, WithoutATilingSystemTheCameraFailsWith10_8)
{
    TilingJob job;
    // The raster profile has no coordinate system, so no longitude and latitude can be worked out.
    // The whole call then fails with domain 10 and code 8, and no document without a camera is
    // returned as a success.
    job.setProfile(kProfileRaster);
    std::string text;
    ErrorInfo error;
    EXPECT_EQ(rootDocumentText(job, {}, text, &error), -1);
    EXPECT_EQ(error.domain, 10);
    EXPECT_EQ(error.code, 8);
    EXPECT_STREQ(errorMessage(&error), "Can't compute KML vantage point");
}

}  // namespace
