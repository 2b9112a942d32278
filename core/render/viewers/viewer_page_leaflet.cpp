// leaflet.html: the Mercator page over a basemap, and the grid page of the
// custom and raster profiles in a plain coordinate system of their own.

#include <string>

#include "job/options/option_types.h"
#include "job/schemes/tile_grid.h"
#include "job/tiling_job.h"
#include "render/describe/web_text.h"
#include "render/viewers/page_template.h"
#include "render/viewers/viewer_blocks.h"
#include "render/viewers/viewer_pages.h"

namespace {

// Ends inside an open script element that kTail closes, so the page's own script has to come
// between the two. The library block brings its own final line break, which is why the style
// element follows on the same line. The slider's z-index lifts it above Leaflet's panes and
// controls.
constexpr char kHead[] = R"PAGE(<!DOCTYPE html>
<html>
  <head>
    <title>{{title}}</title>
    <meta charset="utf-8">
{{metas}}
    <meta name="viewport" content="width=device-width, initial-scale=1.0, maximum-scale=1.0, user-scalable=no">
{{libraries}}    <style>
      html, body, #map { width: 100%; height: 100%; margin: 0; padding: 0; }
      #map { background: #fff; }
      #slider { position: absolute; top: 10px; right: 10px; z-index: 5000; }
    </style>
  </head>
  <body>
    <div id="map"></div>
    {{slider}}
    <script>
)PAGE";

constexpr char kTail[] = R"PAGE(    </script>
  </body>
</html>
)PAGE";

// fitBounds centres the map on the tile set, and setZoom at the end then replaces the zoom it
// chose. The basemap is added before the tile set's layer so that it lies underneath. Optional
// pieces carry their own punctuation: the bounds option ends with a comma and a line break, while
// the WMTS options begin with a comma because they follow the last fixed option. An empty piece
// thus leaves valid script.
constexpr char kMercatorScript[] = R"PAGE(      var mapExtent = [{{west}}, {{south}}, {{east}}, {{north}}];
      var crs = L.CRS.Simple;
      var mapMinZoom = {{minZoom}};
      var mapMaxZoom = {{maxZoom}};
      var bounds = new L.LatLngBounds(
        new L.LatLng(mapExtent[1], mapExtent[0]),
        new L.LatLng(mapExtent[3], mapExtent[2]));
      var map = L.map('map').fitBounds(bounds);
{{basemap}}{{tileAddressLayer}}      var layer;
      var options = {
        minZoom: mapMinZoom,
        maxZoom: mapMaxZoom,
        opacity: 1.0,
        attribution: {{attribution}},
{{boundsOption}}        tms: {{tms}}{{wmtsOptions}}
      };
      {{layer}}
      map.setZoom({{initialZoom}});
{{sliderScript}})PAGE";

// The minimum zoom and crossOrigin pieces are filled for the hosted basemap and left empty for the
// plain OpenStreetMap one.
constexpr char kBasemap[] = R"PAGE(      L.tileLayer({{url}}, {
{{minZoom}}        attribution: {{attribution}}{{crossOrigin}}
      }).addTo(map);
)PAGE";

constexpr char kGridScript[] = R"PAGE(      var mapExtent = [{{extentMinX}}, {{extentMinY}}, {{extentMaxX}}, {{extentMaxY}}];
      var mapMinZoom = {{minZoom}};
      var mapMaxZoom = {{maxZoom}};
      var mapMaxResolution = {{maxResolution}};
      var mapMinResolution = Math.pow(2, mapMaxZoom) * mapMaxResolution;
      var tileExtent = [{{tileMinX}}, {{tileMinY}}, {{tileMaxX}}, {{tileMaxY}}];
      var crs = L.CRS.Simple;
      crs.transformation = new L.Transformation(1, -tileExtent[0], -1, tileExtent[3]);
      crs.scale = function (zoom) {
        return Math.pow(2, zoom) / mapMinResolution;
      };
      crs.zoom = function (scale) {
        return Math.log(scale * mapMinResolution) / Math.LN2;
      };
      var map = new L.Map('map', {
        maxZoom: mapMaxZoom,
        minZoom: mapMinZoom,
        crs: crs
      });
{{tileAddressLayer}}      var options = {
        minZoom: mapMinZoom,
        maxZoom: mapMaxZoom,
{{tileSize}}        attribution: {{attribution}},
        bounds: [crs.unproject(L.point(mapExtent[0], mapExtent[1])), crs.unproject(L.point(mapExtent[2], mapExtent[3]))],
        noWrap: true,
        tms: {{tms}}
      };
      var layer = {{layer}};
      layer.addTo(map);
      map.fitBounds([
        crs.unproject(L.point(mapExtent[2], mapExtent[3])),
        crs.unproject(L.point(mapExtent[0], mapExtent[1]))
      ]);
      L.control.mousePosition().addTo(map);
{{sliderScript}})PAGE";

// A tile layer class whose addresses come from tileAddressStatements.
constexpr char kTileAddressLayer[] = R"PAGE({{quadKeyFunction}}      var TileAddressLayer = L.TileLayer.extend({
        getTileUrl: function (coords) {
          var z = this._getZoomForUrl();
          var x = coords.x;
          var y = coords.y;
          {{statements}}
        }
      });
)PAGE";

// The script arrives already filled and is joined on, not passed as a field, so just the head's
// placeholders are looked up here.
std::string page(const ViewerFacts& facts, const ViewerAddresses& addresses, const char* metas,
                 const std::string& script)
{
    const PageFields fields{
        {"title", htmlText(facts.title)},
        {"metas", metas},
        {"libraries", leafletLibraries(addresses)},
        {"slider", sliderElement()},
    };
    return fillTemplate(kHead, fields) + script + kTail;
}

// Replacing getTileUrl bypasses Leaflet's own handling of the tms option, so TMS rows are flipped
// once, by the inserted statements. _getZoomForUrl applies zoomOffset, which gives the statements
// the tile set's zoom and not the page's.
std::string tileAddressLayer(const ViewerFacts& facts)
{
    return fillTemplate(kTileAddressLayer,
                        {{"quadKeyFunction", facts.naming == kTileNamingQuadKey ? quadKeyFunction() : ""},
                         {"statements", tileAddressStatements(facts)}});
}

std::string mercatorBasemap(const ViewerFacts& facts, const ViewerAddresses& addresses)
{
    // A base layer fills the map by itself and needs nothing beneath it, but a copied WMTS gets
    // the basemap even as a base layer.
    if (facts.isBaselayer && !facts.copiesWmts) return {};
    const bool hosted = !facts.hostingKey.empty();
    return fillTemplate(kBasemap, {
                                      {"url", jsString(basemapTemplate(facts, addresses))},
                                      {"minZoom", hosted ? "        minZoom: 1,\n" : ""},
                                      {"attribution", jsString(basemapAttribution(facts, addresses))},
                                      {"crossOrigin", hosted ? ",\n        crossOrigin: true" : ""},
                                  });
}

std::string wmtsOptions(const ViewerFacts& facts)
{
    if (!facts.copiesWmts) return {};
    std::string options;
    if (facts.tileWidth != 256 || facts.tileHeight != 256) {
        options += ",\n        tileSize: L.point(" + std::to_string(facts.tileWidth) + ", " +
                   std::to_string(facts.tileHeight) + ")";
    }
    // Undoes the shift that leafletPage adds to the zoom range. With 512-pixel tiles the offset is
    // 1, so page zoom 5 asks for tiles of zoom 4.
    if (facts.zoomOffset() != 0) options += ",\n        zoomOffset: -" + std::to_string(facts.zoomOffset());
    return options;
}

}  // namespace

std::string leafletPage(const ViewerFacts& facts, const ViewerAddresses& addresses)
{
    // Leaflet counts zooms for 256-pixel tiles, so zooms 0 to 4 of a copy with 512-pixel tiles are
    // shown as 1 to 5. The range and the initial zoom all have to include this offset, or they
    // would disagree with zoomOffset in the layer options.
    const int offset = facts.zoomOffset();
    const bool quadKey = facts.naming == kTileNamingQuadKey;
    // For quadkeys the layer class is defined in the page and created with an empty address, as
    // its getTileUrl does not read one. Other namings use the plain template, where the tms option
    // makes Leaflet flip the rows.
    const PageFields fields{
        {"west", decimal(facts.bounds.minX, 8)},
        {"south", decimal(facts.bounds.minY, 8)},
        {"east", decimal(facts.bounds.maxX, 8)},
        {"north", decimal(facts.bounds.maxY, 8)},
        {"minZoom", std::to_string(facts.minZoom + offset)},
        {"maxZoom", std::to_string(facts.maxZoom + offset)},
        {"basemap", mercatorBasemap(facts, addresses)},
        {"tileAddressLayer", quadKey ? tileAddressLayer(facts) : ""},
        {"attribution", jsString(defaultAttribution(false))},
        {"tms", facts.naming == kTileNamingTms ? "true" : "false"},
        {"wmtsOptions", wmtsOptions(facts)},
        // Only tiles over the tile set are asked for (the bounds of Leaflet
        // cannot cross the antimeridian).
        {"boundsOption", facts.crossesAntimeridian ? "" : "        bounds: bounds,\n"},
        {"layer", quadKey ? "layer = new TileAddressLayer('', options).addTo(map);"
                          : "layer = L.tileLayer(" + jsString(tileTemplate(facts)) + ", options).addTo(map);"},
        {"initialZoom", std::to_string(facts.smallestNativeMinZoom + offset + 1)},
        {"sliderScript", sliderScript(false)},
    };
    return page(facts, addresses, "    <meta http-equiv=\"imagetoolbar\" content=\"no\">",
                fillTemplate(kMercatorScript, fields));
}

std::string leafletGridPage(const ViewerFacts& facts, const ViewerAddresses& addresses)
{
    // Plain xyz and zyx grids match Leaflet's own addresses; TMS rows flip on
    // the grid's rows and centred grids count from their centre, as the files do.
    const bool addressFunction = facts.naming == kTileNamingQuadKey || facts.naming == kTileNamingTms || facts.centered;
    // Leaflet assumes 256 by 256 pixels, so the option is needed as soon as one side differs.
    const bool customTileSize = facts.tileWidth != 256 || facts.tileHeight != 256;
    // The layer field is an expression here, since the template itself assigns it and adds it to
    // the map; in the Mercator template it is a whole statement. Zooms go in without an offset
    // because the coordinate system is built from the grid's own resolution.
    const PageFields fields{
        {"extentMinX", decimal(facts.extent.minX, 8)},
        {"extentMinY", decimal(facts.extent.minY, 8)},
        {"extentMaxX", decimal(facts.extent.maxX, 8)},
        {"extentMaxY", decimal(facts.extent.maxY, 8)},
        {"minZoom", std::to_string(facts.minZoom)},
        {"maxZoom", std::to_string(facts.maxZoom)},
        {"maxResolution", decimal(facts.maxResolution, 8)},
        {"tileMinX", decimal(facts.tileExtent.minX, 8)},
        {"tileMinY", decimal(facts.tileExtent.minY, 8)},
        {"tileMaxX", decimal(facts.tileExtent.maxX, 8)},
        {"tileMaxY", decimal(facts.tileExtent.maxY, 8)},
        {"tileAddressLayer", addressFunction ? tileAddressLayer(facts) : ""},
        {"tileSize", customTileSize ? "        tileSize: L.point(" + std::to_string(facts.tileWidth) + ", " +
                                          std::to_string(facts.tileHeight) + "),\n"
                                    : ""},
        {"attribution", jsString(defaultAttribution(false))},
        {"tms", facts.naming == kTileNamingTms ? "true" : "false"},
        {"layer", addressFunction ? "new TileAddressLayer('', options)"
                                  : "L.tileLayer(" + jsString(tileTemplate(facts)) + ", options)"},
        {"sliderScript", sliderScript(false)},
    };
    return page(facts, addresses, "    <meta name=\"apple-mobile-web-app-capable\" content=\"yes\">",
                fillTemplate(kGridScript, fields));
}
