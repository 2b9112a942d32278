// The Leaflet and OpenLayers viewers opened in headless Chromium. The map
// libraries come from their npm packages (fetched once into the build
// folder) and everything is served from a loopback server; Chromium is kept
// from resolving any other host. Tests skip when node, npm or Chromium are
// missing, or when the packages cannot be fetched.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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
#include "render/prepared_job.h"
#include "render/tileset_facts.h"
#include "render/viewer_pages.h"
#include "support/fixtures.h"
#include "support/loopback_http_server.h"
#include "support/program_lookup.h"
#include "support/program_run.h"

namespace {

namespace fs = std::filesystem;

// The pinned packages: npm name and version, and the folder they are kept in.
struct LibraryPackage {
    // The pinned version is part of the name handed to `npm pack`, so the same text always asks
    // for the same release.
    const char* npmName;  // name@version
    const char* folder;
};
// The folder names are repeated in kLibraryFiles and in the "/lib/..." addresses of
// loopbackAddresses; a renamed or added package has to be changed there too.
constexpr LibraryPackage kPackages[] = {
    {"leaflet@1.7.1", "leaflet"},
    {"leaflet-mouse-position@1.2.0", "leaflet-mouse-position"},
    {"ol@7.5.2", "ol"},
};

// Where the unpacked packages are kept between runs: beside the tests'
// temporary folder in the build tree, else in the system's temporary folder.
std::string libraryCache()
{
    const char* testTemp = std::getenv("VELMORA_TEST_TMP");
    // An unset and an empty variable both fall back to the system folder. With "/build/tmp" the
    // cache becomes "/build/viewer-libraries", outside the temporary folder itself.
    const fs::path base = testTemp && *testTemp ? fs::path(testTemp).parent_path() : fs::temp_directory_path();
    return (base / "viewer-libraries").string();
}

// `npm pack` tarballs hold their files below a top folder named "package", hence the last part of
// the path.
std::string packageFolder(const LibraryPackage& package)
{
    return libraryCache() + "/" + package.folder + "/package";
}

// Fetches the missing packages with `npm pack`; tests running at the same
// time wait for each other on a lock file. An empty answer means success.
std::string fetchLibraries(const std::string& npm)
{
    const std::string cache = libraryCache();
    fs::create_directories(cache);
    // An flock lock lasts as long as any copy of the descriptor is open. O_CLOEXEC keeps the shell
    // and npm from inheriting one.
    const int lock = ::open((cache + "/.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) return "cannot lock " + cache;
    std::string failure;
    // Arguments: $1 the cache, $2 the npm name, $3 the folder, $4 the npm program. Unpacking goes
    // to "<folder>.partial" and the rename comes last, so an interrupted fetch never leaves a
    // half-filled folder under the final name, which the package.json check would take for
    // complete.
    static constexpr char kFetch[] = R"(set -e
cd "$1"
tarball=$("$4" pack --silent "$2" | tail -n 1)
rm -rf "$3.partial" && mkdir "$3.partial"
tar xzf "$tarball" -C "$3.partial"
rm -f "$tarball"
rm -rf "$3" && mv "$3.partial" "$3")";
    for (const LibraryPackage& package : kPackages) {
        // Checked while holding the lock, so a process that waited finds what the other one
        // fetched. Only the folder is looked at, not the version in it.
        if (fs::exists(packageFolder(package) + "/package.json")) continue;
        // The "sh" after the script fills $0, so that the cache arrives as $1.
        const fixtures::ProgramResult result =
            fixtures::runProgram("/bin/sh", {"-c", kFetch, "sh", cache, package.npmName, package.folder, npm});
        if (result.status != 0) {
            failure = std::string("npm pack ") + package.npmName + " failed: " + result.errors;
            // Leaves the loop instead of returning, so that the lock is still released below.
            break;
        }
    }
    ::close(lock);
    return failure;
}

struct LibraryFileOf {
    const char* package;  // folder of kPackages
    const char* path;     // inside the package
    // A pointer to member lets one table serve both for reading the configured addresses and for
    // overwriting the loopback ones.
    LibraryFile ViewerAddresses::*file;
};
constexpr LibraryFileOf kLibraryFiles[] = {
    {"leaflet", "dist/leaflet.js", &ViewerAddresses::leafletScript},
    {"leaflet", "dist/leaflet.css", &ViewerAddresses::leafletStyle},
    {"leaflet-mouse-position", "src/L.Control.MousePosition.js", &ViewerAddresses::mousePositionScript},
    {"leaflet-mouse-position", "src/L.Control.MousePosition.css", &ViewerAddresses::mousePositionStyle},
    {"ol", "dist/ol.js", &ViewerAddresses::openLayersScript},
    {"ol", "ol.css", &ViewerAddresses::openLayersStyle},
};

// Makes sure the libraries are in the cache before a test body runs. A missing tool or a failed
// fetch skips the test instead of failing it, with the reason as the skip message.
class ViewerLibraries : public testing::Test {
protected:
    void SetUp() override
    {
        node = fixtures::findProgram("node");
        const std::string npm = fixtures::findProgram("npm");
        if (node.empty() || npm.empty()) GTEST_SKIP() << "node or npm is not installed";
        const std::string failure = fetchLibraries(npm);
        if (!failure.empty()) GTEST_SKIP() << failure;
    }

    // The Subresource Integrity hashes ("sha384-...") of the library files, in
    // the order of kLibraryFiles, from one run of Node's crypto.
    std::vector<std::string> integrities() const
    {
        // With `-e`, process.argv holds the node program and then the paths, so slice(1) leaves
        // just the paths. The literals join into a single line of script: each statement needs its
        // semicolon, and a "//" comment would swallow the rest.
        std::vector<std::string> arguments{
            "-e", "for (const path of process.argv.slice(1)) {"
                  "  const data = require('fs').readFileSync(path);"
                  "  console.log('sha384-' + require('crypto').createHash('sha384').update(data).digest('base64'));"
                  "}"};
        for (const LibraryFileOf& file : kLibraryFiles) {
            arguments.push_back(libraryCache() + "/" + file.package + "/package/" + file.path);
        }
        const fixtures::ProgramResult result = fixtures::runProgram(node, arguments);
        EXPECT_EQ(result.status, 0) << result.errors;
        std::vector<std::string> hashes;
        std::istringstream lines(result.output);
        for (std::string line; std::getline(lines, line);) hashes.push_back(line);
        // Callers index the answer by position in kLibraryFiles. If node failed or printed too few
        // lines, the gap is filled with empty strings, so the comparison fails instead of reading
        // past the end.
        hashes.resize(std::size(kLibraryFiles));
        return hashes;
    }

    std::string node;
};

TEST_F(ViewerLibraries, ConfiguredIntegrityHashesMatchThePinnedPackages)
{
    const ViewerAddresses configured = defaultViewerAddresses();
    const std::vector<std::string> hashes = integrities();
    for (size_t i = 0; i < std::size(kLibraryFiles); ++i) {
        const LibraryFile& library = configured.*(kLibraryFiles[i].file);
        EXPECT_EQ(library.integrity, hashes[i]) << kLibraryFiles[i].package << "/" << kLibraryFiles[i].path;
        // Ties the hashed file to the configured address: a URL must end in, say,
        // "/dist/leaflet.js". The host and version in the URL are not compared.
        EXPECT_TRUE(library.url.ends_with(std::string("/") + kLibraryFiles[i].path)) << library.url;
    }
}

// --- pages in the browser -----------------------------------------------------------------------

const std::vector<double> kNorthernBand{-100, 5, 100, 60};
// Bounds are given as west, south, east, north: here 5.96 to 10.49 east and 45.82 to 47.81 north.
const std::vector<double> kSwitzerland{5.96, 45.82, 10.49, 47.81};
const std::vector<double> kBritain{-5, 50, 1, 55};
const std::vector<double> kChina{100, 20, 120, 40};

struct BrowserCase {
    const char* label;
    // Runs on the job before the raster is added and the job prepared.
    std::function<void(TilingJob&)> configure;
    std::vector<double> bounds;  // empty: no georeference
    int rasterSize;
};

void naming(TilingJob& job, int value) { job.setTileNaming(value); }
void zooms(TilingJob& job, int min, int max) { job.setZoomRange({{ZoomValue::Absolute, min}, {ZoomValue::Absolute, max}}); }
// Selects the custom profile with a named tile grid and levels 0 to maxZoom; "baidu" with 6 gives
// seven levels.
void preset(TilingJob& job, const char* name, int maxZoom)
{
    job.setProfile(kProfileCustom);
    job.setPreset(job.findPreset(name));
    zooms(job, 0, maxZoom);
}

// kNorthernBand lies wholly north of the equator, so a viewer counting rows from the wrong end
// asks for missing tiles. On a Web Mercator grid at zoom 4, latitudes 5 to 60 fall in rows 4 to 7
// from the top; mirrored, these are rows 8 to 11, where the band has no data. A band centred on
// the equator would hide the mistake.
const BrowserCase kBrowserCases[] = {
    {"mercator-xyz", [](TilingJob& job) { zooms(job, 0, 4); }, kNorthernBand, 256},
    {"mercator-tms", [](TilingJob& job) { zooms(job, 0, 4); naming(job, kTileNamingTms); }, kNorthernBand, 256},
    {"mercator-quadkey", [](TilingJob& job) { zooms(job, 0, 4); naming(job, kTileNamingQuadKey); }, kNorthernBand, 256},
    {"raster-xyz", [](TilingJob& job) { job.setProfile(kProfileRaster); }, {}, 2000},
    {"raster-tms", [](TilingJob& job) { job.setProfile(kProfileRaster); naming(job, kTileNamingTms); }, {}, 2000},
    {"geodetic-tms",
     [](TilingJob& job) {
         // No preset is chosen here, so the job keeps the grid it starts with.
         job.setProfile(kProfileCustom);
         naming(job, kTileNamingTms);
         zooms(job, 0, 3);
     },
     kNorthernBand, 256},
    {"ch-lv95", [](TilingJob& job) { preset(job, "ch_lv95", 4); }, kSwitzerland, 256},
    {"uk-osgb", [](TilingJob& job) { preset(job, "uk_osgb", 4); }, kBritain, 256},
    {"baidu-centred", [](TilingJob& job) { preset(job, "baidu", 6); }, kChina, 256},
};

// Put first into every page: records the page's script errors for the harness.
constexpr char kErrorHook[] = R"(<head>
    <script>
      window.pageErrors = [];
      window.addEventListener('error', function (event) { window.pageErrors.push(String(event.message)); });
      window.addEventListener('unhandledrejection', function (event) {
        window.pageErrors.push('unhandled rejection: ' + event.reason);
      });
    </script>)";

// Shows every page in a frame; a while after loading it zooms every map in
// to its deepest level, and a while later it lists, per frame, whether the
// page made its map and tile layer and which errors it met.
constexpr char kHarnessHead[] = R"(<!DOCTYPE html>
<html>
  <head><meta charset="utf-8"><title>viewers</title></head>
  <body>
)";
// The harness can read each frame's `map`, `layer` and `pageErrors` because all pages share the
// loopback origin. Having getView tells an OpenLayers map from a Leaflet one. Both timers start at
// the load event, so the deepest level gets 3 seconds to request its tiles before the results are
// written at 6 seconds. The PAGE lines must keep the form that openInChromium parses.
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

class ViewerBrowser : public ViewerLibraries {
protected:
    void SetUp() override
    {
        // Looked up before the base SetUp, so that no package is fetched when there is no browser
        // to use it.
        chromium = fixtures::findProgram("chromium");
        if (chromium.empty()) chromium = fixtures::findProgram("chromium-browser");
        if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";
        ViewerLibraries::SetUp();
        // A skip in the base SetUp returns only from that function; without this check the site
        // would be built anyway.
        if (IsSkipped()) return;
        site = folder.path() + "/site";
        fs::create_directories(site + "/lib");
        fs::create_directories(site + "/sets");
        for (const LibraryPackage& package : kPackages) {
            // Links the cached package into the site, so "/lib/leaflet/dist/leaflet.js" reaches
            // the unpacked file without a copy.
            fs::create_directory_symlink(packageFolder(package), site + "/lib/" + package.folder);
        }
    }

    ViewerAddresses loopbackAddresses(const fixtures::LoopbackHttpServer& server) const
    {
        ViewerAddresses addresses = defaultViewerAddresses();
        setLibraryFolders(addresses, server.address("/lib/leaflet"), server.address("/lib/leaflet-mouse-position"),
                          server.address("/lib/ol"));
        const std::vector<std::string> hashes = integrities();
        // The browser refuses a script or style whose hash does not match. Hashing the files
        // actually served keeps this test independent of the configured hashes, which have a test
        // of their own.
        for (size_t i = 0; i < std::size(kLibraryFiles); ++i) (addresses.*(kLibraryFiles[i].file)).integrity = hashes[i];
        // No "/basemap" folder is made in the site, so these requests find nothing; the test
        // tolerates that.
        addresses.openStreetMapTiles = server.address("/basemap/{z}/{x}/{y}.png");
        addresses.streetMapTiles = addresses.openStreetMapTiles;
        addresses.streetMapTiles2x = addresses.openStreetMapTiles;
        return addresses;
    }

    // Renders the case's tile set into the site; answers the frame addresses of its two pages.
    std::vector<std::string> renderCase(const BrowserCase& c, const ViewerAddresses& addresses)
    {
        render_testing::JobOnRasters setup;
        setup.job.setOutputPath(site + "/sets/" + c.label);
        fs::create_directories(site + "/sets/" + c.label);
        c.configure(setup.job);
        setup.add(c.bounds, c.rasterSize);
        // The empty answer makes the caller's check for two pages fail.
        if (!setup.prepare()) return {};
        EXPECT_EQ(setup.job.run(&setup.error), 0) << errorMessage(&setup.error);
        const TilesetFacts facts = gatherTilesetFacts(setup.job, "");
        std::vector<std::string> frames;
        for (const SideFile& file : plannedSideFiles(setup.job)) {
            if (file.name != "leaflet.html" && file.name != "openlayers.html") continue;
            std::string page = viewerPageText(setup.job, facts, file.kind, addresses);
            // The hook brings its own "<head>" and so runs ahead of the page's other head scripts,
            // catching their errors too. The page must contain exactly "<head>": if it is not
            // found, replace throws std::out_of_range.
            page.replace(page.find("<head>"), 6, kErrorHook);
            std::ofstream(site + "/sets/" + c.label + "/" + file.name) << page;
            // Each page is reached through a folder of its own, so that its tile requests can be told apart.
            const std::string alias = std::string(c.label) + "-" + file.name.substr(0, file.name.find('.'));
            // For "mercator-xyz", leaflet.html is opened as
            // "/sets/mercator-xyz-leaflet/leaflet.html", and its relative tile addresses carry the
            // same folder.
            fs::create_directory_symlink(site + "/sets/" + c.label, site + "/sets/" + alias);
            frames.push_back("/sets/" + alias + "/" + file.name);
        }
        return frames;
    }

    // Opens the harness in Chromium and reads its results, by frame address.
    std::map<std::string, PageResult> openInChromium(const fixtures::LoopbackHttpServer& server)
    {
        const std::string profile = folder.path() + "/chromium-profile";
        // `timeout` ends a hung browser after 120 seconds of real time. The virtual time budget of
        // 20000 ms must stay above the harness's last timer at 6000 ms, since --dump-dom prints
        // the document as it stands when the budget is used up.
        const fixtures::ProgramResult result = fixtures::runProgram(
            fixtures::findProgram("timeout"),
            {"120", chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-default-apps",
             "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1", "--user-data-dir=" + profile,
             "--window-size=1280,1024", "--virtual-time-budget=20000", "--dump-dom", server.address("/harness.html")});
        EXPECT_EQ(result.status, 0) << result.errors.substr(0, 4000);
        std::map<std::string, PageResult> results;
        // The last result line is followed by the closing tag in the dumped document, so the
        // errors are matched lazily and an optional "</pre>" is left out. The harness script is
        // dumped as well, but its 'PAGE ' literal is not followed by an address and " map=", so it
        // does not match.
        const std::regex line(R"(PAGE (\S+) map=([01]) errors=(.*?)(</pre>)?$)");
        std::istringstream lines(result.output);
        std::string text;
        while (std::getline(lines, text)) {
            std::smatch match;
            if (std::regex_search(text, match, line)) results[match[1]] = {match[2] == "1", match[3]};
        }
        return results;
    }

    std::string chromium;
    std::string site;
    fixtures::TempFolder folder;
};

// True for the address of a tile below the page's folder: a zoom folder comes first.
bool isTileRequest(const std::string& path, const std::string& folder)
{
    // "/sets/ch-lv95-leaflet/3/4/2.png" counts as a tile, "/sets/ch-lv95-leaflet/leaflet.html"
    // does not. The size is checked before the character after the folder is read.
    return path.rfind(folder, 0) == 0 && path.size() > folder.size() && std::isdigit(path[folder.size()]);
}

TEST_F(ViewerBrowser, PagesLoadWithoutErrorsAndAskForTilesThatExist)
{
    // Started before anything is rendered, because its port goes into the addresses written into
    // the pages.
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
    // The temporary stream closes at the end of the statement, so the file is complete before
    // Chromium asks for it.
    std::ofstream(site + "/harness.html") << harness << kHarnessTail;

    const std::map<std::string, PageResult> results = openInChromium(server);
    // Read once Chromium has exited, so the list covers the whole visit.
    const std::vector<fixtures::ServedRequest> requests = server.requests();
    for (const fixtures::ServedRequest& request : requests) {
        // Failed requests below "/sets/" are let through here because the loop over the frames
        // judges the tiles page by page.
        EXPECT_TRUE(request.status == 200 || request.path.rfind("/basemap/", 0) == 0 || request.path == "/favicon.ico" ||
                    request.path.find("/sets/") == 0)
            << "unexpected request " << request.path;
    }
    for (const std::string& frame : frames) {
        SCOPED_TRACE(frame);
        const auto result = results.find(frame);
        // A page without a result line ends the whole test here, as the iterator is used below.
        ASSERT_NE(result, results.end()) << "no result for the page";
        EXPECT_TRUE(result->second.madeMap);
        EXPECT_EQ(result->second.errors, "");
        // Keeps the final slash: "/sets/uk-osgb-openlayers/openlayers.html" gives
        // "/sets/uk-osgb-openlayers/", so the next character is the start of the tile path.
        const std::string tileFolder = frame.substr(0, frame.rfind('/') + 1);
        int existing = 0;
        for (const fixtures::ServedRequest& request : requests) {
            if (!isTileRequest(request.path, tileFolder)) continue;
            EXPECT_EQ(request.status, 200) << "asked for a tile that does not exist: " << request.path;
            if (request.status == 200) ++existing;
        }
        // Without this, a page that made a map but requested no tiles at all would pass the loop
        // above.
        EXPECT_GT(existing, 0) << "the page asked for no tile";

    }
}

}  // namespace
