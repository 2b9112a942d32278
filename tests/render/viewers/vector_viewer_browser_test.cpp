// The vector viewer (openlayers.html of a folder of .pbf tiles) opened in
// headless Chromium, with the libraries and tiles served over loopback (see
// support/viewer_browser.h): a tile set of two polygon layers is rendered
// with each tile naming and a few zoom ranges, and a harness page probes
// each viewer's map at the polygons and between them.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "job/schemes/tile_grid.h"
#include "job/tiling_job.h"
#include "render/describe/side_files.h"
#include "render/describe/tileset_facts.h"
#include "render/viewers/viewer_pages.h"
#include "testkit/loopback_http_server.h"
#include "testkit/vector_fixtures.h"
#include "testkit/viewer_browser.h"

namespace {

namespace fs = std::filesystem;

// Two rectangles in layers of their own with a gap between them; the
// harness probes their middles and the middle of the gap.
std::vector<fixtures::LayerSpec> polygonLayers()
{
    const std::vector<fixtures::FieldSpec> fields{{"name", OFTString}};
    return {
        {"water", 4326, wkbPolygon, fields, {{"POLYGON ((0 44,8 44,8 50,0 50,0 44))", {"lake"}}}},
        {"parks", 4326, wkbPolygon, fields, {{"POLYGON ((16 44,24 44,24 50,16 50,16 44))", {"meadow"}}}},
    };
}
constexpr char kProbePlaces[] = "{ water: [4, 47], parks: [20, 47], gap: [12, 47] }";
constexpr int kMaxZoom = 3;

// One tile set: its folder below "/sets/", tile naming and smallest zoom.
struct SetCase {
    const char* label;
    int naming;
    int minZoom;
};
constexpr SetCase kSets[] = {
    {"xyz", kTileNamingXyz, 0},
    {"tms", kTileNamingTms, 0},
    {"zyx", kTileNamingZyx, 1},
    {"quadkey", kTileNamingQuadKey, 0},
    {"xyz-from-2", kTileNamingXyz, 2},
};

// Shows every viewer in a frame and probes each map three times, each time
// once the map has rendered with all its tiles: as the page opens it, zoomed
// in to the deepest tiles (then the pointer is moved over "parks" and the
// pop-up read), and after the layer list switched "water" off. A probe
// reads, at each place, the features the map finds there and the map
// canvas's pixel, with the fill colour of the layer's polygon style. Last
// comes a line per page with the errors it met; a page that does not get
// through its probes has none.
constexpr char kVectorHarnessHead[] = R"(<!DOCTYPE html>
<html>
  <head><meta charset="utf-8"><title>vector viewers</title></head>
  <body>
)";
constexpr char kHarnessScript[] = R"(    <pre id="results"></pre>
    <script>
      var lines = [];
      var pending = 0;
      function showResults() { document.getElementById('results').textContent = lines.join('\n'); }
      function whenRendered(view, action) {
        view.map.once('rendercomplete', action);
        view.map.render();
      }
      function canvasPixel(view, pixel) {
        var canvas = view.document.querySelector('#map canvas');
        if (!canvas) return 'none';
        var box = canvas.getBoundingClientRect();
        var viewport = view.map.getViewport().getBoundingClientRect();
        var x = Math.floor((pixel[0] + viewport.left - box.left) * canvas.width / box.width);
        var y = Math.floor((pixel[1] + viewport.top - box.top) * canvas.height / box.height);
        return Array.prototype.join.call(canvas.getContext('2d').getImageData(x, y, 1, 1).data, ',');
      }
      function probe(frame, view, phase) {
        Object.keys(places).forEach(function (place) {
          var pixel = view.map.getPixelFromCoordinate(view.ol.proj.fromLonLat(places[place]));
          var hits = view.map.getFeaturesAtPixel(pixel).map(function (feature) {
            return feature.get('layer') + ':' + feature.get('name');
          });
          var style = view.layerStyles[place];
          var fill = style ? style.Polygon.getFill().getColor().replace(/ /g, '') : 'none';
          lines.push('PROBE ' + frame.getAttribute('src') + ' ' + phase + ' ' + place + ' hits=' + hits.join(',') +
                     ' rgba=' + canvasPixel(view, pixel) + ' fill=' + fill);
        });
      }
      // Moves the pointer over the place and reads the feature pop-up.
      function hover(frame, view, place) {
        var pixel = view.map.getPixelFromCoordinate(view.ol.proj.fromLonLat(places[place]));
        var viewport = view.map.getViewport();
        var box = viewport.getBoundingClientRect();
        viewport.dispatchEvent(new view.PointerEvent('pointermove', {
          bubbles: true, isPrimary: true, pointerId: 1, pointerType: 'mouse',
          clientX: box.left + pixel[0], clientY: box.top + pixel[1]
        }));
        var popup = view.document.getElementById('popup');
        lines.push('POPUP ' + frame.getAttribute('src') + ' shown=' + popup.style.display + ' text=' +
                   Array.prototype.map.call(popup.childNodes, function (node) { return node.textContent; }).join('|'));
      }
      function finish(frame, view) {
        lines.push('PAGE ' + frame.getAttribute('src') + ' errors=' + view.pageErrors.join(' | '));
        if (--pending === 0) showResults();
      }
      function probeInTurn(frame, view) {
        whenRendered(view, function () {
          probe(frame, view, 'opened');
          view.map.getView().setCenter(view.ol.proj.fromLonLat(places.gap));
          view.map.getView().setResolution(view.layer.getSource().getTileGrid().getResolution(view.mapMaxZoom));
          whenRendered(view, function () {
            probe(frame, view, 'deepest');
            hover(frame, view, 'parks');
            view.document.querySelectorAll('#layerList li').forEach(function (item) {
              if (item.textContent === 'water') item.click();
            });
            whenRendered(view, function () {
              probe(frame, view, 'waterOff');
              finish(frame, view);
            });
          });
        });
      }
      window.addEventListener('load', function () {
        var frames = document.querySelectorAll('iframe');
        pending = frames.length;
        frames.forEach(function (frame) {
          if (frame.contentWindow.map) probeInTurn(frame, frame.contentWindow);
        });
        setTimeout(showResults, 15000);  // what the pages got through
      });
    </script>
  </body>
</html>
)";

struct PixelRgba {
    int r = 0, g = 0, b = 0, a = 0;
};

// "r,g,b,a" of the canvas, or "rgba(r,g,b,alpha)" of a style with alpha from 0 to 1.
PixelRgba parseRgba(const std::string& text)
{
    PixelRgba colour;
    double alpha = 0;
    if (std::sscanf(text.c_str(), "rgba(%d,%d,%d,%lf)", &colour.r, &colour.g, &colour.b, &alpha) == 4) {
        colour.a = static_cast<int>(alpha * 255 + 0.5);
    } else if (std::sscanf(text.c_str(), "%d,%d,%d,%d", &colour.r, &colour.g, &colour.b, &colour.a) != 4) {
        colour.a = -1;
    }
    return colour;
}

struct Probe {
    std::string hits;  // "layer:name" of each feature found, joined by commas
    PixelRgba pixel;        // the map canvas there
    PixelRgba fill;         // the polygon fill of the place's layer
};
using ProbeKey = std::tuple<std::string, std::string, std::string>;  // frame, phase, place

struct HarnessResults {
    std::map<ProbeKey, Probe> probes;
    std::map<std::string, std::string> popups;  // by frame: its display and the texts of its lines
    std::map<std::string, std::string> errors;  // by frame, of pages that got through their probes
};

HarnessResults readResults(const std::string& document)
{
    HarnessResults results;
    const std::regex probeLine(R"(PROBE (\S+) (\S+) (\S+) hits=(\S*) rgba=(\S+) fill=(\S+))");
    const std::regex popupLine(R"(POPUP (\S+) shown=(\S*) text=(.*)$)");
    const std::regex pageLine(R"(PAGE (\S+) errors=(.*?)(</pre>)?$)");
    std::istringstream lines(document);
    for (std::string text; std::getline(lines, text);) {
        std::smatch match;
        if (std::regex_search(text, match, probeLine)) {
            results.probes[{match[1], match[2], match[3]}] = {match[4], parseRgba(match[5]), parseRgba(match[6])};
        } else if (std::regex_search(text, match, popupLine)) {
            results.popups[match[1]] = match[2].str() + " " + match[3].str();
        } else if (std::regex_search(text, match, pageLine)) {
            results.errors[match[1]] = match[2];
        }
    }
    return results;
}

// The zoom of a tile request below the set's folder, else -1.
int vectorTileZoom(const std::string& path, const std::string& setFolder)
{
    if (path.rfind(setFolder, 0) != 0 || !path.ends_with(".pbf")) return -1;
    return std::atoi(path.c_str() + setFolder.size());
}

class VectorViewerBrowser : public fixtures::ViewerBrowserTest {
protected:
    void SetUp() override
    {
        fixtures::ViewerBrowserTest::SetUp();
        if (IsSkipped()) return;
        fs::create_directories(site + "/sets");
        polygons = fixtures::writeVectorLayers(folder.file("polygons.gpkg"), polygonLayers());
    }

    // Tiles the polygons into "/sets/<label>/" as the case says and writes
    // its viewer there; answers the viewer's address.
    std::string renderSet(const SetCase& c, const ViewerAddresses& addresses)
    {
        const std::string output = site + "/sets/" + c.label;
        const std::string minZoom = std::to_string(c.minZoom);
        const std::string maxZoom = std::to_string(kMaxZoom);
        const char* arguments[] = {"-zoom", minZoom.c_str(), maxZoom.c_str(), "-o", output.c_str(), polygons.c_str()};
        TilingJob job;
        ErrorInfo error;
        EXPECT_EQ(job.parseArguments(static_cast<int>(std::size(arguments)), arguments, &error), 0)
            << errorMessage(&error);
        job.setTileNaming(c.naming);
        if (job.run(&error) != 0) {
            ADD_FAILURE() << errorMessage(&error);
            return {};
        }
        const TilesetFacts facts = gatherTilesetFacts(job, "");
        for (const SideFile& file : plannedSideFiles(job)) {
            if (file.kind != SideFileKind::VectorViewer) continue;
            std::ofstream(output + "/" + file.name)
                << fixtures::withPageErrorHook(viewerPageText(job, facts, file.kind, addresses));
            return "/sets/" + std::string(c.label) + "/" + file.name;
        }
        ADD_FAILURE() << "no vector viewer planned";
        return {};
    }

    std::string polygons;
};

// The place's probe for the frame and phase; a failure when the harness made none.
const Probe& probeAt(const HarnessResults& results, const std::string& frame, const char* phase, const char* place)
{
    static const Probe kMissing{"(no probe)", {0, 0, 0, -1}, {}};
    const auto probe = results.probes.find({frame, phase, place});
    if (probe != results.probes.end()) return probe->second;
    ADD_FAILURE() << "no probe of " << place << " " << phase;
    return kMissing;
}

// The canvas at a polygon shows its layer's fill; an outline or a default
// style would show another colour, no feature a transparent pixel.
void expectFilled(const Probe& probe, const char* place)
{
    SCOPED_TRACE(place);
    EXPECT_EQ(probe.fill.a, 77) << "the polygon fill has alpha 0.3";
    EXPECT_NEAR(probe.pixel.a, probe.fill.a, 6);
    EXPECT_NEAR(probe.pixel.r, probe.fill.r, 12);
    EXPECT_NEAR(probe.pixel.g, probe.fill.g, 12);
    EXPECT_NEAR(probe.pixel.b, probe.fill.b, 12);
}

void expectEmpty(const Probe& probe, const char* place)
{
    SCOPED_TRACE(place);
    EXPECT_EQ(probe.hits, "");
    EXPECT_EQ(probe.pixel.a, 0);
}

TEST_F(VectorViewerBrowser, PagesShowEachLayersPolygonsFromTheirTilesAndSwitchLayersOff)
{
    fixtures::LoopbackHttpServer server(site);
    ASSERT_NE(server.port(), 0);
    const ViewerAddresses addresses = loopbackAddresses(server);
    std::string harness = kVectorHarnessHead;
    std::vector<std::string> frames;
    for (const SetCase& c : kSets) {
        SCOPED_TRACE(c.label);
        const std::string frame = renderSet(c, addresses);
        harness += "    <iframe src=\"" + frame + "\" width=\"600\" height=\"400\"></iframe>\n";
        frames.push_back(frame);
    }
    std::ofstream(site + "/harness.html")
        << harness << "    <script>var places = " << kProbePlaces << ";</script>\n" << kHarnessScript;

    const HarnessResults results = readResults(renderedDocument(server, "/harness.html"));
    const std::vector<fixtures::ServedRequest> requests = server.requests();
    for (const fixtures::ServedRequest& request : requests) {
        EXPECT_TRUE(request.status == 200 || request.path == "/favicon.ico") << "unexpected request " << request.path;
    }
    for (const std::string& frame : frames) {
        SCOPED_TRACE(frame);
        const auto errors = results.errors.find(frame);
        ASSERT_NE(errors, results.errors.end()) << "the page did not get through its probes";
        EXPECT_EQ(errors->second, "");

        for (const char* phase : {"opened", "deepest"}) {
            SCOPED_TRACE(phase);
            const Probe& water = probeAt(results, frame, phase, "water");
            const Probe& parks = probeAt(results, frame, phase, "parks");
            EXPECT_EQ(water.hits, "water:lake");
            EXPECT_EQ(parks.hits, "parks:meadow");
            expectFilled(water, "water");
            expectFilled(parks, "parks");
            expectEmpty(probeAt(results, frame, phase, "gap"), "gap");
        }
        const auto popup = results.popups.find(frame);
        ASSERT_NE(popup, results.popups.end());
        EXPECT_EQ(popup->second, "block #parks|name: meadow") << "the pop-up of the feature under the pointer";
        expectEmpty(probeAt(results, frame, "waterOff", "water"), "water switched off");
        EXPECT_EQ(probeAt(results, frame, "waterOff", "parks").hits, "parks:meadow");

        const std::string setFolder = frame.substr(0, frame.rfind('/') + 1);
        int deepestTiles = 0;
        for (const fixtures::ServedRequest& request : requests) {
            if (vectorTileZoom(request.path, setFolder) == kMaxZoom) ++deepestTiles;
        }
        EXPECT_GT(deepestTiles, 0) << "the deepest tiles were not asked for";
    }
}

}  // namespace
