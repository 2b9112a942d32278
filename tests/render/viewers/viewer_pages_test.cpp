/*
 * Builds viewer pages as strings and looks for expected fragments in them, without a browser. A
 * job is prepared over one raster, its facts go to the page writers together with fixed test
 * addresses, and the text that comes back is searched for parts that must or must not be there.
 * Where exact numbers matter, the tests overwrite the gathered facts before calling a page writer.
 * One fixture collects pages of jobs whose texts contain markup and quotes, and a second builds on
 * it to pass the inline scripts to Node.js, skipping where that is not installed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "job/tiling_job.h"
#include "render/describe/attribution_html.h"
#include "render/describe/tileset_facts.h"
#include "render/describe/web_text.h"
#include "render/viewers/viewer_pages.h"
#include "testkit/fixtures.h"
#include "testkit/prepared_job.h"
#include "testkit/program_lookup.h"
#include "testkit/program_run.h"

namespace {

using render_testing::JobOnRasters;

// West, south, east and north in degrees. The raster reaches the poles, but the Mercator pages are
// expected to stop at 85.051129 degrees, the limit of the square Web Mercator world.
const std::vector<double> kPagesWorld{-180, -90, 180, 90};
const std::vector<double> kPagesSwitzerland{5.96, 45.82, 10.49, 47.81};
const std::vector<double> kPagesBritain{-5, 50, 1, 55};
const std::vector<double> kPagesChina{100, 20, 120, 40};
// Empty bounds stand for a raster without georeference, as the raster profile cases need.
const std::vector<double> kNoGeoreference{};

// Addresses of their own, so that the pages do not depend on the build's configuration.
ViewerAddresses testAddresses()
{
    ViewerAddresses addresses;
    // The page cases expect the file paths to be added to these folders, for example
    // dist/leaflet.js to the first and dist/ol.js to the last.
    setLibraryFolders(addresses, "https://lib.test/leaflet", "https://lib.test/mouse", "https://lib.test/ol");
    // Only this script gets a hash, so the cases cover both forms of the tag: with integrity and
    // crossorigin for Leaflet, and with src alone for OpenLayers.
    addresses.leafletScript.integrity = "sha384-leafletjs";
    addresses.tileViewerScript = "https://content.test/tileviewer/v1/index.js";
    addresses.tileViewerStyle = "https://content.test/tileviewer/v1/index.css";
    addresses.googleMapsApi = "https://api.test/js";
    addresses.googleMapsKeyHelp = "https://help.test/key";
    addresses.emptyTile = "https://www.test/none.png";
    addresses.srsReference = "https://srs.test/";
    addresses.streetMapTiles = "https://street.test/{z}/{x}/{y}.png";
    addresses.streetMapTiles2x = "https://street.test/{z}/{x}/{y}@2x.png";
    addresses.streetMapCopyright = "https://street.test/copyright";
    addresses.openStreetMapTiles = "https://osm.test/{z}/{x}/{y}.png";
    addresses.openStreetMapCopyright = "https://osm.test/copyright";
    return addresses;
}

// Takes the whole route from the job to the text, gathering the facts anew at each call. The job
// must have been prepared.
std::string pageOf(const TilingJob& job, SideFileKind kind)
{
    return viewerPageText(job, gatherTilesetFacts(job, ""), kind, testAddresses());
}

// The bodies of the page's <script> elements that have no src.
std::vector<std::string> inlineScripts(const std::string& page)
{
    std::vector<std::string> scripts;
    size_t at = 0;
    while ((at = page.find("<script", at)) != std::string::npos) {
        const size_t tagEnd = page.find('>', at);
        // If the opening tag has no end, tagEnd is npos and this search finds nothing either, so
        // the check below covers both cases. A script without its closing tag ends the loop, and
        // the scripts found so far are returned.
        const size_t close = page.find("</script>", tagEnd);
        if (tagEnd == std::string::npos || close == std::string::npos) break;
        const std::string tag = page.substr(at, tagEnd - at);
        // The space before src keeps an attribute whose name merely ends in src from counting. The
        // body starts one character after the tag's closing bracket.
        if (tag.find(" src=") == std::string::npos) scripts.push_back(page.substr(tagEnd + 1, close - tagEnd - 1));
        // Going on from the closing tag is enough, because its slash keeps it from matching the
        // search for an opening one.
        at = close;
    }
    return scripts;
}

size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    // Moving on by one character counts overlapping matches too: "aa" is found twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The parts are compared byte for byte, so indentation and line breaks inside them count. The
// checks are not fatal, so one run lists all missing and unexpected parts of a page.
void expectParts(const std::string& page, const std::vector<std::string>& present,
                 const std::vector<std::string>& absent)
{
    for (const std::string& part : present) EXPECT_NE(page.find(part), std::string::npos) << "missing: " << part;
    for (const std::string& part : absent) EXPECT_EQ(page.find(part), std::string::npos) << "unexpected: " << part;
    // Applies to every page that passes through here, also when both lists are empty. A test text
    // must therefore not contain two opening braces itself.
    EXPECT_EQ(page.find("{{"), std::string::npos) << "a template field was left";
}

// A prepared job over one raster; every page test starts from one.
class PreparedJob {
public:
    // A constructor cannot use gtest's fatal assertions, which return from a void function. The
    // outcome is kept in prepared instead, and each test asserts it before it reads the job.
    PreparedJob(const std::function<void(TilingJob&)>& configure, const std::vector<double>& bounds)
    {
        // The settings come first, since prepare() works from the job as configured here.
        configure(setup.job);
        setup.add(bounds);
        prepared = setup.prepare();
    }
    JobOnRasters setup;
    bool prepared = false;
};

using F = TileFormatSelection;
// The first value chooses which of the two formats applies: Opaque takes the second field and
// gives .jpg tiles here, while Transparent in png32() takes the third and gives .png tiles.
void jpeg(TilingJob& job) { job.setTileFormat({F::Opaque, kFormatJpeg, kFormatPng8a}); }
void png32(TilingJob& job) { job.setTileFormat({F::Transparent, kFormatJpeg, kFormatPng32}); }
// The zoom range is left to the job, so the cases using a preset check the start of a resolution
// formula and not a full list of levels.
void customPreset(TilingJob& job, const char* name)
{
    job.setProfile(kProfileCustom);
    job.setPreset(job.findPreset(name));
}

// --- escaping ------------------------------------------------------------------------------

TEST(ViewerText, EachEscaperKeepsTheTextInItsPlace)
{
    // One text with everything that can end a place it is written to: a closing script tag, both
    // quotes, a backslash, an ampersand and backticks.
    const std::string hostile = "</script><b a='1'>\"q\" \\ & `x`";
    EXPECT_EQ(htmlText(hostile), "&lt;/script&gt;&lt;b a=&#39;1&#39;&gt;&quot;q&quot; \\ &amp; `x`");
    // The backtick is the one difference from htmlText(): in an attribute it becomes a character
    // reference too.
    EXPECT_EQ(htmlAttribute(hostile), "&lt;/script&gt;&lt;b a=&#39;1&#39;&gt;&quot;q&quot; \\ &amp; &#96;x&#96;");
    // Escaping the less-than sign is enough to keep a closing script tag or a comment start from
    // forming, so the greater-than sign and the ampersand stay. The double quotes are escaped
    // although single quotes surround the string.
    EXPECT_EQ(jsString(hostile), "'\\x3C/script>\\x3Cb a=\\'1\\'>\\\"q\\\" \\\\ & `x`'");
    // The second argument chooses the surrounding quote.
    EXPECT_EQ(jsString("a", '"'), "\"a\"");
    // Line ends, control characters and the two Unicode line separators.
    EXPECT_EQ(jsString("1\n2\r3\t4\x01 5\xE2\x80\xA8 6\xE2\x80\xA9 <!--"),
              "'1\\n2\\r3\\t4\\x01 5\\u2028 6\\u2029 \\x3C!--'");
    // Other UTF-8 passes through unchanged.
    EXPECT_EQ(jsString("Z\xC3\xBCrich \xE2\x80\x94"), "'Z\xC3\xBCrich \xE2\x80\x94'");
    EXPECT_EQ(scriptJson("[{\"id\":\"</script>\xE2\x80\xA8\"}]"), "[{\"id\":\"\\u003c/script>\\u2028\"}]");
    // Encoding goes byte by byte, so the two UTF-8 bytes of the accented letter give %C3%A9. A
    // space becomes %20 and not a plus sign, and the tilde, hyphen, dot and underscore stay.
    EXPECT_EQ(urlQueryValue("a b&c=d/\xC3\xA9~-._"), "a%20b%26c%3Dd%2F%C3%A9~-._");
}

struct SanitizeCase {
    const char* input;
    const char* output;
};

// In these cases an element outside the kept set loses its tags, while script, style and iframe
// lose their content as well. A link whose address is refused stays as a bare a element, so its
// text still shows.
TEST(ViewerText, AttributionKeepsOnlyHarmlessHtml)
{
    // The address is judged after character references are decoded, or the case that spells a
    // letter of the scheme as &#x61; would get through. Tag names come out in lower case and
    // attribute values in double quotes, whatever the input used. Elements left open are closed at
    // the end, a stray closing tag is dropped, and so is a tag that is cut off.
    const SanitizeCase cases[] = {
        {"&copy; <a href=\"https://owner.test/?a=1&amp;b=2\">Owner</a>",
         "&copy; <a href=\"https://owner.test/?a=1&amp;b=2\">Owner</a>"},
        {"<B>bold</B> <i>i</i> <em>e</em> <strong>s</strong><br/><span>t</span>",
         "<b>bold</b> <i>i</i> <em>e</em> <strong>s</strong><br><span>t</span>"},
        {"<a href='mailto:me@owner.test' target=_blank title=x>mail</a>", "<a href=\"mailto:me@owner.test\">mail</a>"},
        {"<a href=http://owner.test>unquoted</a>", "<a href=\"http://owner.test\">unquoted</a>"},
        // Scripts, handlers and other schemes go; their text content stays as text.
        {"<a href=\"javascript:alert(1)\" onclick=\"alert(2)\">x</a>", "<a>x</a>"},
        {"<a href=\"jav&#x61;script:alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\" javascript:alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\"java\tscript:alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\"data:text/html,x\">x</a>", "<a>x</a>"},
        {"<a href=\"/relative\">x</a>", "<a>x</a>"},
        {"<span style=\"x\" onmouseover=\"alert(1)\">t</span>", "<span>t</span>"},
        {"<img src=x onerror=alert(1)>text", "text"},
        {"a<script>alert(1)</script>b<STYLE>*{}</style>c", "abc"},
        {"</script><script>alert(1)</script>", ""},
        {"<svg><script>alert(1)</script></svg>after", "after"},
        {"<!-- <a href=x> -->kept<!bogus>", "kept"},
        {"<iframe src=x>inside</iframe>", ""},
        // Broken markup is repaired.
        {"<b><i>open", "<b><i>open</i></b>"},
        {"<b>one</i>two</b></b>", "<b>onetwo</b>"},
        {"<b>unfinished <a href=\"https://x", "<b>unfinished </b>"},
        {"1 < 2 > 0 & \"q\" 'a' &unknown", "1 &lt; 2 &gt; 0 &amp; &quot;q&quot; &#39;a&#39; &amp;unknown"},
        {"&#169; &#xA9; &amp;", "&#169; &#xA9; &amp;"},
    };
    for (const SanitizeCase& c : cases) EXPECT_EQ(sanitizeAttributionHtml(c.input), c.output) << c.input;
}

// --- page variants -------------------------------------------------------------------------------

struct PageCase {
    // Only names the case in failure messages.
    const char* label;
    std::function<void(TilingJob&)> configure;
    std::vector<double> bounds;
    // Given by the case itself, so a page can be asked for without looking at which pages the job
    // plans.
    SideFileKind kind;
    std::vector<std::string> present;
    // Building blocks of other variants, which shows that a choice leaves out the alternatives as
    // well as adding its own part.
    std::vector<std::string> absent;
};

// The row and column formulas in the fragments can be traced by hand. The TMS flip turns row 0 at
// zoom 2 into 4 - 0 - 1 = 3. The centred grid takes 2 from both numbers at zoom 2, so columns 0 to
// 3 become -2 to 1; at zoom 0 nothing is taken off.
TEST(ViewerPages, EachVariantWritesItsBuildingBlocks)
{
    using K = SideFileKind;
    // The inner function copies the value, because it is called long after the outer call has
    // returned.
    const auto naming = [](int value) { return [value](TilingJob& job) { job.setTileNaming(value); }; };
    // Tile sizes appear only where they are needed: the ordinary Mercator pages must not mention
    // one, a raster job writes 512 by 512, and the uk_osgb grid pushes one size per zoom.
    // Resolutions of a preset halve with each level, so 2048 at zoom 0 gives 1024 at zoom 1.
    const PageCase cases[] = {
        {"google maps, jpeg baselayer", jpeg, kPagesWorld, K::GoogleMapsViewer,
         {"<title>out</title>", "isPng: false,", "mapTypeId: 'velmora',",
          "backgroundColor: 'rgb(255,255,255)',", "map.mapTypes.set('velmora', velmora);",
          "minZoom: mapMinZoom,\n        maxZoom: mapMaxZoom\n", "return z + '/' + x + '/' + y + '.jpg';",
          "alt: \"Rendered with Velmora Engine\",", "return 'https://www.test/none.png';",
          "mapTypeIds: ['velmora', 'roadmap', 'satellite', 'hybrid', 'terrain']",
          "new google.maps.LatLng(-85.051129, -180.000000)", "<body onload=\"init()\">"},
         {"setMapTypeId('satellite')", "opacity: 1.0", "tileQuadKey"}},
        {"google maps, png32 overlay", png32, kPagesWorld, K::GoogleMapsViewer,
         {"isPng: true,", "opacity: 1.0\n", "map.setMapTypeId('satellite');", "map.overlayMapTypes.insertAt(0, velmora);"},
         {"mapTypes.set(", "backgroundColor"}},
        {"google maps, tms", naming(kTileNamingTms), kPagesWorld, K::GoogleMapsViewer,
         {"y = Math.pow(2, z) - y - 1; return z + '/' + x + '/' + y + '.png';"}, {}},
        {"google maps, zyx", naming(kTileNamingZyx), kPagesWorld, K::GoogleMapsViewer,
         {"return z + '/' + y + '/' + x + '.png';"}, {}},
        {"google maps, quadkey", naming(kTileNamingQuadKey), kPagesWorld, K::GoogleMapsViewer,
         {"// special case, Velmora specific", "var mask = 1 << (i - 1);",
          "return z + '/' + tileQuadKey(x, y, z) + '.png';"},
         {}},
        {"index, baselayer", [](TilingJob& job) { jpeg(job); job.setBackgroundColor({16, 32, 48}); }, kPagesWorld,
         K::TileViewerIndex,
         {"<link rel=\"stylesheet\" href=\"https://content.test/tileviewer/v1/index.css\">",
          "<script src=\"https://content.test/tileviewer/v1/index.js\"></script>",
          "var data = {\n        \"name\": \"out\",\n",
          "        \"version\": \"1.0.0\",\n        \"description\": \"\",\n        \"type\": \"baselayer\",\n"
          "      \"color\": \"#102030\",\n        \"format\": \"jpg\",\n",
          "        \"bounds\": \"-180.00000000,-85.05112878,",
          "        \"scale\": \"1.000000\",\n        \"profile\": \"mercator\"\n};\ntileserver(data);"},
         {"\"scheme\""}},
        {"index, zyx overlay", naming(kTileNamingZyx), kPagesWorld, K::TileViewerIndex,
         {"\"type\": \"overlay\",", "        \"scheme\": \"zyx\",\n"}, {"\"color\""}},
        {"leaflet, jpeg baselayer", jpeg, kPagesWorld, K::LeafletViewer,
         {"<meta http-equiv=\"imagetoolbar\" content=\"no\">",
          "<script src=\"https://lib.test/leaflet/dist/leaflet.js\" integrity=\"sha384-leafletjs\" "
          "crossorigin=\"anonymous\"></script>",
          "<link rel=\"stylesheet\" href=\"https://lib.test/mouse/src/L.Control.MousePosition.css\">",
          "var mapExtent = [-180.00000000, -85.05112878, ", "var crs = L.CRS.Simple;",
          "layer = L.tileLayer('{z}/{x}/{y}.jpg', options).addTo(map);", "tms: false", "opacity: 1.0,",
          "bounds: bounds,", "<input id=\"slider\" type=\"range\" min=\"0\" max=\"1\" step=\"0.1\" value=\"1\">",
          "layer.setOpacity(this.value);"},
         {"osm.test", "zoomOffset", "tileSize"}},
        {"leaflet, tms overlay", naming(kTileNamingTms), kPagesWorld, K::LeafletViewer,
         {"tms: true", "L.tileLayer('https://osm.test/{z}/{x}/{y}.png', {",
          "attribution: '\\x3Ca href=\\\"https://osm.test/copyright\\\">&copy; OpenStreetMap contributors\\x3C/a>'"},
         {"crossOrigin", "minZoom: 1,"}},
        {"leaflet, quadkey", naming(kTileNamingQuadKey), kPagesWorld, K::LeafletViewer,
         {"var TileAddressLayer = L.TileLayer.extend({", "var z = this._getZoomForUrl();",
          "layer = new TileAddressLayer('', options).addTo(map);"},
         {}},
        {"leaflet, zyx", naming(kTileNamingZyx), kPagesWorld, K::LeafletViewer, {"L.tileLayer('{z}/{y}/{x}.png'"}, {}},
        {"openlayers, jpeg baselayer", jpeg, kPagesWorld, K::OpenLayersViewer,
         {"<script src=\"https://lib.test/ol/dist/ol.js\"></script>",
          "<link rel=\"stylesheet\" href=\"https://lib.test/ol/ol.css\">", "#map { background-color: #FFFFFF; }",
          "var mapExtent = ol.proj.transformExtent([-180.000000, -85.051129, ", "85.051129], 'EPSG:4326', 'EPSG:3857');",
          "extent: mapExtent,", "url: '{z}/{x}/{y}.jpg'", "tilePixelRatio: 1.00000000,",
          "source: new ol.source.OSM({\n          url: 'https://osm.test/{z}/{x}/{y}.png',",
          "layers: [mapLayer, layer],", "layer.setOpacity(parseFloat(this.value));"},
         {"polyfill", "tileSize"}},
        {"openlayers, tms overlay", naming(kTileNamingTms), kPagesWorld, K::OpenLayersViewer,
         {"url: '{z}/{x}/{-y}.png'"}, {"background-color"}},
        {"openlayers, zyx", naming(kTileNamingZyx), kPagesWorld, K::OpenLayersViewer, {"url: '{z}/{y}/{x}.png'"}, {}},
        {"openlayers, quadkey", naming(kTileNamingQuadKey), kPagesWorld, K::OpenLayersViewer,
         {"tileUrlFunction: function (coord) {", "var y = coord[2];", "tileQuadKey(x, y, z)"}, {"url: '{z}"}},
        {"openlayers, scale 2", [](TilingJob& job) { job.setScale(2.0); }, kPagesWorld, K::OpenLayersViewer,
         {"tilePixelRatio: 2.00000000,"}, {}},
        {"grid openlayers, ch_lv95", [](TilingJob& job) { customPreset(job, "ch_lv95"); }, kPagesSwitzerland,
         K::OpenLayersGridViewer,
         {"var projection = ol.proj.get('EPSG:2056') || new ol.proj.Projection({", "units: 'm',",
          "      // https://srs.test/2056\n", "// proj4.defs('EPSG:2056', '+proj=somerc",
          "for (var z = 0; z <= ", "mapResolutions.push(2048.00000000 / Math.pow(2, z));",
          "#slider { position: absolute; top: 30px;", "#map { background-color: #FFFFFF; }",
          "maxResolution: mapTileGrid.getResolution(mapMinZoom),", "constrainOnlyCenter: true",
          "map.addControl(new ol.control.MousePosition({", "url: '{z}/{x}/{y}.png'", "extent: tileExtent,"},
         {"var mapMaxResolution", "tileSizes", "var tileWidth"}},
        {"grid leaflet, ch_lv95", [](TilingJob& job) { customPreset(job, "ch_lv95"); }, kPagesSwitzerland,
         K::LeafletGridViewer,
         {"<meta name=\"apple-mobile-web-app-capable\" content=\"yes\">", "var mapMaxResolution = ",
          "var mapMinResolution = Math.pow(2, mapMaxZoom) * mapMaxResolution;", "var crs = L.CRS.Simple;",
          "crs.transformation = new L.Transformation(1, -tileExtent[0], -1, tileExtent[3]);",
          "return Math.pow(2, zoom) / mapMinResolution;", "noWrap: true,", "tms: false",
          "var layer = L.tileLayer('{z}/{x}/{y}.png', options);", "L.control.mousePosition().addTo(map);",
          "crs.unproject(L.point(mapExtent[2], mapExtent[3])),"},
         {"tileSize"}},
        {"grid openlayers, raster", [](TilingJob& job) { job.setProfile(kProfileRaster); }, kNoGeoreference,
         K::OpenLayersGridViewer,
         {"ol.proj.get('PIXELS')", "units: 'pixels',", "var mapMaxResolution = ", "top: 10px;",
          "mapResolutions.push(Math.pow(2, mapMaxZoom - z) * mapMaxResolution);", "var tileWidth = 512;",
          "tileSize: [tileWidth, tileHeight],"},
         {"MousePosition", "proj4.defs"}},
        {"grid leaflet, raster tms",
         [](TilingJob& job) {
             // With the raster profile, Leaflet gets a tile layer class of its own that computes
             // the row in a function, although the page also writes the tms option.
             job.setProfile(kProfileRaster);
             job.setTileNaming(kTileNamingTms);
         },
         kNoGeoreference, K::LeafletGridViewer,
         {"tileSize: L.point(512, 512),", "tms: true", "y = Math.pow(2, z) - y - 1; return z + '/' + x + '/' + y + '.png';",
          "var layer = new TileAddressLayer('', options);"},
         {}},
        {"grid openlayers, custom tms", [](TilingJob& job) { job.setProfile(kProfileCustom); job.setTileNaming(kTileNamingTms); },
         kPagesWorld, K::OpenLayersGridViewer,
         {"ol.proj.get('EPSG:4326')", "units: 'degrees',", "y = Math.pow(2, z) - y - 1;"}, {"{-y}"}},
        {"grid openlayers, uk_osgb tile sizes", [](TilingJob& job) { customPreset(job, "uk_osgb"); }, kPagesBritain,
         K::OpenLayersGridViewer,
         {"var tileSizes = [];", "mapResolutions.push(2500.00000000 / Math.pow(2, z));\n        tileSizes.push([200, 200]);",
          "tileSizes: tileSizes,"},
         {"var tileWidth", "tileSize: [tileWidth"}},
        {"grid openlayers, centred baidu", [](TilingJob& job) { customPreset(job, "baidu"); }, kPagesChina,
         K::OpenLayersGridViewer,
         {"if (z > 0) { x -= Math.pow(2, z - 1); y -= Math.pow(2, z - 1); } return z + '/' + x + '/' + y + '.png';"},
         {"url: '{z}"}},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A new job for each case, so no setting carries over to the next.
        PreparedJob job(c.configure, c.bounds);
        // Ends the whole test and not just this case, so the cases after it do not run.
        ASSERT_TRUE(job.prepared);
        expectParts(pageOf(job.setup.job, c.kind), c.present, c.absent);
    }
}

TEST(ViewerPages, GoogleMapsKeyGoesIntoTheScriptAddressAndTheViewerData)
{
    // The key holds the characters that matter in its two places: the ampersand would start a new
    // query parameter, the quotes would end an attribute or a string, and the less-than sign could
    // open a tag.
    PreparedJob withKey([](TilingJob& job) { job.setGoogleMapsApiKey("k&y'<\""); }, kPagesWorld);
    ASSERT_TRUE(withKey.prepared);
    // In the address the key is percent-encoded, and the separator after it is written as
    // &amp;amp; because the address stands in an attribute.
    expectParts(pageOf(withKey.setup.job, SideFileKind::GoogleMapsViewer),
                {"<script src=\"https://api.test/js?key=k%26y%27%3C%22&amp;sensor=false\"></script>"},
                {"YOUR_API_KEY"});
    // The same key stands in a script string here, so the ampersand stays as it is and the quotes
    // get a backslash.
    expectParts(pageOf(withKey.setup.job, SideFileKind::TileViewerIndex), {"var GOOGLEMAPS_KEY = 'k&y\\'\\x3C\\\"';"},
                {"YOUR-API-KEY"});

    PreparedJob withoutKey([](TilingJob&) {}, kPagesWorld);
    ASSERT_TRUE(withoutKey.prepared);
    expectParts(pageOf(withoutKey.setup.job, SideFileKind::GoogleMapsViewer),
                {"<script src=\"https://api.test/js?sensor=false\"></script>\n"
                 "    <!-- A Google Maps API key is needed to show this page: see https://help.test/key -->\n"
                 "    <!-- <script src=\"https://api.test/js?key=YOUR_API_KEY&amp;sensor=false\"></script> -->"},
                {});
    // The absent part begins with a line break, so it matches only an active statement and not the
    // commented example that must be there.
    expectParts(pageOf(withoutKey.setup.job, SideFileKind::TileViewerIndex),
                {"// var GOOGLEMAPS_KEY = 'YOUR-API-KEY';"}, {"\nvar GOOGLEMAPS_KEY ="});
}

TEST(ViewerPages, HostingKeyChoosesTheStreetBasemap)
{
    // The space, the ampersand and the quote have to arrive percent-encoded, as a%20b%26c%27, in
    // the tile address.
    PreparedJob job([](TilingJob& job) { job.setHostingKey("a b&c'"); }, kPagesWorld);
    ASSERT_TRUE(job.prepared);
    expectParts(pageOf(job.setup.job, SideFileKind::LeafletViewer),
                {"L.tileLayer('https://street.test/{z}/{x}/{y}.png?key=a%20b%26c%27', {\n        minZoom: 1,",
                 "&copy; Velmora\\x3C/a> \\x3Ca href=\\\"https://osm.test/copyright\\\">", "crossOrigin: true"},
                {"osm.test/{z}"});
    expectParts(pageOf(job.setup.job, SideFileKind::OpenLayersViewer),
                {"source: new ol.source.XYZ({\n          url: 'https://street.test/{z}/{x}/{y}.png?key=a%20b%26c%27',",
                 "crossOrigin: 'anonymous'"},
                {"ol.source.OSM"});

    // The job's scale chooses the basemap address as well: at scale 2 the address for doubled
    // tiles is used.
    PreparedJob doubled([](TilingJob& job) { job.setHostingKey("k"); job.setScale(2.0); }, kPagesWorld);
    ASSERT_TRUE(doubled.prepared);
    expectParts(pageOf(doubled.setup.job, SideFileKind::OpenLayersViewer),
                {"url: 'https://street.test/{z}/{x}/{y}@2x.png?key=k'"}, {});
}

struct WmtsCase {
    int tileSize;
    std::vector<std::string> leaflet;
    std::vector<std::string> leafletAbsent;
    // Zero for 256 pixels, the size the page leaves unwritten.
    size_t openLayersTileSizes;  // tile layer and basemap
};

// Leaflet counts zooms for 256-pixel tiles, so larger ones need an offset. 512 is 256 doubled once
// and gives -1, 1024 is doubled twice and gives -2. 768 is no power of two times 256, so it gets
// its tile size but no offset.
TEST(ViewerPages, WmtsCopyShowsItsTileSizeAndZoomOffset)
{
    PreparedJob job(jpeg, kPagesWorld);
    ASSERT_TRUE(job.prepared);
    const TilesetFacts tileset = gatherTilesetFacts(job.setup.job, "");
    const WmtsCase cases[] = {
        {512, {"tileSize: L.point(512, 512)", "zoomOffset: -1", "var mapMinZoom = 1;"}, {}, 2},
        {1024, {"tileSize: L.point(1024, 1024)", "zoomOffset: -2", "var mapMinZoom = 2;"}, {}, 2},
        {768, {"tileSize: L.point(768, 768)", "var mapMinZoom = 0;"}, {"zoomOffset"}, 2},
        {256, {"var mapMinZoom = 0;"}, {"zoomOffset", "tileSize"}, 0},
    };
    for (const WmtsCase& c : cases) {
        SCOPED_TRACE(c.tileSize);
        // The tile set has zooms 0 to 3; the expected limits below start from these two numbers.
        ViewerFacts facts = gatherViewerFacts(job.setup.job, tileset.wgs84Bounds, 0, 3, true, ".jpg");
        // The facts are changed after they were gathered, so no WMTS source is needed. The job is
        // an opaque one, whose Leaflet page has no basemap otherwise.
        facts.copiesWmts = true;
        facts.tileWidth = facts.tileHeight = c.tileSize;
        const std::string leaflet = leafletPage(facts, testAddresses());
        std::vector<std::string> present = c.leaflet;
        present.push_back("L.tileLayer('https://osm.test/{z}/{x}/{y}.png'");  // a basemap under every WMTS copy
        // Map zooms are the tile zooms plus the offset. With 512-pixel tiles the least zoom 0
        // becomes 1, and the page opens one level above the least native zoom shifted in the same
        // way.
        present.push_back("map.setZoom(" + std::to_string(facts.smallestNativeMinZoom + facts.zoomOffset() + 1) + ");");
        present.push_back("var mapMaxZoom = " + std::to_string(3 + facts.zoomOffset()) + ";");
        expectParts(leaflet, present, c.leafletAbsent);
        const std::string tileSize = "tileSize: [" + std::to_string(c.tileSize) + ", " + std::to_string(c.tileSize) + "]";
        // Counts the text twice where it is written, as the basemap must have the same tile size
        // as the layer over it to share its zoom levels.
        EXPECT_EQ(countOf(openLayersPage(facts, testAddresses()), tileSize), c.openLayersTileSizes);
    }
}

// Each page writes west, south, east and north, and the least and greatest
// zoom, from their own values: bounds none of which is another's negation
// and two zooms show a mix-up.
TEST(ViewerPages, EveryPageWritesTheBoundsAndZoomsOfItsTileSet)
{
    // Two jobs, because the grid pages describe a custom profile and the others a Mercator one.
    PreparedJob mercator(jpeg, kPagesWorld);
    PreparedJob grid([](TilingJob& job) { job.setProfile(kProfileCustom); }, kPagesWorld);
    ASSERT_TRUE(mercator.prepared && grid.prepared);
    const Bounds bounds{-12.5, -33.25, 47.75, 61.125};
    const ViewerFacts facts = gatherViewerFacts(mercator.setup.job, bounds, 2, 7, true, ".jpg");
    ViewerFacts gridFacts = gatherViewerFacts(grid.setup.job, bounds, 2, 7, true, ".png");
    // The grid pages write these two extents and not the geographic bounds. All eight numbers
    // differ from each other and from the bounds, so a page that takes the wrong field fails.
    gridFacts.extent = {-101.5, -22.75, 33.5, 44.25};
    gridFacts.tileExtent = {-170.5, -80.25, 150.75, 85.5};
    // Shared by the pages with a script of this form. The index page writes the zooms as JSON
    // strings and has its own expectation.
    const std::string zooms = "var mapMinZoom = 2;\n      var mapMaxZoom = 7;";
    const std::string gridExtents[] = {"var mapExtent = [-101.50000000, -22.75000000, 33.50000000, 44.25000000];",
                                       "var tileExtent = [-170.50000000, -80.25000000, 150.75000000, 85.50000000];"};
    // OpenLayers gets six decimals where Leaflet gets eight. Google Maps takes latitude before
    // longitude, so its corners below read south, west and then north, east.
    const std::string mercatorExtent =
        "ol.proj.transformExtent([-12.500000, -33.250000, 47.750000, 61.125000], 'EPSG:4326', 'EPSG:3857');";
    const std::tuple<const char*, std::string, std::vector<std::string>> pages[] = {
        {"leaflet", leafletPage(facts, testAddresses()),
         {"var mapExtent = [-12.50000000, -33.25000000, 47.75000000, 61.12500000];", zooms}},
        {"google maps", googleMapsPage(facts, testAddresses()),
         {"new google.maps.LatLng(-33.250000, -12.500000),\n        new google.maps.LatLng(61.125000, 47.750000));",
          zooms}},
        {"openlayers", openLayersPage(facts, testAddresses()), {mercatorExtent, zooms}},
        {"vector", vectorPage(facts, testAddresses()), {mercatorExtent, zooms}},
        {"index", tileViewerIndexPage(facts, testAddresses()),
         {"\"minzoom\": \"2\",\n        \"maxzoom\": \"7\",\n",
          "\"bounds\": \"-12.50000000,-33.25000000,47.75000000,61.12500000\","}},
        {"grid leaflet", leafletGridPage(gridFacts, testAddresses()), {gridExtents[0], gridExtents[1], zooms}},
        {"grid openlayers", openLayersGridPage(gridFacts, testAddresses()), {gridExtents[0], gridExtents[1], zooms}},
    };
    // The name only labels failures; an empty absent list still lets expectParts() look for
    // leftover template fields.
    for (const auto& [name, page, present] : pages) {
        SCOPED_TRACE(name);
        expectParts(page, present, {});
    }
}

struct CenterCase {
    Bounds bounds;
    double longitude;
};

TEST(ViewerPages, BoundsAcrossTheAntimeridian)
{
    // A west greater than the east means the bounds cross the antimeridian, and 360 is added to
    // the east before halving. 160 and -170 give (160 + 190) / 2 = 175. 120 and -100 give 190,
    // which is brought back to -170. The last case has west below east, so it spans nearly the
    // whole world around 0.
    const CenterCase cases[] = {
        {{170, -10, -170, 10}, 180}, {{160, -10, -170, 10}, 175}, {{120, -10, -100, 10}, -170}, {{-170, -10, 170, 10}, 0},
    };
    for (const CenterCase& c : cases) {
        double longitude = 0, latitude = 0;
        viewerCenter(c.bounds, &longitude, &latitude);
        EXPECT_DOUBLE_EQ(longitude, c.longitude);
        EXPECT_DOUBLE_EQ(latitude, 0);
    }
    PreparedJob job([](TilingJob&) {}, kPagesWorld);
    ASSERT_TRUE(job.prepared);
    const ViewerFacts facts = gatherViewerFacts(job.setup.job, {170, -10, -170, 10}, 0, 3, false, ".png");
    // The OpenLayers and vector pages then centre on a point instead of writing an extent, since
    // 170 to -170 would read as a range running backwards. The Leaflet page leaves out the bounds
    // of its layer.
    EXPECT_TRUE(facts.crossesAntimeridian);
    expectParts(openLayersPage(facts, testAddresses()), {"ol.proj.fromLonLat([180.000000, 0.000000])"},
                {"var mapExtent", "extent: mapExtent"});
    expectParts(vectorPage(facts, testAddresses()), {"ol.proj.fromLonLat([180.000000, 0.000000])"},
                {"var mapExtent", "extent: mapExtent"});
    expectParts(leafletPage(facts, testAddresses()), {}, {"bounds: bounds"});
}

TEST(ViewerPages, VectorPageListsTheLayersFromTheirJson)
{
    PreparedJob job([](TilingJob&) {}, kPagesWorld);
    ASSERT_TRUE(job.prepared);
    ViewerFacts facts = gatherViewerFacts(job.setup.job, {-10, -10, 10, 10}, 0, 5, true, ".pbf");
    // Layer names come from the tile data and end up inside a script, so the second one tries to
    // close it.
    facts.vectorLayers = "[{\"id\": \"water\"}, {\"id\": \"</script><script>alert(1)</script>\"}]";
    const std::string page = vectorPage(facts, testAddresses());
    // The names and property values must be put on the page as text nodes or textContent. The
    // absent innerHTML guards this: with it, a name could become markup when the page runs, even
    // if the script's source is well escaped.
    expectParts(page,
                {"var vlayers = [{\"id\": \"water\"}, {\"id\": \"\\u003c/script>\\u003cscript>alert(1)\\u003c/script>\"}];",
                 "Please upload this directory to a web hosting or run a simple web server!", "skipalert=",
                 "> Show basemap</label>", "format: new ol.format.MVT(),", "tileSize: 512", "tilePixelRatio: 8,",
                 "url: '{z}/{x}/{y}.pbf'", "opacity: 0.2,", "zoom: 1,", "item.appendChild(document.createTextNode(name));",
                 "row.textContent = key + ': ' + properties[key];", "function brightColor(layerName, alpha)",
                 "polygonOutline: brightColor(layerName, 0.6),"},
                {"innerHTML"});
    // A text that closed or opened a script element would make the two counts differ.
    EXPECT_EQ(countOf(page, "<script"), countOf(page, "</script>"));
}

// Pages of a job whose name and attribution try to break out of every place they are written to.
class HostileTexts : public testing::Test {
protected:
    // Closes and opens a script, holds both quotes and a backslash, and ends with a Unicode line
    // separator and the start of an HTML comment.
    static constexpr char kName[] = "</script><script>alert(1)</script>'\"\\ \xE2\x80\xA8<!--";
    // Of this only the two links may remain: the first without its address and handler, the second
    // with its ampersand escaped.
    static constexpr char kAttribution[] =
        "<img src=x onerror=alert(2)><a href=\"javascript:alert(3)\" onclick=\"alert(4)\">Data</a> "
        "<a href=\"https://ok.test/?a=1&b=2\">Owner</a></script><script>alert(5)</script>";

    // The order of the pages matters: each job adds its planned viewers and then one vector page,
    // so the last page of all is a vector page. The colour test relies on that.
    void SetUp() override
    {
        for (const auto& [configure, bounds] : jobs()) {
            PreparedJob job(configure, bounds);
            // A fatal failure here keeps the test body from running on an incomplete list.
            ASSERT_TRUE(job.prepared);
            const TilesetFacts tileset = gatherTilesetFacts(job.setup.job, "");
            for (const SideFile& file : plannedSideFiles(job.setup.job)) {
                // The planned side files can include files that are not pages, so only viewers are
                // kept.
                if (isViewer(file.kind)) pages.push_back(viewerPageText(job.setup.job, tileset, file.kind, testAddresses()));
            }
            // The raster jobs plan no vector page themselves, so it is written from facts made for
            // it, with a layer name that holds a script.
            ViewerFacts facts = gatherViewerFacts(job.setup.job, tileset.wgs84Bounds, 0, 2, true, ".pbf");
            facts.vectorLayers = "[{\"id\": \"</script><script>alert(6)</script>\"}]";
            pages.push_back(vectorPage(facts, testAddresses()));
        }
    }

    static std::vector<std::pair<std::function<void(TilingJob&)>, std::vector<double>>> jobs()
    {
        // The functions below copy this one, as they are called after jobs() has returned.
        const auto hostile = [](TilingJob& job) {
            job.setName(kName);
            job.setAttribution(kAttribution);
            job.setGoogleMapsApiKey("</script>'");
            job.setHostingKey("</script>'");
        };
        return {{hostile, kPagesWorld},
                {[hostile](TilingJob& job) { hostile(job); job.setTileNaming(kTileNamingQuadKey); }, kPagesWorld},
                {[hostile](TilingJob& job) { hostile(job); customPreset(job, "ch_lv95"); }, kPagesSwitzerland},
                {[hostile](TilingJob& job) { hostile(job); customPreset(job, "uk_osgb"); job.setTileNaming(kTileNamingTms); },
                 kPagesBritain},
                {[hostile](TilingJob& job) { hostile(job); job.setProfile(kProfileRaster); }, kNoGeoreference}};
    }

    std::vector<std::string> pages;
};

TEST_F(HostileTexts, StayInsideTheirPlaces)
{
    // Four Mercator pages, three with quadkeys, two of each grid job, and a vector page for each job.
    ASSERT_EQ(pages.size(), 4u + 3 + 2 + 2 + 2 + 5);
    // The sanitized attribution comes first and the default one follows after a comma; the whole
    // is then escaped as a script string.
    const std::string attribution = jsString("<a>Data</a> <a href=\"https://ok.test/?a=1&amp;b=2\">Owner</a>, " +
                                             defaultAttribution(false));
    for (const std::string& page : pages) {
        SCOPED_TRACE(page.substr(0, 400));
        // The line separator may stay in the title, where it is ordinary text; only script strings
        // need it escaped. The absent parts are things that would run if they came through, plus
        // the text of a script that has to vanish with its element.
        expectParts(page,
                    {"<title>&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;&#39;&quot;\\ \xE2\x80\xA8&lt;!--</title>"},
                    {"<script>alert", "javascript:", "onerror", "onclick", "<img", "alert(5)"});
        // No element was closed or opened by the texts.
        EXPECT_EQ(countOf(page, "<script"), countOf(page, "</script>"));
        // Only the pages that load OpenLayers write the credit under this name.
        if (page.find("ol.js") != std::string::npos) {
            EXPECT_NE(page.find("attributions: " + attribution), std::string::npos);
        }
    }
}

// --- the scripts themselves, checked by Node.js ------------------------------------------------

class NodeScripts : public HostileTexts {
protected:
    void SetUp() override
    {
        // Looked for first, so that no job is prepared when the test is skipped anyway. The skip
        // returns from SetUp.
        node = fixtures::findProgram("node");
        if (node.empty()) GTEST_SKIP() << "node is not installed";
        HostileTexts::SetUp();
    }

    // A new script file made of the text.
    std::string writeScript(const std::string& text)
    {
        // The counter gives each script its own file, so that checks running at the same time do
        // not overwrite one another.
        const std::string path = folder.file("script" + std::to_string(++scriptCount) + ".js");
        // The temporary stream is closed when the statement ends, so Node.js reads a complete
        // file.
        std::ofstream(path) << text;
        return path;
    }

    std::string node;
    fixtures::TempFolder folder;
    int scriptCount = 0;
};

TEST_F(NodeScripts, EveryInlineScriptIsValidJavaScript)
{
    // Adds the pages of a job with default settings, so that ordinary texts are parsed as well as
    // the difficult ones.
    PreparedJob plain([](TilingJob&) {}, kPagesWorld);
    ASSERT_TRUE(plain.prepared);
    const TilesetFacts tileset = gatherTilesetFacts(plain.setup.job, "");
    for (const SideFile& file : plannedSideFiles(plain.setup.job)) {
        if (isViewer(file.kind)) pages.push_back(viewerPageText(plain.setup.job, tileset, file.kind, testAddresses()));
    }
    // The set drops repeated scripts, so equal text is checked once. Its elements also keep their
    // addresses, which the pointers stored below depend on.
    std::set<std::string> scripts;
    for (const std::string& page : pages) {
        for (const std::string& script : inlineScripts(page)) scripts.insert(script);
    }
    EXPECT_GE(scripts.size(), pages.size());
    // Each script is checked by a Node.js of its own, all at once.
    std::vector<std::pair<const std::string*, std::future<fixtures::ProgramResult>>> checks;
    // The files are written on this thread, because writeScript() changes the counter without a
    // lock. The task copies the path, which goes out of scope with each round.
    for (const std::string& script : scripts) {
        const std::string path = writeScript(script);
        checks.emplace_back(&script, std::async(std::launch::async, [this, path] {
                                return fixtures::runProgram(node, {"--check", path});
                            }));
    }
    for (auto& [script, check] : checks) {
        // get() waits for the process. With --check Node.js only parses the file, so browser
        // objects such as L or ol need not exist.
        const fixtures::ProgramResult result = check.get();
        EXPECT_EQ(result.status, 0) << result.errors << "\n" << *script;
    }
}

// The hue in degrees (0 to 360) of an RGB colour.
double hueOf(int r, int g, int b)
{
    const int high = std::max({r, g, b});
    const int low = std::min({r, g, b});
    // Greys have no hue, and this return also avoids dividing by a span of zero.
    if (high == low) return 0;
    const double span = high - low;
    // The strongest channel chooses the sixth of the circle to start from. For 0, 128, 255 it is
    // blue: (0 - 128) / 255 + 4 is about 3.5, and times 60 about 210 degrees.
    double hue = high == r ? std::fmod((g - b) / span, 6.0) : high == g ? (b - r) / span + 2 : (r - g) / span + 4;
    hue *= 60;
    // Reds leaning to blue come out negative: 255, 0, 64 gives about -15, which becomes 345.
    return hue < 0 ? hue + 360 : hue;
}

TEST_F(NodeScripts, VectorLayersGetStableColoursByTheirNames)
{
    // The last page is the vector page of the last job, and its first inline script is the one
    // that defines brightColor().
    const std::vector<std::string> scripts = inlineScripts(pages.back());
    ASSERT_GE(scripts.size(), 1u);
    // Here the page's script really runs, unlike in the syntax check, so its top level must work
    // without a browser. The appended lines print the name and the first three numbers of the
    // colour, leaving out the alpha value.
    const fixtures::ProgramResult result = fixtures::runProgram(node, {writeScript(
        scripts.front() + "\n['water', 'water', 'forest', 'road', 'building'].forEach(function (name) {\n"
                          "  var rgb = brightColor(name, 1).match(/\\d+/g).map(Number);\n"
                          "  console.log(name + ' ' + rgb.slice(0, 3).join(' '));\n"
                          "});\n")});
    ASSERT_EQ(result.status, 0) << result.errors;
    std::istringstream lines(result.output);
    std::vector<std::array<int, 3>> colours;
    std::string name;
    int r = 0, g = 0, b = 0;
    while (lines >> name >> r >> g >> b) colours.push_back({r, g, b});
    // Fatal, because the checks below index all five entries. Reading stops at the first line that
    // is not a name and three numbers, so a malformed line shows up here too.
    ASSERT_EQ(colours.size(), 5u) << result.output;
    const auto hue = [&](size_t index) { return hueOf(colours[index][0], colours[index][1], colours[index][2]); };
    // Water is in the list twice for this comparison.
    EXPECT_EQ(colours[0], colours[1]);  // seeded by the name
    // The hue ranges of the generator's colour names, give or take the rounding to bytes.
    EXPECT_TRUE(hue(0) >= 176 && hue(0) <= 259) << "water is blue: " << hue(0);
    EXPECT_TRUE(hue(2) >= 60 && hue(2) <= 180) << "forests are green: " << hue(2);
    EXPECT_TRUE(hue(3) >= 16 && hue(3) <= 48) << "roads are orange: " << hue(3);
    // Compares the channels, because hueOf() gives 0 for a grey and could not tell it from red.
    EXPECT_TRUE(colours[4][0] == colours[4][1] && colours[4][1] == colours[4][2]) << "buildings are grey";
}

}  // namespace

#include "render/viewers/viewer_blocks.h"

namespace {

// Only the naming, the extension and the row counts are set on otherwise default facts, since
// these decide the statements looked for.
TEST(ViewerTileAddresses, TmsRowsFlipOnTheGridsRowCount)
{
    ViewerFacts facts;
    facts.naming = kTileNamingTms;
    facts.extension = ".png";
    // One, two and four rows double from a single one, so the short formula with a power of two is
    // enough.
    facts.rowCounts = {1, 2, 4};  // Web Mercator
    EXPECT_NE(tileAddressStatements(facts).find("y = Math.pow(2, z) - y - 1; "), std::string::npos);
    // Three rows at zoom 0 are no power of two. Row 0 has to become 3 - 0 - 1 = 2, while the short
    // formula would give 1 - 0 - 1 = 0, so the counts are written out and looked up by zoom.
    facts.rowCounts = {3, 6, 12};  // the British National Grid's 200-pixel tiles of 2500 m at zoom 0
    EXPECT_NE(tileAddressStatements(facts).find("y = [3, 6, 12][z] - y - 1; "), std::string::npos)
        << tileAddressStatements(facts);
}

}  // namespace
