/*
 * Builds one HTML page around a script and a key, writes the same text at two paths below a
 * folder, and starts a loopback server on that folder. The key is placed in the page as a script
 * constant, and both directions of the exchange use it. The page only reacts: the host calls its
 * preinit, init, save and close functions in turn, and the title records the last step reached.
 */
#include "testkit/georeferencer_test_page.h"

#include <filesystem>
#include <fstream>

namespace fixtures {

const char* const GeoreferencerTestPage::pagePath = "/engine/assign-visually/v4/georeference";
const char* const GeoreferencerTestPage::betaPagePath = "/engine/assign-visually/v4beta/georeference";

namespace {

// The key as a JavaScript string of Latin-1 characters.
std::string javascriptString(const std::string& text)
{
    std::string out = "\"";
    const char* digits = "0123456789abcdef";
    for (const unsigned char c : text) {
        out += "\\u00";
        out += digits[c >> 4];
        out += digits[c & 0xf];
    }
    return out + "\"";
}

// One rc4 function serves both ways because the cipher is its own inverse. Text is turned into
// UTF-8 bytes before enciphering, since btoa rejects characters above 0xff. The save function
// reads the image size from what init stored, so init must come first.
const char* const pageScript = R"JS(
function rc4(key, data) {
    var s = [], j = 0, x, out = "";
    for (var i = 0; i < 256; i++) s[i] = i;
    for (i = 0; i < 256; i++) {
        j = (j + s[i] + key.charCodeAt(i % key.length)) % 256;
        x = s[i]; s[i] = s[j]; s[j] = x;
    }
    i = 0; j = 0;
    for (var n = 0; n < data.length; n++) {
        i = (i + 1) % 256;
        j = (j + s[i]) % 256;
        x = s[i]; s[i] = s[j]; s[j] = x;
        out += String.fromCharCode(data.charCodeAt(n) ^ s[(s[i] + s[j]) % 256]);
    }
    return out;
}
function decipher(text) { return JSON.parse(decodeURIComponent(escape(rc4(KEY, atob(text))))); }
function encipher(object) { return btoa(rc4(KEY, unescape(encodeURIComponent(JSON.stringify(object))))); }

window.georeference = {
    received: null,
    preinit: function () {
        document.title = "preinit";
        velmora.init();
    },
    init: function (options, data) {
        this.received = decipher(data);
        document.title = "init:" + this.received.image.metadata.title;
        velmora.enableSave(true);
    },
    save: function (forced) {
        var w = this.received.image.width, h = this.received.image.height;
        velmora.save(encipher({
            projection: { wkt: "EPSG:4326" },
            gcps: [
                { pixel: [0, 0], projected_location: [10, 50] },
                { pixel: [w, 0], projected_location: [12, 50] },
                { pixel: [w, h], projected_location: [12, 49] }
            ],
            cutline: [[0, 0], [w, 0], [w, h], [0, h]],
            forced: forced
        }));
        document.title = "saved:" + forced;
    },
    close: function () { document.title = "closed"; }
};
)JS";

void writeFile(const std::filesystem::path& path, const std::string& text)
{
    // The stream does not create missing folders, so they are made first.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

std::string georeferencerTestPageHtml(const std::string& pageKey)
{
    return "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>loading</title></head>\n"
           "<body><p>Georeferencer test page</p>\n<script>\nvar KEY = " +
           javascriptString(pageKey) + ";\n" + pageScript + "</script></body></html>\n";
}

GeoreferencerTestPage::GeoreferencerTestPage(const std::string& folder, const std::string& pageKey)
{
    const std::string html = georeferencerTestPageHtml(pageKey);
    // The page path starts with a slash, so it is joined as a string; the path operator "/" would
    // take it as absolute and drop the folder.
    writeFile(std::filesystem::path(folder + pagePath), html);
    writeFile(std::filesystem::path(folder + betaPagePath), html);
    server_ = std::make_unique<LoopbackHttpServer>(folder);
}

}  // namespace fixtures
