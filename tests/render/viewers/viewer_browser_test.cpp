// The Leaflet and OpenLayers viewers of raster tile sets opened in headless
// Chromium, with the libraries and tiles served over loopback (see
// support/viewer_browser.h).

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "job/tiling_job.h"
#include "render/describe/tileset_facts.h"
#include "render/viewers/viewer_pages.h"
#include "testkit/loopback_http_server.h"
#include "testkit/prepared_job.h"
#include "testkit/viewer_browser.h"

namespace {

namespace fs = std::filesystem;

using ViewerLibraries = fixtures::ViewerLibrariesTest;

// The table of library files and the list from integrities() run in parallel, so entry i of one
// belongs to entry i of the other. file.file is a pointer to a member of ViewerAddresses, which
// lets one loop reach each configured library file.
TEST_F(ViewerLibraries, ConfiguredIntegrityHashesMatchThePinnedPackages)
{
    const ViewerAddresses configured = defaultViewerAddresses();
    const std::vector<std::string> hashes = integrities();
    for (size_t i = 0; i < fixtures::kViewerLibraryFiles.size(); ++i) {
        const fixtures::ViewerLibraryFile& file = fixtures::kViewerLibraryFiles[i];
        const LibraryFile& library = configured.*(file.file);
        EXPECT_EQ(library.integrity, hashes[i]) << file.package << "/" << file.path;
        // The slash in front makes the match start at a whole path segment, so a longer folder
        // name that merely ends in the same letters does not pass.
        EXPECT_TRUE(library.url.ends_with(std::string("/") + file.path)) << library.url;
    }
}

// --- pages in the browser -----------------------------------------------------------------------

const std::vector<double> kNorthernBand{-100, 5, 100, 60};
// West, south, east and north in degrees, the order setup.add() gets them in.
const std::vector<double> kSwitzerland{5.96, 45.82, 10.49, 47.81};
const std::vector<double> kBritain{-5, 50, 1, 55};
const std::vector<double> kChina{100, 20, 120, 40};

// The label is also the folder name below /sets and the start of the two link names, so it must be
// unique and fit for a path and a web address.
struct BrowserCase {
    const char* label;
    // Runs before the raster is added and the job prepared.
    std::function<void(TilingJob&)> configure;
    std::vector<double> bounds;  // empty: no georeference
    int rasterSize;
};

void naming(TilingJob& job, int value) { job.setTileNaming(value); }
// Both ends are absolute zoom levels. The low limits in the table keep the number of rendered
// tiles small.
void zooms(TilingJob& job, int min, int max) { job.setZoomRange({{ZoomValue::Absolute, min}, {ZoomValue::Absolute, max}}); }
void preset(TilingJob& job, const char* name, int maxZoom)
{
    job.setProfile(kProfileCustom);
    job.setPreset(job.findPreset(name));
    zooms(job, 0, maxZoom);
}

// The first three cases leave the job's profile alone, so they differ in tile naming only.
const BrowserCase kBrowserCases[] = {
    {"mercator-xyz", [](TilingJob& job) { zooms(job, 0, 4); }, kNorthernBand, 256},
    {"mercator-tms", [](TilingJob& job) { zooms(job, 0, 4); naming(job, kTileNamingTms); }, kNorthernBand, 256},
    {"mercator-quadkey", [](TilingJob& job) { zooms(job, 0, 4); naming(job, kTileNamingQuadKey); }, kNorthernBand, 256},
    {"raster-xyz", [](TilingJob& job) { job.setProfile(kProfileRaster); }, {}, 2000},
    {"raster-tms", [](TilingJob& job) { job.setProfile(kProfileRaster); naming(job, kTileNamingTms); }, {}, 2000},
    {"geodetic-tms",
     [](TilingJob& job) {
         job.setProfile(kProfileCustom);
         naming(job, kTileNamingTms);
         zooms(job, 0, 3);
     },
     kNorthernBand, 256},
    {"ch-lv95", [](TilingJob& job) { preset(job, "ch_lv95", 4); }, kSwitzerland, 256},
    {"uk-osgb", [](TilingJob& job) { preset(job, "uk_osgb", 4); }, kBritain, 256},
    {"baidu-centred", [](TilingJob& job) { preset(job, "baidu", 6); }, kChina, 256},
};

// Shows every page in a frame; a while after loading it zooms every map in
// to its deepest level, and a while later it lists, per frame, whether the
// page made its map and tile layer and which errors it met.
constexpr char kHarnessHead[] = R"(<!DOCTYPE html>
<html>
  <head><meta charset="utf-8"><title>viewers</title></head>
  <body>
)";
// The script reads map, layer, mapMaxZoom and pageErrors from each frame's window, so the pages
// must keep them as globals. Only an OpenLayers map has getView; a Leaflet map takes setZoom
// itself. Both timers start at the load event, which leaves three seconds between zooming and
// reporting for the deepest tiles. The format of the PAGE lines must stay in step with the pattern
// in openInChromium().
constexpr char kHarnessTail[] = R"(    <pre id="results"></pre>
    <script>
      function eachFrame(action) {
        document.querySelectorAll('iframe').forEach(function (frame) { action(frame, frame.contentWindow); });
      }
      window.addEventListener('load', function () {
        setTimeout(function () {
          eachFrame(function (frame, view) {
            if (!view.map) return;
            if (view.map.getView) view.map.getView().setZoom(view.mapMaxZoom);
            else view.map.setZoom(view.mapMaxZoom);
          });
        }, 3000);
        setTimeout(function () {
          var lines = [];
          eachFrame(function (frame, view) {
            var made = !!view.map && !!view.layer;
            var errors = view.pageErrors ? view.pageErrors.join(' | ') : 'the page did not load';
            lines.push('PAGE ' + frame.getAttribute('src') + ' map=' + (made ? 1 : 0) + ' errors=' + errors);
          });
          document.getElementById('results').textContent = lines.join('\n');
        }, 6000);
      });
    </script>
  </body>
</html>
)";

struct PageResult {
    bool madeMap = false;
    std::string errors;
};

class ViewerBrowser : public fixtures::ViewerBrowserTest {
protected:
    void SetUp() override
    {
        fixtures::ViewerBrowserTest::SetUp();
        // A skip in the base class only leaves the base's own SetUp, so it has to be asked for
        // here before the site folder is used.
        if (!IsSkipped()) fs::create_directories(site + "/sets");
    }

    // Renders the case's tile set into the site; answers the frame addresses of its two pages.
    std::vector<std::string> renderCase(const BrowserCase& c, const ViewerAddresses& addresses)
    {
        render_testing::JobOnRasters setup;
        setup.job.setOutputPath(site + "/sets/" + c.label);
        fs::create_directories(site + "/sets/" + c.label);
        c.configure(setup.job);
        setup.add(c.bounds, c.rasterSize);
        // An empty answer makes the caller's check for two pages fail, while the other cases still
        // run.
        if (!setup.prepare()) return {};
        EXPECT_EQ(setup.job.run(&setup.error), 0) << errorMessage(&setup.error);
        const TilesetFacts facts = gatherTilesetFacts(setup.job, "");
        std::vector<std::string> frames;
        for (const SideFile& file : plannedSideFiles(setup.job)) {
            if (file.name != "leaflet.html" && file.name != "openlayers.html") continue;
            const std::string page = viewerPageText(setup.job, facts, file.kind, addresses);
            // The harness reports "the page did not load" for a window without pageErrors, hence
            // the hook. The temporary stream closes at the end of the statement, so the file is
            // complete before it is served.
            std::ofstream(site + "/sets/" + c.label + "/" + file.name) << fixtures::withPageErrorHook(page);
            // Each page is reached through a folder of its own, so that its tile requests can be told apart.
            const std::string alias = std::string(c.label) + "-" + file.name.substr(0, file.name.find('.'));
            // For ch-lv95 the links are ch-lv95-leaflet and ch-lv95-openlayers, both leading to
            // the same tiles. Relative tile addresses resolve against the link's name, which then
            // shows in the server's log.
            fs::create_directory_symlink(site + "/sets/" + c.label, site + "/sets/" + alias);
            frames.push_back("/sets/" + alias + "/" + file.name);
        }
        return frames;
    }

    // Opens the harness in Chromium and reads its results, by frame address.
    std::map<std::string, PageResult> openInChromium(const fixtures::LoopbackHttpServer& server)
    {
        std::map<std::string, PageResult> results;
        // The last result line also carries the closing pre tag, which the optional group keeps
        // out of the errors. The harness's own source, which holds the word PAGE too, does not
        // match, because a single word and then map=0 or map=1 must follow.
        const std::regex line(R"(PAGE (\S+) map=([01]) errors=(.*?)(</pre>)?$)");
        std::istringstream lines(renderedDocument(server, "/harness.html"));
        std::string text;
        while (std::getline(lines, text)) {
            std::smatch match;
            if (std::regex_search(text, match, line)) results[match[1]] = {match[2] == "1", match[3]};
        }
        return results;
    }
};

// The zoom of a tile's address below the page's folder, which is its first
// folder in every naming; -1 for anything else.
int tileZoom(const std::string& path, const std::string& folder)
{
    // With the folder /sets/a/ the path /sets/a/3/2/1.png gives 3, as atoi stops at the slash, and
    // /sets/a/leaflet.html gives -1. The size check comes before the index, so a path equal to the
    // folder is not read past its end.
    if (path.rfind(folder, 0) != 0 || path.size() <= folder.size() || !std::isdigit(path[folder.size()])) return -1;
    return std::atoi(path.c_str() + folder.size());
}

// The deepest zoom of the tiles in a tile set's folder.
int deepestZoom(const std::string& setFolder)
{
    int deepest = -1;
    // Only files count, so an empty zoom folder does not deepen the result; a set without tiles
    // gives -1.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(setFolder)) {
        if (!entry.is_regular_file()) continue;
        const std::string relative = fs::relative(entry.path(), setFolder).generic_string();
        deepest = std::max(deepest, tileZoom(relative, ""));
    }
    return deepest;
}

TEST_F(ViewerBrowser, PagesLoadWithoutErrorsAndAskForTilesThatExist)
{
    // The server starts before anything is rendered, because the pages contain addresses that
    // depend on it.
    fixtures::LoopbackHttpServer server(site);
    ASSERT_NE(server.port(), 0);
    const ViewerAddresses addresses = loopbackAddresses(server);
    std::string harness = kHarnessHead;
    std::vector<std::string> frames;
    for (const BrowserCase& c : kBrowserCases) {
        SCOPED_TRACE(c.label);
        const std::vector<std::string> pages = renderCase(c, addresses);
        EXPECT_EQ(pages.size(), 2u);
        for (const std::string& page : pages) {
            harness += "    <iframe src=\"" + page + "\" width=\"400\" height=\"300\"></iframe>\n";
            frames.push_back(page);
        }
    }
    // Written after the loop, since it holds the frames of all cases.
    std::ofstream(site + "/harness.html") << harness << kHarnessTail;

    const std::map<std::string, PageResult> results = openInChromium(server);
    const std::vector<fixtures::ServedRequest> requests = server.requests();
    for (const fixtures::ServedRequest& request : requests) {
        // Basemap tiles and the icon may be missing. Requests below /sets/ pass here, and their
        // tiles are checked per frame further down.
        EXPECT_TRUE(request.status == 200 || request.path.rfind("/basemap/", 0) == 0 || request.path == "/favicon.ico" ||
                    request.path.find("/sets/") == 0)
            << "unexpected request " << request.path;
    }
    for (const std::string& frame : frames) {
        SCOPED_TRACE(frame);
        const auto result = results.find(frame);
        // Fatal, because the iterator is dereferenced next.
        ASSERT_NE(result, results.end()) << "no result for the page";
        EXPECT_TRUE(result->second.madeMap);
        EXPECT_EQ(result->second.errors, "");
        const std::string tileFolder = frame.substr(0, frame.rfind('/') + 1);
        const int deepest = deepestZoom(site + tileFolder);
        ASSERT_GE(deepest, 0) << "the tile set has no tiles";
        int deepestTiles = 0;
        for (const fixtures::ServedRequest& request : requests) {
            const int zoom = tileZoom(request.path, tileFolder);
            if (zoom < 0) continue;
            EXPECT_EQ(request.status, 200) << "asked for a tile that does not exist: " << request.path;
            if (zoom == deepest) ++deepestTiles;
        }
        // Without this a page that asked only for shallow tiles, or for none, would pass the
        // status check above.
        EXPECT_GT(deepestTiles, 0) << "the page asked for no tile of its deepest zoom, " << deepest;
    }
}

}  // namespace
