// openlayers.html: the Mercator page over a basemap, and the grid page of
// the custom and raster profiles with a tile grid of their own.

#include <algorithm>
#include <string>

#include "job/options/option_types.h"
#include "job/schemes/tile_grid.h"
#include "render/describe/web_text.h"
#include "render/viewers/page_template.h"
#include "render/viewers/viewer_blocks.h"
#include "render/viewers/viewer_pages.h"

namespace {

// Builds openlayers.html for raster tiles by filling script templates and joining them to a shared
// head and tail. The two-argument openLayersPage writes the Mercator map with a basemap beneath
// the tiles, while openLayersGridPage writes a map in the tile set's own projection, whose grid
// script comes from gridValues and tileGrid. These helpers emit JavaScript variables that later
// lines of the page read by name, so their conditions and order must agree.
constexpr int kPresetWithTileSizes = 2;  // its zoom groups differ in tile size

// A placeholder sharing its line with the text after it, such as {{libraries}} or
// {{mapBackground}}, stands for whole lines. Its value brings its own indentation and final line
// break, so an empty value leaves no blank line behind.
constexpr char kOpenLayersHead[] = R"PAGE(<!DOCTYPE html>
<html>
  <head>
    <title>{{title}}</title>
    <meta charset="utf-8">
    <meta name="viewport" content="width=device-width, initial-scale=1.0, maximum-scale=1.0, user-scalable=no">
    <meta name="apple-mobile-web-app-capable" content="yes">
{{libraries}}    <style>
      html, body, #map { width: 100%; height: 100%; margin: 0; padding: 0; }
{{mapBackground}}      #slider { position: absolute; top: {{sliderTop}}px; right: 10px; z-index: 1; }
    </style>
  </head>
  <body>
    <div id="map"></div>
    {{slider}}
    <script>
)PAGE";

constexpr char kOpenLayersTail[] = R"PAGE(    </script>
  </body>
</html>
)PAGE";

// The basemap is listed first in layers because OpenLayers draws in that order, which puts the
// tile layer on top. {{tileSize}} follows maxZoom with no comma between them, so a value that
// isn't empty has to start with one.
constexpr char kOpenLayersMercatorScript[] = R"PAGE({{mapExtent}}      var mapMinZoom = {{minZoom}};
      var mapMaxZoom = {{maxZoom}};
{{quadKeyFunction}}      var layer = new ol.layer.Tile({
{{extentOption}}        source: new ol.source.XYZ({
          attributions: {{attribution}},
          {{address}},
          tilePixelRatio: {{scale}},
          minZoom: mapMinZoom,
          maxZoom: mapMaxZoom{{tileSize}}
        })
      });
      var mapLayer = new ol.layer.Tile({
        source: {{basemap}}
      });
      var map = new ol.Map({
        target: 'map',
        layers: [mapLayer, layer],
        view: new ol.View({
          center: ol.proj.fromLonLat([{{centerLongitude}}, {{centerLatitude}}]),
          zoom: {{zoom}}
        })
      });
{{sliderScript}})PAGE";

// The order of the placeholders matters: gridValues declares tileExtent and the sizes that
// tileGrid uses, and the fallback projection reads tileExtent too. That fallback is built only
// when ol.proj.get doesn't know the code. tileExtent anchors the grid, whereas mapExtent limits
// the layer and the view. maxResolution stops the view from zooming out past mapMinZoom.
constexpr char kOpenLayersGridScript[] = R"PAGE(      var mapExtent = [{{extentMinX}}, {{extentMinY}}, {{extentMaxX}}, {{extentMaxY}}];
      var mapMinZoom = {{minZoom}};
      var mapMaxZoom = {{maxZoom}};
{{gridValues}}{{tileGrid}}{{quadKeyFunction}}      var projection = ol.proj.get({{projection}}) || new ol.proj.Projection({
        code: {{projection}},
        units: '{{units}}',
        extent: tileExtent
      });
      var layer = new ol.layer.Tile({
        extent: mapExtent,
        source: new ol.source.XYZ({
          attributions: {{attribution}},
          projection: projection,
          tileGrid: mapTileGrid,
          tilePixelRatio: {{scale}},
          {{address}}
        })
      });
      var map = new ol.Map({
        target: 'map',
        layers: [layer],
        view: new ol.View({
          projection: projection,
          extent: mapExtent,
          maxResolution: mapTileGrid.getResolution(mapMinZoom),
          constrainOnlyCenter: true
        })
      });
      map.getView().fit(mapExtent);
{{mousePosition}}{{sliderScript}})PAGE";

// Shared frame of both pages, told apart from the public overload by its five parameters. The
// script must already be filled in, and it goes after the map element because it looks that
// element up as soon as it runs.
std::string openLayersPage(const ViewerFacts& facts, const ViewerAddresses& addresses, const std::string& mapBackground,
                 int sliderTop, const std::string& script)
{
    const PageFields fields{
        {"title", htmlText(facts.title)},
        {"libraries", openLayersLibraries(addresses)},
        {"mapBackground", mapBackground},
        {"sliderTop", std::to_string(sliderTop)},
        {"slider", sliderElement()},
    };
    // Only the head goes through fillTemplate here. The script is appended as it stands, so values
    // already placed in it are not scanned for placeholders a second time.
    return fillTemplate(kOpenLayersHead, fields) + script + kOpenLayersTail;
}

std::string backgroundRule(const ViewerFacts& facts)
{
    return "      #map { background-color: " + hexColor(facts.background) + "; }\n";
}

std::string tileSizeArray(const ViewerFacts& facts)
{
    return "[" + std::to_string(facts.tileWidth) + ", " + std::to_string(facts.tileHeight) + "]";
}

// The projection code of a grid page.
std::string projectionName(const ViewerFacts& facts)
{
    // The raster test comes first, so a raster set is named PIXELS even when it carries an SRS
    // code.
    if (facts.profile == kProfileRaster) return "PIXELS";
    if (!facts.srsCode.empty()) return facts.srsCode;
    return "CUSTOM";
}

std::string projectionUnits(const ViewerFacts& facts)
{
    if (facts.profile == kProfileRaster) return "pixels";
    // Looks only for the longlat projection in the PROJ text: "+proj=longlat +datum=WGS84" gives
    // degrees, and an empty definition gives m. The page uses the result only in its fallback
    // projection.
    return facts.proj4.find("+proj=longlat") != std::string::npos ? "degrees" : "m";
}

// Decides between resolutions listed by zoom group and resolutions halved from a single value.
// gridValues and resolutionList both ask here, so mapMaxResolution is declared exactly when the
// generated loop reads it.
bool usesPresetGroups(const ViewerFacts& facts)
{
    return facts.preset <= 9 && !facts.zoomGroups.empty();
}

// Text for a line comment: escaped as in a string literal, without its quotes.
std::string commentText(const std::string& text)
{
    // An unescaped line break would end the JavaScript comment and leave the rest of the text to
    // run as script. Cutting one character from each end relies on jsString adding exactly one
    // quote there.
    const std::string literal = jsString(text);
    return literal.substr(1, literal.size() - 2);
}

std::string gridValues(const ViewerFacts& facts, const ViewerAddresses& addresses)
{
    const Bounds& t = facts.tileExtent;
    std::string values;
    if (!usesPresetGroups(facts)) values += "      var mapMaxResolution = " + decimal(facts.maxResolution, 8) + ";\n";
    values += "      var tileExtent = [" + decimal(t.minX, 8) + ", " + decimal(t.minY, 8) + ", " + decimal(t.maxX, 8) +
              ", " + decimal(t.maxY, 8) + "];\n";
    if (facts.profile == kProfileCustom && !facts.srsCode.empty()) {
        const size_t colon = facts.srsCode.find(':');
        // "EPSG:2056" gives "2056", and a code without a colon is used whole. Both lines written
        // below are comments in the page, so the map runs without them.
        const std::string number = colon == std::string::npos ? facts.srsCode : facts.srsCode.substr(colon + 1);
        values += "      // " + commentText(addresses.srsReference + number) + "\n";
        values += "      // proj4.defs(" + jsString(projectionName(facts)) + ", " + jsString(facts.proj4) + ");\n";
    }
    // Must match the choice in tileGrid, which names tileWidth and tileHeight under the same
    // condition. The preset with sizes by zoom group fills tileSizes instead.
    if ((facts.tileWidth != 256 || facts.tileHeight != 256) && facts.preset != kPresetWithTileSizes) {
        values += "      var tileWidth = " + std::to_string(facts.tileWidth) + ";\n";
        values += "      var tileHeight = " + std::to_string(facts.tileHeight) + ";\n";
    }
    return values;
}

std::string resolutionList(const ViewerFacts& facts)
{
    const bool withTileSizes = facts.preset == kPresetWithTileSizes;
    std::string list = "      var mapResolutions = [];\n";
    if (withTileSizes) list += "      var tileSizes = [];\n";
    if (!usesPresetGroups(facts)) {
        // The resolution doubles for each level below the maximum: with a maximum zoom of 3 and
        // mapMaxResolution 10, the list is 80, 40, 20, 10.
        return list + "      for (var z = 0; z <= mapMaxZoom; z++) {\n"
                      "        mapResolutions.push(Math.pow(2, mapMaxZoom - z) * mapMaxResolution);\n"
                      "      }\n";
    }
    for (const ViewerZoomGroup& group : facts.zoomGroups) {
        // OpenLayers takes the index in the list as the zoom level, so the groups have to start at
        // 0 and follow on without gaps. With groups 0 to 4 and 5 to 10 and a maximum zoom of 7,
        // the second loop stops at 7 and the list has eight entries.
        const int last = std::min(group.maxZoom, facts.maxZoom);
        list += "      for (var z = " + std::to_string(group.minZoom) + "; z <= " + std::to_string(last) +
                "; z++) {\n        mapResolutions.push(" + decimal(group.level0Resolution, 8) + " / Math.pow(2, z));\n";
        if (withTileSizes) {
            list += "        tileSizes.push([" + std::to_string(group.tileWidth) + ", " +
                    std::to_string(group.tileHeight) + "]);\n";
        }
        list += "      }\n";
        // Groups past the maximum zoom would only add loops that never run.
        if (group.maxZoom >= facts.maxZoom) break;
    }
    return list;
}

std::string tileGrid(const ViewerFacts& facts)
{
    std::string grid = resolutionList(facts) + "      var mapTileGrid = new ol.tilegrid.TileGrid({\n";
    // A grid takes either tileSizes, one per zoom level, or a single tileSize. 256 by 256 needs
    // neither, being the OpenLayers default.
    if (facts.preset == kPresetWithTileSizes) grid += "        tileSizes: tileSizes,\n";
    else if (facts.tileWidth != 256 || facts.tileHeight != 256) grid += "        tileSize: [tileWidth, tileHeight],\n";
    return grid + "        extent: tileExtent,\n        minZoom: mapMinZoom,\n        resolutions: mapResolutions\n"
                  "      });\n";
}

}  // namespace

std::string openLayersPage(const ViewerFacts& facts, const ViewerAddresses& addresses)
{
    const Bounds& b = facts.bounds;
    // Governs both the declaration of mapExtent and the option that reads it; one without the
    // other would leave an unused variable or stop the script with a reference error. A single box
    // in EPSG:3857 can't wrap round the 180 degree meridian, so such a tile set gets no extent.
    const bool withExtent = !facts.crossesAntimeridian;
    const bool wmtsTileSize = facts.copiesWmts && (facts.tileWidth != 256 || facts.tileHeight != 256);
    // Starts with a comma because it follows another option. For 512 by 512 WMTS tiles it reads ",
    // tileSize: [512, 512]", and the basemap source receives the same text.
    const std::string tileSizeOption = wmtsTileSize ? ",\n          tileSize: " + tileSizeArray(facts) : "";
    const PageFields fields{
        {"mapExtent", withExtent ? "      var mapExtent = ol.proj.transformExtent([" + decimal(b.minX, 6) + ", " +
                                       decimal(b.minY, 6) + ", " + decimal(b.maxX, 6) + ", " + decimal(b.maxY, 6) +
                                       "], 'EPSG:4326', 'EPSG:3857');\n"
                                 : ""},
        {"minZoom", std::to_string(facts.minZoom)},
        {"maxZoom", std::to_string(facts.maxZoom)},
        {"quadKeyFunction", facts.naming == kTileNamingQuadKey ? quadKeyFunction() : ""},
        {"extentOption", withExtent ? "        extent: mapExtent,\n" : ""},
        {"attribution", jsString(facts.tileAttributionHtml)},
        {"address", openLayersAddress(facts, facts.naming != kTileNamingQuadKey)},
        {"scale", decimal(facts.scale, 8)},
        {"tileSize", tileSizeOption},
        {"basemap", openLayersBasemapSource(facts, addresses, tileSizeOption)},
        {"centerLongitude", decimal(facts.centerLongitude, 6)},
        {"centerLatitude", decimal(facts.centerLatitude, 6)},
        {"zoom", std::to_string(facts.smallestNativeMinZoom + 1)},
        {"sliderScript", sliderScript(true)},
    };
    // A background colour is set only for a base layer here, while the grid page, which has no
    // basemap, always sets one.
    return openLayersPage(facts, addresses, facts.isBaselayer ? backgroundRule(facts) : "", 10,
                fillTemplate(kOpenLayersMercatorScript, fields));
}

std::string openLayersGridPage(const ViewerFacts& facts, const ViewerAddresses& addresses)
{
    // Stricter than the Mercator page, which passes true for every naming except quad keys: here
    // only XYZ and ZYX names of a set that isn't centered qualify.
    const bool plainTemplate = (facts.naming == kTileNamingXyz || facts.naming == kTileNamingZyx) && !facts.centered;
    const bool custom = facts.profile == kProfileCustom;
    const PageFields fields{
        {"extentMinX", decimal(facts.extent.minX, 8)},
        {"extentMinY", decimal(facts.extent.minY, 8)},
        {"extentMaxX", decimal(facts.extent.maxX, 8)},
        {"extentMaxY", decimal(facts.extent.maxY, 8)},
        {"minZoom", std::to_string(facts.minZoom)},
        {"maxZoom", std::to_string(facts.maxZoom)},
        {"gridValues", gridValues(facts, addresses)},
        {"tileGrid", tileGrid(facts)},
        {"quadKeyFunction", facts.naming == kTileNamingQuadKey ? quadKeyFunction() : ""},
        {"projection", jsString(projectionName(facts))},
        {"units", projectionUnits(facts)},
        {"attribution", jsString(facts.tileAttributionHtml)},
        {"scale", decimal(facts.scale, 8)},
        {"address", openLayersAddress(facts, plainTemplate)},
        {"mousePosition", custom ? "      map.addControl(new ol.control.MousePosition({\n"
                                   "        coordinateFormat: ol.coordinate.createStringXY(2),\n"
                                   "        projection: projection\n"
                                   "      }));\n"
                                 : ""},
        {"sliderScript", sliderScript(true)},
    };
    // The slider sits 20 pixels lower on custom pages, the only ones that add the mouse position
    // control.
    return openLayersPage(facts, addresses, backgroundRule(facts), custom ? 30 : 10, fillTemplate(kOpenLayersGridScript, fields));
}
