// index.html: the tile set described for the product's tile viewer.

#include "job/schemes/tile_grid.h"
#include "job/schemes/tiling_preset.h"
#include "render/describe/web_text.h"
#include "render/viewers/page_template.h"
#include "render/viewers/viewer_blocks.h"
#include "render/viewers/viewer_pages.h"

namespace {


// The key line stands before the call of tileserver, so the variable exists when the viewer
// starts. Without a key that line is a JavaScript comment and GOOGLEMAPS_KEY stays undeclared.
constexpr char kIndexPage[] = R"PAGE(<!DOCTYPE html>
<html>
  <head>
    <title>{{title}}</title>
    <meta charset="utf-8">
    <link rel="stylesheet" href="{{style}}">
    <script src="{{script}}"></script>
  </head>
  <body>
    <script>
{{googleMapsKey}}
var data = {
{{members}}
};
tileserver(data);
    </script>
  </body>
</html>
)PAGE";

// One member line with a string value; every member but "color" is
// indented by eight blanks.
void addMember(std::string& members, const std::string& key, const std::string& value)
{
    // The comma goes in front of each later member, so the last one has none whichever optional
    // members are left out.
    if (!members.empty()) members += ",\n";
    members += std::string(key == "color" ? 6 : 8, ' ') + '"' + key + "\": " + jsString(value, '"');
}

// Each value is written as a string, numbers included: minzoom 3 becomes "3", and the bounds are
// one string of west, south, east and north.
std::string dataMembers(const ViewerFacts& facts)
{
    const Bounds& b = facts.bounds;
    std::string members;
    addMember(members, "name", facts.title);
    addMember(members, "version", "1.0.0");
    addMember(members, "description", "");
    addMember(members, "type", facts.isBaselayer ? "baselayer" : "overlay");
    if (facts.isBaselayer) addMember(members, "color", hexColor(facts.background));
    // ".png" becomes "png". The empty case is tested first because substr(1) throws on an empty
    // string.
    addMember(members, "format", facts.extension.empty() ? "hybrid" : facts.extension.substr(1));
    addMember(members, "minzoom", std::to_string(facts.minZoom));
    addMember(members, "maxzoom", std::to_string(facts.maxZoom));
    addMember(members, "bounds",
              decimal(b.minX, 8) + "," + decimal(b.minY, 8) + "," + decimal(b.maxX, 8) + "," +
                       decimal(b.maxY, 8));
    // A naming for which the lookup returns null leaves the member out.
    if (const char* scheme = tileNamingSchemeName(facts.naming)) addMember(members, "scheme", scheme);
    addMember(members, "scale", decimal(facts.scale, 6));
    // The preset alone decides this; anything but the geodetic preset is reported as mercator.
    addMember(members, "profile", facts.preset == kGeodeticPresetId ? "geodetic" : "mercator");
    return members;
}

}  // namespace

// Each value is escaped for the place it takes: title as text, addresses as attributes, the key as
// a script string.
std::string tileViewerIndexPage(const ViewerFacts& facts, const ViewerAddresses& addresses)
{
    const PageFields fields{
        {"title", htmlText(facts.title)},
        {"style", htmlAttribute(addresses.tileViewerStyle)},
        {"script", htmlAttribute(addresses.tileViewerScript)},
        {"googleMapsKey", facts.googleMapsApiKey.empty()
                              ? "// var GOOGLEMAPS_KEY = 'YOUR-API-KEY';"
                              : "var GOOGLEMAPS_KEY = " + jsString(facts.googleMapsApiKey) + ";"},
        {"members", dataMembers(facts)},
    };
    return fillTemplate(kIndexPage, fields);
}
