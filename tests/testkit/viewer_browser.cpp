/*
 * Prepares and drives headless Chromium for tests of the HTML viewers. The library fixture finds
 * node and npm and fills a package cache shared between test processes; the browser fixture adds
 * Chromium and a site folder that links to that cache. A test then takes addresses pointing at its
 * loopback server, writes its page into the site, and gets the document back after the scripts
 * have run. The library file table ties these steps together, since hashes and addresses are
 * matched by position in it.
 */
#include "testkit/viewer_browser.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "testkit/program_lookup.h"
#include "testkit/program_run.h"

namespace fixtures {

namespace {

namespace fs = std::filesystem;

// The pinned packages: npm name and version, and the folder they are kept in.
struct LibraryPackage {
    const char* npmName;  // name@version
    const char* folder;
};
constexpr LibraryPackage kPackages[] = {
    {"leaflet@1.7.1", "leaflet"},
    {"leaflet-mouse-position@1.2.0", "leaflet-mouse-position"},
    {"ol@7.5.2", "ol"},
};

// Where the unpacked packages are kept between runs: beside the tests'
// temporary folder in the build tree, else in the system's temporary folder.
std::string libraryCache()
{
    // A test folder of /build/tests/tmp puts the cache at /build/tests/viewer-libraries, outside
    // the folder of a single run. An empty variable counts as unset.
    const char* testTemp = std::getenv("VELMORA_TEST_TMP");
    const fs::path base = testTemp && *testTemp ? fs::path(testTemp).parent_path() : fs::temp_directory_path();
    return (base / "viewer-libraries").string();
}

std::string packageFolder(const std::string& folder)
{
    // Tarballs made by npm hold their files under a top folder named "package".
    return libraryCache() + "/" + folder + "/package";
}

// Fetches the missing packages with `npm pack`; tests running at the same
// time wait for each other on a lock file. An empty answer means success.
std::string fetchLibraries(const std::string& npm)
{
    const std::string cache = libraryCache();
    fs::create_directories(cache);
    // The lock belongs to the open file, so a child that inherited the descriptor could keep it
    // held; O_CLOEXEC prevents that. Closing the descriptor releases the lock, and the file itself
    // stays for the next run.
    const int lock = ::open((cache + "/.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (lock < 0) return "cannot open the lock of " + cache;
    if (::flock(lock, LOCK_EX) != 0) {
        ::close(lock);
        return "cannot lock " + cache;
    }
    std::string failure;
    // The arguments are the cache folder, the npm name, the package folder and the npm program.
    // Unpacking goes to a ".partial" folder that is renamed at the end, so an interrupted run
    // leaves nothing under the final name that would pass for a complete package.
    static constexpr char kFetch[] = R"(set -e
cd "$1"
tarball=$("$4" pack --silent "$2" | tail -n 1)
rm -rf "$3.partial" && mkdir "$3.partial"
tar xzf "$tarball" -C "$3.partial"
rm -f "$tarball"
rm -rf "$3" && mv "$3.partial" "$3")";
    for (const LibraryPackage& package : kPackages) {
        // Checked while the lock is held, so a process that waited finds what the other one
        // fetched and does not fetch it again.
        if (fs::exists(packageFolder(package.folder) + "/package.json")) continue;
        const ProgramResult result = runProgram("/bin/sh", {"-c", kFetch, "sh", cache, package.npmName, package.folder, npm});
        if (result.status != 0) {
            failure = std::string("npm pack ") + package.npmName + " failed: " + result.errors;
            break;
        }
    }
    ::close(lock);
    return failure;
}

// Starts with the tag it replaces, so the script becomes the first thing in the head and is in
// place before the page's own scripts load or fail.
constexpr char kErrorHook[] = R"(<head>
    <script>
      window.pageErrors = [];
      window.addEventListener('error', function (event) { window.pageErrors.push(String(event.message)); });
      window.addEventListener('unhandledrejection', function (event) {
        window.pageErrors.push('unhandled rejection: ' + event.reason);
      });
      // Animation frames become short timers: headless Chromium's virtual
      // time waits for timers but not for frames, so a page that waits on a
      // frame would see the harness's time run out under it. Leaflet keeps
      // its own copy of requestAnimationFrame as it loads, hence first.
      window.requestAnimationFrame = function (callback) {
        return window.setTimeout(function () { callback(window.performance.now()); }, 16);
      };
      window.cancelAnimationFrame = function (id) { window.clearTimeout(id); };
      (function () {
        var consoleError = console.error;
        console.error = function () {
          window.pageErrors.push('console: ' + Array.prototype.join.call(arguments, ' '));
          return consoleError.apply(console, arguments);
        };
      })();
    </script>)";

}  // namespace

// The order matters: integrities() returns its hashes in this order and loopbackAddresses()
// assigns them by index. The member pointer names the address that each file fills.
const std::vector<ViewerLibraryFile> kViewerLibraryFiles = {
    {"leaflet", "dist/leaflet.js", &ViewerAddresses::leafletScript},
    {"leaflet", "dist/leaflet.css", &ViewerAddresses::leafletStyle},
    {"leaflet-mouse-position", "src/L.Control.MousePosition.js", &ViewerAddresses::mousePositionScript},
    {"leaflet-mouse-position", "src/L.Control.MousePosition.css", &ViewerAddresses::mousePositionStyle},
    {"ol", "dist/ol.js", &ViewerAddresses::openLayersScript},
    {"ol", "ol.css", &ViewerAddresses::openLayersStyle},
};

std::string withPageErrorHook(std::string page)
{
    const size_t head = page.find("<head>");
    // The 6 is the length of "<head>". Only the first such tag is replaced, and a page without
    // that exact text comes back unchanged.
    if (head != std::string::npos) page.replace(head, 6, kErrorHook);
    return page;
}

void ViewerLibrariesTest::SetUp()
{
    node = findProgram("node");
    const std::string npm = findProgram("npm");
    // GTEST_SKIP returns from SetUp at once, so nothing is fetched when a tool is missing.
    if (node.empty() || npm.empty()) GTEST_SKIP() << "node or npm is not installed";
    const std::string failure = fetchLibraries(npm);
    // A failed fetch fails: a skip would hide every check of the viewers.
    if (!failure.empty()) FAIL() << failure;
}

std::vector<std::string> ViewerLibrariesTest::integrities() const
{
    // With -e there is no script path in process.argv, so the file names begin at index 1. The
    // script prints one line per file, in argument order.
    std::vector<std::string> arguments{
        "-e", "for (const path of process.argv.slice(1)) {"
              "  const data = require('fs').readFileSync(path);"
              "  console.log('sha384-' + require('crypto').createHash('sha384').update(data).digest('base64'));"
              "}"};
    for (const ViewerLibraryFile& file : kViewerLibraryFiles) {
        arguments.push_back(packageFolder(file.package) + "/" + file.path);
    }
    const ProgramResult result = runProgram(node, arguments);
    EXPECT_EQ(result.status, 0) << result.errors;
    std::vector<std::string> hashes;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) hashes.push_back(line);
    // The check above does not stop the test, so the list is brought to full length here; missing
    // hashes become empty strings and indexing by file stays in range.
    hashes.resize(kViewerLibraryFiles.size());
    return hashes;
}

void ViewerBrowserTest::SetUp()
{
    chromium = findProgram("chromium");
    if (chromium.empty()) chromium = findProgram("chromium-browser");
    if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";
    ViewerLibrariesTest::SetUp();
    // A skip inside the base SetUp returns from that function alone, so it has to be looked for
    // here before the site is built.
    if (IsSkipped()) return;
    site = folder.path() + "/site";
    fs::create_directories(site + "/lib");
    for (const LibraryPackage& package : kPackages) {
        // Links instead of copies: the server reads the cached packages through the site folder,
        // and a test must not write below them.
        fs::create_directory_symlink(packageFolder(package.folder), site + "/lib/" + package.folder);
    }
}

ViewerAddresses ViewerBrowserTest::loopbackAddresses(const LoopbackHttpServer& server) const
{
    ViewerAddresses addresses = defaultViewerAddresses();
    setLibraryFolders(addresses, server.address("/lib/leaflet"), server.address("/lib/leaflet-mouse-position"),
                      server.address("/lib/ol"));
    const std::vector<std::string> hashes = integrities();
    // Each hash goes with the address of the same table row, so the page's integrity attributes
    // match the files the server delivers.
    for (size_t i = 0; i < kViewerLibraryFiles.size(); ++i) {
        (addresses.*(kViewerLibraryFiles[i].file)).integrity = hashes[i];
    }
    addresses.openStreetMapTiles = server.address("/basemap/{z}/{x}/{y}.png");
    // The basemap variants share one tile path, so a test has to provide a single set of tiles.
    addresses.streetMapTiles = addresses.openStreetMapTiles;
    addresses.streetMapTiles2x = addresses.openStreetMapTiles;
    return addresses;
}

std::string ViewerBrowserTest::renderedDocument(const LoopbackHttpServer& server, const std::string& path) const
{
    // A profile inside the test's own folder keeps parallel browsers from sharing state or a
    // profile lock.
    const std::string profile = folder.path() + "/chromium-profile";
    // Two limits apply: 120 seconds of real time, after which timeout ends the browser with a
    // nonzero status, and 20000 milliseconds of virtual time for the page's timers. The document
    // is dumped to standard output, which is why output is the result.
    const ProgramResult result = runProgram(
        findProgram("timeout"),
        {"120", chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
         "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-default-apps",
         "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1", "--user-data-dir=" + profile,
         "--window-size=1280,1024", "--virtual-time-budget=20000", "--dump-dom", server.address(path)});
    // The excerpt keeps a long browser log from flooding the report. The expectation is not fatal,
    // so the caller still receives whatever was printed.
    EXPECT_EQ(result.status, 0) << result.errors.substr(0, 4000);
    return result.output;
}

}  // namespace fixtures
