// openlayers.html of a vector tile set: the layers in colours of their own,
// a list that switches them, an optional basemap and a feature pop-up.

#include <string>

#include "job/schemes/tile_grid.h"
#include "render/describe/web_text.h"
#include "render/viewers/page_template.h"
#include "render/viewers/viewer_blocks.h"
#include "render/viewers/viewer_pages.h"

namespace {

// Produces a self-contained map page for vector tiles, with one style set and one list entry per
// layer. The C++ side only turns the tile set's facts into JavaScript text and fills the template;
// the styling, switching and pop-up happen in the browser. There, the layer's id ties everything
// together: it seeds the colour, keys layerStyles and layerVisible, and is compared with the
// 'layer' property that the MVT format puts on each feature. A click on a list entry flips
// layerVisible and calls layer.changed(), which makes OpenLayers run the style function again.
constexpr char kVectorPage[] = R"PAGE(<!DOCTYPE html>
<html>
  <head>
    <title>{{title}}</title>
    <meta charset="utf-8">
    <meta name="viewport" content="width=device-width, initial-scale=1.0, maximum-scale=1.0, user-scalable=no">
    <meta name="apple-mobile-web-app-capable" content="yes">
{{libraries}}    <style>
      html, body { width: 100%; height: 100%; margin: 0; padding: 0; font: 13px sans-serif; }
      #map { position: absolute; top: 0; right: 230px; bottom: 0; left: 0; }
      #layers { position: absolute; top: 0; right: 0; bottom: 0; width: 220px; padding: 5px; overflow: auto; }
      #layerList { list-style: none; margin: 0 0 10px 0; padding: 0; }
      #layerList li { cursor: pointer; padding: 2px 0; word-break: break-all; }
      #layerList li.hidden { opacity: 0.4; }
      .swatch { display: inline-block; width: 12px; height: 12px; margin-right: 6px; vertical-align: middle; }
      #slider { width: 200px; }
      #popup { position: absolute; left: 10px; bottom: 10px; max-width: 300px; max-height: 50%; overflow: hidden;
               padding: 5px; background: rgba(255, 255, 255, 0.9); pointer-events: none; display: none; }
    </style>
    <script>
{{colorScript}}    </script>
  </head>
  <body>
    <div id="map"></div>
    <div id="popup"></div>
    <div id="layers">
      <ul id="layerList"></ul>
      <label><input type="checkbox" id="basemap"> Show basemap</label><br>
      {{slider}}
    </div>
    <script>
      if (window.location.protocol === 'file:' && window.location.search.indexOf('skipalert=') === -1) {
        alert('Please upload this directory to a web hosting or run a simple web server!');
      }
{{mapExtent}}      var mapMinZoom = {{minZoom}};
      var mapMaxZoom = {{maxZoom}};
      var vlayers = {{vectorLayers}};
      var layerStyles = Object.create(null);
      var layerVisible = Object.create(null);
      var layer;
      var layerList = document.getElementById('layerList');
      vlayers.forEach(function (vlayer) {
        var name = String(vlayer.id);
        var colors = alphaColors(name);
        var polygon = new ol.style.Style({
          fill: new ol.style.Fill({ color: colors.polygon }),
          stroke: new ol.style.Stroke({ color: colors.polygonOutline, width: 1 })
        });
        var line = new ol.style.Style({
          stroke: new ol.style.Stroke({ color: colors.line, width: 1 })
        });
        var point = new ol.style.Style({
          image: new ol.style.Circle({ radius: 2, fill: new ol.style.Fill({ color: colors.circle }) })
        });
        layerStyles[name] = {
          Polygon: polygon, MultiPolygon: polygon,
          LineString: line, MultiLineString: line,
          Point: point, MultiPoint: point
        };
        layerVisible[name] = true;
        var item = document.createElement('li');
        var swatch = document.createElement('span');
        swatch.className = 'swatch';
        swatch.style.backgroundColor = colors['default'];
        item.appendChild(swatch);
        item.appendChild(document.createTextNode(name));
        item.addEventListener('click', function () {
          layerVisible[name] = !layerVisible[name];
          item.className = layerVisible[name] ? '' : 'hidden';
          layer.changed();
        });
        layerList.appendChild(item);
      });
      var defaultStyle = new ol.style.Style({
        image: new ol.style.Circle({
          radius: 2.1,
          fill: new ol.style.Fill({ color: 'rgba(255, 255, 255, 0.4)' }),
          stroke: new ol.style.Stroke({ color: '#3399CC', width: 1 })
        })
      });
{{quadKeyFunction}}      layer = new ol.layer.VectorTile({
{{extentOption}}        source: new ol.source.VectorTile({
          attributions: {{attribution}},
          format: new ol.format.MVT(),
          tileGrid: ol.tilegrid.createXYZ({
            minZoom: mapMinZoom,
            maxZoom: mapMaxZoom,
            tileSize: 512
          }),
          tilePixelRatio: 8,
          {{address}}
        }),
        style: function (feature) {
          var name = feature.get('layer');
          if (layerVisible[name] === false) return null;
          var styles = layerStyles[name];
          var type = feature.getGeometry().getType();
          return (styles && styles[type]) || defaultStyle;
        }
      });
      var map = new ol.Map({
        target: 'map',
        layers: [layer],
        view: new ol.View({
          center: ol.proj.fromLonLat([{{centerLongitude}}, {{centerLatitude}}]),
          zoom: {{zoom}},
          minZoom: mapMinZoom
        })
      });
      var basemap = new ol.layer.Tile({
        opacity: 0.2,
        source: {{basemap}}
      });
      document.getElementById('basemap').addEventListener('change', function () {
        if (this.checked) map.getLayers().insertAt(0, basemap);
        else map.removeLayer(basemap);
      });
      var popup = document.getElementById('popup');
      map.on('pointermove', function (event) {
        if (event.dragging) return;
        var features = map.getFeaturesAtPixel(event.pixel) || [];
        popup.textContent = '';
        features.forEach(function (feature) {
          var heading = document.createElement('strong');
          heading.textContent = '#' + feature.get('layer');
          popup.appendChild(heading);
          var properties = feature.getProperties();
          Object.keys(properties).forEach(function (key) {
            if (key === 'layer' || key === 'geometry') return;
            var row = document.createElement('div');
            row.textContent = key + ': ' + properties[key];
            popup.appendChild(row);
          });
        });
        popup.style.display = features.length > 0 ? 'block' : 'none';
      });
{{sliderScript}}    </script>
  </body>
</html>
)PAGE";

// A seeded random-colour generator after the public randomColor function:
// a hue range by colour name, saturation and brightness by luminosity, all
// drawn from a generator seeded by the layer's name, so that a layer keeps
// its colour from one visit to the next.
constexpr char kColorScript[] = R"PAGE(      var randomColor = (function () {
        var colorDictionary = {};
        var seed = null;
        function defineColor(name, hueRange, lowerBounds) {
          var last = lowerBounds.length - 1;
          colorDictionary[name] = {
            hueRange: hueRange,
            lowerBounds: lowerBounds,
            saturationRange: [lowerBounds[0][0], lowerBounds[last][0]],
            brightnessRange: [lowerBounds[last][1], lowerBounds[0][1]]
          };
        }
        defineColor('monochrome', null, [[0, 0], [100, 0]]);
        defineColor('red', [-26, 18], [[20, 100], [30, 92], [40, 89], [50, 85], [60, 78], [70, 70], [80, 60], [90, 55], [100, 50]]);
        defineColor('orange', [18, 46], [[20, 100], [30, 93], [40, 88], [50, 86], [60, 85], [70, 70], [100, 70]]);
        defineColor('yellow', [46, 62], [[25, 100], [40, 94], [50, 89], [60, 86], [70, 84], [80, 82], [90, 80], [100, 75]]);
        defineColor('green', [62, 178], [[30, 100], [40, 90], [50, 85], [60, 81], [70, 74], [80, 64], [90, 50], [100, 40]]);
        defineColor('blue', [178, 257], [[20, 100], [30, 86], [40, 80], [50, 74], [60, 60], [70, 52], [80, 44], [90, 39], [100, 35]]);
        defineColor('purple', [257, 282], [[20, 100], [30, 87], [40, 79], [50, 70], [60, 65], [70, 59], [80, 52], [90, 45], [100, 42]]);
        defineColor('pink', [282, 334], [[20, 100], [30, 90], [40, 86], [60, 84], [80, 80], [90, 75], [100, 73]]);
        function stringToInteger(text) {
          var total = 0;
          for (var i = 0; i < text.length; i++) total += text.charCodeAt(i);
          return total;
        }
        function randomWithin(range) {
          if (seed === null) return Math.floor(range[0] + Math.random() * (range[1] + 1 - range[0]));
          var max = range[1] || 1;
          var min = range[0] || 0;
          seed = (seed * 9301 + 49297) % 233280;
          return Math.floor(min + (seed / 233280.0) * (max - min));
        }
        function colorInfo(hue) {
          if (hue >= 334 && hue <= 360) hue -= 360;
          for (var name in colorDictionary) {
            var color = colorDictionary[name];
            if (color.hueRange && hue >= color.hueRange[0] && hue <= color.hueRange[1]) return color;
          }
          return colorDictionary.monochrome;
        }
        function pickHue(options) {
          var named = colorDictionary[options.hue];
          var hue = randomWithin(named && named.hueRange ? named.hueRange : [0, 360]);
          return hue < 0 ? 360 + hue : hue;
        }
        function pickSaturation(hue, options) {
          if (options.hue === 'monochrome') return 0;
          if (options.luminosity === 'random') return randomWithin([0, 100]);
          var range = colorInfo(hue).saturationRange;
          var sMin = range[0];
          var sMax = range[1];
          if (options.luminosity === 'bright') sMin = 55;
          else if (options.luminosity === 'dark') sMin = sMax - 10;
          else if (options.luminosity === 'light') sMax = 55;
          return randomWithin([sMin, sMax]);
        }
        function minimumBrightness(hue, saturation) {
          var bounds = colorInfo(hue).lowerBounds;
          for (var i = 0; i < bounds.length - 1; i++) {
            var s1 = bounds[i][0], v1 = bounds[i][1], s2 = bounds[i + 1][0], v2 = bounds[i + 1][1];
            if (saturation >= s1 && saturation <= s2) {
              var m = (v2 - v1) / (s2 - s1);
              return m * saturation + (v1 - m * s1);
            }
          }
          return 0;
        }
        function pickBrightness(hue, saturation, options) {
          var bMin = minimumBrightness(hue, saturation);
          var bMax = 100;
          if (options.luminosity === 'dark') bMax = bMin + 20;
          else if (options.luminosity === 'light') bMin = (bMax + bMin) / 2;
          else if (options.luminosity === 'random') bMin = 0;
          return randomWithin([bMin, bMax]);
        }
        function hsvToRgb(hue, saturation, value) {
          var h = Math.min(Math.max(hue, 1), 359) / 360;
          var s = saturation / 100;
          var v = value / 100;
          var i = Math.floor(h * 6);
          var f = h * 6 - i;
          var p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
          var rgb = [[v, t, p], [q, v, p], [p, v, t], [p, q, v], [t, p, v], [v, p, q]][i % 6];
          return rgb.map(function (channel) { return Math.floor(channel * 255); });
        }
        return function (options) {
          options = options || {};
          if (options.seed === undefined || options.seed === null) seed = null;
          else seed = typeof options.seed === 'string' ? stringToInteger(options.seed) : options.seed;
          var hue = pickHue(options);
          var saturation = pickSaturation(hue, options);
          var brightness = pickBrightness(hue, saturation, options);
          var alpha = options.alpha === undefined ? 1 : options.alpha;
          return 'rgba(' + hsvToRgb(hue, saturation, brightness).join(', ') + ', ' + alpha + ')';
        };
      })();
      // A colour for a layer, by the words in its name; later rules win.
      function brightColor(layerName, alpha) {
        var name = String(layerName).toLowerCase();
        var hue = null;
        if (/water|ocean|lake|sea|river/.test(name)) hue = 'blue';
        if (/state|country|place/.test(name)) hue = 'pink';
        if (/road|highway|transport/.test(name)) hue = 'orange';
        if (/contour|building/.test(name)) hue = 'monochrome';
        if (/contour|landuse/.test(name)) hue = 'yellow';
        if (/wood|forest|park|landcover/.test(name)) hue = 'green';
        var luminosity = /building/.test(name) ? 'dark' : 'bright';
        return randomColor({ hue: hue, luminosity: luminosity, seed: String(layerName), alpha: alpha });
      }
      function alphaColors(layerName) {
        return {
          circle: brightColor(layerName, 0.8),
          line: brightColor(layerName, 0.6),
          polygon: brightColor(layerName, 0.3),
          polygonOutline: brightColor(layerName, 0.6),
          'default': brightColor(layerName, 1)
        };
      }
)PAGE";

}  // namespace

// Fills the page for one vector tile set. The view opens one level above the lowest zoom, so a set
// starting at 4 opens at 5 and can be zoomed out to 4 but no further. In the style function only
// an explicit false hides a feature, so a layer missing from the metadata is not hidden but falls
// back to defaultStyle. Both lookup tables are created without a prototype, which keeps a layer
// named "constructor" from finding an inherited member instead of its own entry.
std::string vectorPage(const ViewerFacts& facts, const ViewerAddresses& addresses)
{
    // Longitude and latitude in degrees, as the page hands them to transformExtent as EPSG:4326
    // and gets Web Mercator metres back. Six decimals of a degree are about a tenth of a metre at
    // the equator, far finer than a screen pixel at common zoom levels.
    const Bounds& b = facts.bounds;
    // Decides two fields that must change together: mapExtent declares the variable and
    // extentOption reads it. If only the second were written, the script would stop with a
    // reference error before the map is made. A tile set across the antimeridian gets neither,
    // since one minimum and maximum in EPSG:3857 can't describe a box that wraps round; its layer
    // then simply has no extent limit.
    const bool withExtent = !facts.crossesAntimeridian;
    // The colour script sets its seed anew on every call, so the fill, line and swatch of a layer
    // differ in alpha alone. The seed is the sum of the name's character codes: "water" gives 547,
    // the first step turns that into 4784, and 4784 / 233280 of the way through blue's range of
    // 178 to 257 is hue 179. Names with the same letters in another order share a seed, and so a
    // colour if the same rules match. An empty layer list becomes "[]", so the page's forEach
    // still has an array to walk.
    const PageFields fields{
        {"title", htmlText(facts.title)},
        {"libraries", openLayersLibraries(addresses)},
        {"colorScript", kColorScript},
        {"slider", sliderElement()},
        {"mapExtent", withExtent ? "      var mapExtent = ol.proj.transformExtent([" + decimal(b.minX, 6) + ", " +
                                       decimal(b.minY, 6) + ", " + decimal(b.maxX, 6) + ", " + decimal(b.maxY, 6) +
                                       "], 'EPSG:4326', 'EPSG:3857');\n"
                                 : ""},
        {"minZoom", std::to_string(facts.minZoom)},
        {"maxZoom", std::to_string(facts.maxZoom)},
        {"vectorLayers", scriptJson(facts.vectorLayers.empty() ? "[]" : facts.vectorLayers)},
        {"quadKeyFunction", facts.naming == kTileNamingQuadKey ? quadKeyFunction() : ""},
        {"extentOption", withExtent ? "        extent: mapExtent,\n" : ""},
        {"attribution", jsString(facts.tileAttributionHtml)},
        {"address", openLayersAddress(facts, facts.naming != kTileNamingQuadKey)},
        {"centerLongitude", decimal(facts.centerLongitude, 6)},
        {"centerLatitude", decimal(facts.centerLatitude, 6)},
        {"zoom", std::to_string(facts.minZoom + 1)},
        {"basemap", openLayersBasemapSource(facts, addresses, "")},
        {"sliderScript", sliderScript(true)},
    };
    // A single fill covers the page, and its text order is also its running order. The colour
    // script stands in the head because the body script calls alphaColors while building the list.
    // The variable layer is declared before that loop but assigned after it, which works because
    // the click handlers read it only later. The basemap is created but not among the map's first
    // layers; ticking the box inserts it at index 0, beneath the vector tiles. The pop-up is
    // emptied on each pointer move that isn't a drag and rebuilt from the features under the
    // pointer, leaving out the layer and geometry properties.
    return fillTemplate(kVectorPage, fields);
}
