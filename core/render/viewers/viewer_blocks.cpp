/*
 * Turns viewer facts and addresses into pieces of HTML and JavaScript that the pages put into
 * their templates. Tile addresses follow the naming: tileAddressStatements writes the whole
 * calculation and calls tileQuadKey for quadkeys, so a page using it then has to carry
 * quadKeyFunction as well, while tileTemplate gives a plain pattern. The basemap's template and
 * attribution both test the hosting key, which keeps the credit in step with the tiles shown.
 */
#include "render/viewers/viewer_blocks.h"

#include <cstdio>

#include "job/base/description_text.h"
#include "job/schemes/tile_grid.h"
#include "render/describe/web_text.h"

std::string styleLink(const LibraryFile& file)
{
    std::string link = "<link rel=\"stylesheet\" href=\"" + htmlAttribute(file.url) + '"';
    // A browser can check the hash of a file from another site only when the file is fetched with
    // CORS, hence crossorigin beside integrity.
    if (!file.integrity.empty()) {
        link += " integrity=\"" + htmlAttribute(file.integrity) + "\" crossorigin=\"anonymous\"";
    }
    return link + ">";
}

std::string scriptElement(const LibraryFile& file)
{
    std::string element = "<script src=\"" + htmlAttribute(file.url) + '"';
    if (!file.integrity.empty()) {
        element += " integrity=\"" + htmlAttribute(file.integrity) + "\" crossorigin=\"anonymous\"";
    }
    return element + "></script>";
}

// Leaflet's script stands before the mouse-position script, which extends the global L and would
// fail without it.
std::string leafletLibraries(const ViewerAddresses& addresses)
{
    return "    " + styleLink(addresses.leafletStyle) + "\n    " + styleLink(addresses.mousePositionStyle) +
           "\n    " + scriptElement(addresses.leafletScript) + "\n    " +
           scriptElement(addresses.mousePositionScript) + "\n";
}

std::string openLayersLibraries(const ViewerAddresses& addresses)
{
    return "    " + styleLink(addresses.openLayersStyle) + "\n    " + scriptElement(addresses.openLayersScript) + "\n";
}

std::string sliderElement()
{
    return "<input id=\"slider\" type=\"range\" min=\"0\" max=\"1\" step=\"0.1\" value=\"1\">";
}

std::string sliderScript(bool asNumber)
{
    return std::string("      document.getElementById('slider').addEventListener('input', function () {\n"
                       "        layer.setOpacity(") +
           (asNumber ? "parseFloat(this.value)" : "this.value") + ");\n      });\n";
}

// Each zoom level gives one digit, highest bit first: 1 for the x bit plus 2 for the y bit. For x
// = 3, y = 5, z = 3 the digits are 2, 1 and 3, so the key is "213". The digits are joined as text
// because quadKey starts as a string.
std::string quadKeyFunction()
{
    return "      function tileQuadKey(x, y, z) {\n"
           "        var quadKey = '';\n"
           "        for (var i = z; i > 0; i--) {\n"
           "          var digit = 0;\n"
           "          var mask = 1 << (i - 1);\n"
           "          if ((x & mask) !== 0) digit += 1;\n"
           "          if ((y & mask) !== 0) digit += 2;\n"
           "          quadKey += digit;\n"
           "        }\n"
           "        if (z === 0) quadKey = '0'; // special case, Velmora specific\n"
           "        return quadKey;\n"
           "      }\n";
}

std::string tileTemplate(const ViewerFacts& facts)
{
    const char* pattern = facts.naming == kTileNamingZyx ? "{z}/{y}/{x}" : "{z}/{x}/{y}";
    return pattern + facts.extension;
}

namespace {

// The grid's row count at zoom z, on which TMS rows flip: 2^z unless the
// grid's rows differ from it at some zoom.
std::string tmsRowCountExpression(const ViewerFacts& facts)
{
    // Without row counts this stays true and 2^z is used. Counts of 1, 2, 3 differ from 4 at zoom
    // 2 and give "[1, 2, 3][z]", so the list has to start at zoom 0.
    bool powersOfTwo = true;
    std::string counts;
    for (size_t zoom = 0; zoom < facts.rowCounts.size(); ++zoom) {
        powersOfTwo = powersOfTwo && facts.rowCounts[zoom] == 1 << zoom;
        counts += (zoom ? ", " : "") + std::to_string(facts.rowCounts[zoom]);
    }
    return powersOfTwo ? "Math.pow(2, z)" : "[" + counts + "][z]";
}

}  // namespace

std::string tileAddressStatements(const ViewerFacts& facts)
{
    const std::string extension = jsString(facts.extension);
    if (facts.naming == kTileNamingQuadKey) return "return z + '/' + tileQuadKey(x, y, z) + " + extension + ";";
    std::string body;
    // The flip counts from row 0 and so precedes the centring shift. At z = 2 with 4 rows, y = 0
    // becomes 3 and then 1; shifted first, it would end as 5.
    if (facts.naming == kTileNamingTms) body += "y = " + tmsRowCountExpression(facts) + " - y - 1; ";
    if (facts.centered) body += "if (z > 0) { x -= Math.pow(2, z - 1); y -= Math.pow(2, z - 1); } ";
    body += facts.naming == kTileNamingZyx ? "return z + '/' + y + '/' + x + " : "return z + '/' + x + '/' + y + ";
    return body + extension + ";";
}

std::string openLayersAddress(const ViewerFacts& facts, bool useTemplate)
{
    // A template can express neither quadkeys nor centred grids; those need useTemplate to be
    // false.
    if (useTemplate) {
        const std::string pattern =
            facts.naming == kTileNamingTms ? "{z}/{x}/{-y}" + facts.extension : tileTemplate(facts);
        return "url: " + jsString(pattern);
    }
    return "tileUrlFunction: function (coord) {\n"
           "            var z = coord[0];\n"
           "            var x = coord[1];\n"
           "            var y = coord[2];\n"
           "            " + tileAddressStatements(facts) + "\n          }";
}

std::string openLayersBasemapSource(const ViewerFacts& facts, const ViewerAddresses& addresses,
                                    const std::string& extraOptions)
{
    const std::string common = "          url: " + jsString(basemapTemplate(facts, addresses)) +
                               ",\n          attributions: " + jsString(basemapAttribution(facts, addresses));
    // The OSM source brings its own address and attribution, which the common options replace.
    if (facts.hostingKey.empty()) return "new ol.source.OSM({\n" + common + extraOptions + "\n        })";
    return "new ol.source.XYZ({\n" + common + ",\n          crossOrigin: 'anonymous'" + extraOptions +
           "\n        })";
}

std::string basemapTemplate(const ViewerFacts& facts, const ViewerAddresses& addresses)
{
    if (facts.hostingKey.empty()) return addresses.openStreetMapTiles;
    const std::string& tiles = facts.scale == 2.0 ? addresses.streetMapTiles2x : addresses.streetMapTiles;
    // The configured template may already carry a query, in which case the key joins it with "&".
    const char* separator = tiles.find('?') == std::string::npos ? "?" : "&";
    return tiles + separator + "key=" + urlQueryValue(facts.hostingKey);
}

std::string basemapAttribution(const ViewerFacts& facts, const ViewerAddresses& addresses)
{
    const std::string openStreetMap =
        "<a href=\"" + htmlAttribute(addresses.openStreetMapCopyright) + "\">&copy; OpenStreetMap contributors</a>";
    if (facts.hostingKey.empty()) return openStreetMap;
    return "<a href=\"" + htmlAttribute(addresses.streetMapCopyright) + "\">&copy; Velmora</a> " + openStreetMap;
}

std::string decimal(double value, int decimals)
{
    // A negative zero, as a centre on the equator may come out, is written as 0.
    return fixedText(value == 0.0 ? 0.0 : value, decimals);
}

std::string hexColor(const RgbColor& color)
{
    // Seven characters and the terminating zero; the masks keep each channel to two digits.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", color.r & 0xFF, color.g & 0xFF, color.b & 0xFF);
    return text;
}
