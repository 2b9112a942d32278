// googlemaps.html: the tiles as a Google Maps map type.

#include "job/tiling_job.h"
#include "render/describe/web_text.h"
#include "render/viewers/page_template.h"
#include "render/viewers/viewer_blocks.h"
#include "render/viewers/viewer_pages.h"

namespace {

// getTileUrl works in Google's world coordinates, where the whole map is 256 units wide at every
// zoom: at zoom 3 a tile is 256 / 8 = 32 units, so column 5 spans 160 to 192. The column wraps
// around the globe, at zoom 2 from -1 to 3, while the row does not. Tiles outside the bounds or
// the zoom range get the empty image. The inserted address statements rely on the names z, x and y
// declared just before them and end with their own return.
constexpr char kPage[] = R"PAGE(<!DOCTYPE html>
<html>
  <head>
    <title>{{title}}</title>
    <meta charset="utf-8">
    <meta name="viewport" content="initial-scale=1.0, user-scalable=no">
    <style>
      html, body { height: 100%; margin: 0; padding: 0; }
      #map { position: absolute; top: 10px; right: 10px; bottom: 22px; left: 10px; }
      #footer { position: absolute; right: 10px; bottom: 0; left: 10px; height: 12px; font: 10px/12px sans-serif; text-align: right; }
      @media only screen and (max-width: 600px) {
        #map { top: 0; right: 0; bottom: 12px; left: 0; }
        #footer { right: 0; left: 0; }
      }
    </style>
    <!--[if lte IE 8]>
    <style>#map { height: 95%; }</style>
    <![endif]-->
{{apiScript}}
    <script>
      var map;
      var mapBounds = new google.maps.LatLngBounds(
        new google.maps.LatLng({{south}}, {{west}}),
        new google.maps.LatLng({{north}}, {{east}}));
      var mapMinZoom = {{minZoom}};
      var mapMaxZoom = {{maxZoom}};
{{quadKeyFunction}}      var velmora = new google.maps.ImageMapType({
        getTileUrl: function (coord, zoom) {
          var proj = map.getProjection();
          var z2 = Math.pow(2, zoom);
          var tileXSize = 256 / z2;
          var tileYSize = 256 / z2;
          var tileBounds = new google.maps.LatLngBounds(
            proj.fromPointToLatLng(new google.maps.Point(coord.x * tileXSize, (coord.y + 1) * tileYSize)),
            proj.fromPointToLatLng(new google.maps.Point((coord.x + 1) * tileXSize, coord.y * tileYSize)));
          var z = zoom;
          var x = ((coord.x % z2) + z2) % z2;
          var y = coord.y;
          if (mapBounds.intersects(tileBounds) && mapMinZoom <= zoom && zoom <= mapMaxZoom) {
            {{tileAddress}}
          }
          return {{emptyTile}};
        },
        tileSize: new google.maps.Size(256, 256),
        isPng: {{isPng}},
        name: {{mapTypeName}},
        alt: "Rendered with Velmora Engine",
{{mapTypeOptions}}
      });

      function init() {
{{init}}
      }
    </script>
  </head>
  <body onload="init()">
    <div id="footer">{{footer}}</div>
    <div id="map"></div>
  </body>
</html>
)PAGE";

// The tile set is the map itself here. The id in mapTypeId, in mapTypeIds and in the final set
// call has to be the same text, or the map finds no type to show. The registration follows the
// constructor because it needs the map object.
constexpr char kBaselayerInit[] = R"PAGE(        map = new google.maps.Map(document.getElementById('map'), {
          tilt: 0,
          streetViewControl: false,
          mapTypeId: 'velmora',
          backgroundColor: 'rgb({{red}},{{green}},{{blue}})',
          center: new google.maps.LatLng({{centerLatitude}}, {{centerLongitude}}),
          zoom: {{minZoom}},
          mapTypeControlOptions: {
            mapTypeIds: ['velmora', 'roadmap', 'satellite', 'hybrid', 'terrain']
          }
        });
        map.mapTypes.set('velmora', velmora);)PAGE";

// The tile set lies over Google's satellite map. There is no background colour here, as the base
// map fills the view; the colour fields passed in for the other variant simply find no place in
// this text.
constexpr char kOverlayInit[] = R"PAGE(        map = new google.maps.Map(document.getElementById('map'), {
          tilt: 0,
          streetViewControl: false,
          center: new google.maps.LatLng({{centerLatitude}}, {{centerLongitude}}),
          zoom: {{minZoom}}
        });
        map.setMapTypeId('satellite');
        map.overlayMapTypes.insertAt(0, velmora);)PAGE";

std::string apiScript(const ViewerFacts& facts, const ViewerAddresses& addresses)
{
    if (!facts.googleMapsApiKey.empty()) {
        // The key is encoded as a query value first, and the finished address is then escaped as
        // an attribute. The two steps guard different syntaxes, so neither replaces the other.
        const std::string source = addresses.googleMapsApi + "?key=" + urlQueryValue(facts.googleMapsApiKey) +
                                   "&sensor=false";
        return "    <script src=\"" + htmlAttribute(source) + "\"></script>";
    }
    // Without a key the page still loads the script, and it carries a commented-out element in
    // which the user can put a key and then enable it.
    return "    <script src=\"" + htmlAttribute(addresses.googleMapsApi + "?sensor=false") + "\"></script>\n" +
           "    <!-- A Google Maps API key is needed to show this page: see " +
           htmlAttribute(addresses.googleMapsKeyHelp) + " -->\n" + "    <!-- <script src=\"" +
           htmlAttribute(addresses.googleMapsApi + "?key=YOUR_API_KEY&sensor=false") + "\"></script> -->";
}

}  // namespace

std::string googleMapsPage(const ViewerFacts& facts, const ViewerAddresses& addresses)
{
    // The start script has its own placeholders, and fillTemplate does not search inserted values
    // again. It is therefore filled from these fields first and enters the page as finished text.
    // The masks keep the colour channels within 0 to 255, as rgb() expects.
    const PageFields initFields{
        {"red", std::to_string(facts.background.r & 0xFF)},
        {"green", std::to_string(facts.background.g & 0xFF)},
        {"blue", std::to_string(facts.background.b & 0xFF)},
        {"centerLatitude", decimal(facts.centerLatitude, 6)},
        {"centerLongitude", decimal(facts.centerLongitude, 6)},
        {"minZoom", std::to_string(facts.minZoom)},
    };
    // Six decimals of a degree are about 0.1 metres at the equator. Text for the HTML part goes
    // through htmlText, while strings inside the script go through jsString, which supplies the
    // quotes that the template leaves out. The map type options end without a comma because they
    // close the object.
    const PageFields fields{
        {"title", htmlText(facts.title)},
        {"apiScript", apiScript(facts, addresses)},
        {"south", decimal(facts.bounds.minY, 6)},
        {"west", decimal(facts.bounds.minX, 6)},
        {"north", decimal(facts.bounds.maxY, 6)},
        {"east", decimal(facts.bounds.maxX, 6)},
        {"minZoom", std::to_string(facts.minZoom)},
        {"maxZoom", std::to_string(facts.maxZoom)},
        {"quadKeyFunction", facts.naming == kTileNamingQuadKey ? quadKeyFunction() : ""},
        {"tileAddress", tileAddressStatements(facts)},
        {"emptyTile", jsString(addresses.emptyTile)},
        {"isPng", facts.extension == ".png" ? "true" : "false"},
        {"mapTypeName", jsString(defaultAttribution(true))},
        {"mapTypeOptions", facts.isBaselayer ? "        minZoom: mapMinZoom,\n        maxZoom: mapMaxZoom"
                                             : "        opacity: 1.0"},
        {"init", fillTemplate(facts.isBaselayer ? kBaselayerInit : kOverlayInit, initFields)},
        {"footer", defaultAttribution(false)},
    };
    return fillTemplate(kPage, fields);
}
