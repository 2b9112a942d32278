#pragma once
// A stand-in for the web georeferencing page, served on 127.0.0.1 under the
// page's paths (normal and beta). It speaks the page's side of the bridge
// with the key it is given: on preinit it asks for its data, deciphers what
// gr_init brings (its title becomes "init:" and the image's title), enables
// saving, and on save hands back three control points and a cutline,
// enciphered. Its state is readable in the document title.

#include <memory>
#include <string>

#include "testkit/loopback_http_server.h"

namespace fixtures {

class GeoreferencerTestPage {
public:
    // Writes the page below `folder` and serves it.
    GeoreferencerTestPage(const std::string& folder, const std::string& pageKey);

    // "http://127.0.0.1:<port>": the origin to configure.
    std::string origin() const { return server_->address(""); }
    const LoopbackHttpServer& server() const { return *server_; }

    static const char* const pagePath;
    static const char* const betaPagePath;

private:
    std::unique_ptr<LoopbackHttpServer> server_;
};

// The page's HTML for a key (exposed for inspection).
std::string georeferencerTestPageHtml(const std::string& pageKey);

}  // namespace fixtures
