# Addresses the HTML viewers of folder tile sets load at view time: the map
# libraries (each a folder laid out as its npm package, with the Subresource
# Integrity hashes of the pinned versions' files), the basemaps and the
# product's own web services. A distribution sets its own at configure time;
# an empty hash leaves the integrity check out of the pages.

set(VELMORA_LEAFLET_URL "https://cdn.jsdelivr.net/npm/leaflet@1.7.1" CACHE STRING
  "Leaflet 1.7.1 package folder (dist/leaflet.js, dist/leaflet.css)")
set(VELMORA_LEAFLET_JS_SRI "sha384-RFZC58YeKApoNsIbBxf4z6JJXmh+geBSgkCQXFyh+4tiFSJmJBt+2FbjxW7Ar16M" CACHE STRING
  "Integrity hash of dist/leaflet.js")
set(VELMORA_LEAFLET_CSS_SRI "sha384-VzLXTJGPSyTLX6d96AxgkKvE/LRb7ECGyTxuwtpjHnVWVZs2gp5RDjeM/tgBnVdM" CACHE STRING
  "Integrity hash of dist/leaflet.css")

set(VELMORA_MOUSE_POSITION_URL "https://cdn.jsdelivr.net/npm/leaflet-mouse-position@1.2.0" CACHE STRING
  "Leaflet mouse-position control package folder (src/L.Control.MousePosition.js and .css)")
set(VELMORA_MOUSE_POSITION_JS_SRI "sha384-FCf3UyYmLb2xtSYus3tvzfABjydQazPbiKC8YUqt1YCBovJPLSv1imJAS9CNB5Cr" CACHE STRING
  "Integrity hash of src/L.Control.MousePosition.js")
set(VELMORA_MOUSE_POSITION_CSS_SRI "sha384-XGQcA1WStLESSf/nuYD0jsiDKrJynA5NsHvssoIo8/YscEgxF+mgX+hk8VRp1x7e" CACHE STRING
  "Integrity hash of src/L.Control.MousePosition.css")

set(VELMORA_OPENLAYERS_URL "https://cdn.jsdelivr.net/npm/ol@7.5.2" CACHE STRING
  "OpenLayers package folder with its full build (dist/ol.js, ol.css)")
set(VELMORA_OPENLAYERS_JS_SRI "sha384-U5ZhKjGuSRmTWIzNKfJ8yf/oCOokgnIveOPwybm9mcj+fjyyD6to2Fdt6Qs+apCX" CACHE STRING
  "Integrity hash of dist/ol.js")
set(VELMORA_OPENLAYERS_CSS_SRI "sha384-7W8eqIZyRVVmTfY4EjNeg2AAJSJqbv4Nc3Az94jVP6ZggjoltxGAKIqFpJxNUhcM" CACHE STRING
  "Integrity hash of ol.css")

set(VELMORA_CONTENT_URL "https://cdn.velmora.example" CACHE STRING
  "Product content server holding tileviewer/v1/index.js and index.css")
set(VELMORA_GOOGLE_MAPS_API_URL "https://maps.googleapis.com/maps/api/js" CACHE STRING
  "Google Maps JavaScript API script")
set(VELMORA_GOOGLE_MAPS_KEY_HELP_URL "https://developers.google.com/maps/documentation/javascript/get-api-key"
  CACHE STRING "Where a Google Maps API key is obtained")
set(VELMORA_EMPTY_TILE_URL "https://velmora.example/img/none.png" CACHE STRING
  "Transparent placeholder tile outside the tile set")
set(VELMORA_SRS_REFERENCE_URL "https://epsg.io/" CACHE STRING
  "Coordinate-system reference site; the code's number is appended")
set(VELMORA_STREET_MAP_URL "https://maps.velmora.example/streets/256/{z}/{x}/{y}.png" CACHE STRING
  "Product street basemap tiles; the hosting key is added as the query parameter key")
set(VELMORA_STREET_MAP_URL_2X "https://maps.velmora.example/streets/256/{z}/{x}/{y}@2x.png" CACHE STRING
  "Double-resolution street basemap tiles, for tile sets of scale 2")
set(VELMORA_STREET_MAP_COPYRIGHT_URL "https://velmora.example/copyright" CACHE STRING
  "Rights notice of the street basemap")
set(VELMORA_OSM_TILE_URL "https://tile.openstreetmap.org/{z}/{x}/{y}.png" CACHE STRING
  "OpenStreetMap basemap tiles, used without a hosting key")
set(VELMORA_OSM_COPYRIGHT_URL "https://www.openstreetmap.org/copyright" CACHE STRING
  "Rights notice of the OpenStreetMap contributors")

configure_file("${CMAKE_CURRENT_SOURCE_DIR}/viewer_config.h.in"
  "${CMAKE_CURRENT_BINARY_DIR}/viewer_config.h" @ONLY)
