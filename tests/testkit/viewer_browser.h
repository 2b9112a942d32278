#pragma once
// What the browser tests of the HTML viewers share: the map libraries from
// their pinned npm packages (fetched once into the build folder), a site
// folder that serves them over a loopback server, and headless Chromium
// kept from resolving any host but 127.0.0.1. The fixtures skip when node,
// npm or Chromium are missing, and fail when the packages cannot be fetched.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/viewers/viewer_addresses.h"
#include "testkit/fixtures.h"
#include "testkit/loopback_http_server.h"

namespace fixtures {

// One library file of the pinned packages and the address it takes in a page.
struct ViewerLibraryFile {
    const char* package;  // the package's folder
    const char* path;     // inside the package
    LibraryFile ViewerAddresses::*file;
};
extern const std::vector<ViewerLibraryFile> kViewerLibraryFiles;

// Puts a script first into the page's head that records its script errors,
// unhandled rejections and console errors in window.pageErrors, and runs
// animation frames as short timers, which the browser's virtual time waits for.
std::string withPageErrorHook(std::string page);

// Node and the fetched packages.
class ViewerLibrariesTest : public testing::Test {
protected:
    void SetUp() override;

    // The Subresource Integrity hashes ("sha384-...") of kViewerLibraryFiles, in order.
    std::vector<std::string> integrities() const;

    std::string node;
};

// Chromium too, and a site folder: the packages are under "/lib/<package>",
// the rest is the test's to fill.
class ViewerBrowserTest : public ViewerLibrariesTest {
protected:
    void SetUp() override;

    // The default addresses with the libraries and the basemap on the server.
    ViewerAddresses loopbackAddresses(const LoopbackHttpServer& server) const;

    // Opens the page of the server in Chromium and answers the document once
    // the page's timers have run (virtual time); the window is 1280 x 1024.
    std::string renderedDocument(const LoopbackHttpServer& server, const std::string& path) const;

    std::string chromium;
    std::string site;
    TempFolder folder;
};

}  // namespace fixtures
