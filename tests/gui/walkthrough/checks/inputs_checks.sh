#!/usr/bin/env bash
# The Input Page through the walkthrough tool: a drop of a GeoTIFF, a PNG and
# a text file, and a search of such inputs; a drop of a GeoTIFF, a
# GeoPackage tile set and a Shapefile; CANCEL during a load of 400 files;
# the coordinate-system search against a loopback service; a VRT naming a
# tile set past the description bound; a VRT naming a raster at a memory
# address; a scan without georeference placed with the visual georeferencer
# against the loopback stand-in of its web page.
# Usage: inputs_checks.sh WALKTHROUGH CRS_SEARCH_SERVER GEOREFERENCER_PAGE CASE
WALKTHROUGH=$(realpath "$1")
server_program=$(realpath "$2")
page_program=$(realpath "$3")
source "$(dirname "$0")/common.sh"

# vrt_refused SOURCE TEXT: a georeferenced VRT of one band read from SOURCE,
# dropped on the Input page, is refused with a message holding TEXT and is
# not listed.
vrt_refused() {
  printf '%s\n' '<VRTDataset rasterXSize="100" rasterYSize="100">' \
    '  <SRS>EPSG:4326</SRS><GeoTransform>14, 0.01, 0, 50, 0, -0.01</GeoTransform>' \
    '  <VRTRasterBand dataType="Byte" band="1">' \
    "    <SimpleSource><SourceFilename>$1</SourceFilename><SourceBand>1</SourceBand></SimpleSource>" \
    '  </VRTRasterBand>' '</VRTDataset>' > v.vrt
  walk inputs v.vrt || fail "status $?"
  grep "^message:" out.txt | grep -qF "$2" || { cat out.txt >&2; fail "no message holds \"$2\""; }
  ! grep -q "^row: " out.txt || { cat out.txt >&2; fail "the VRT was listed"; }
}

case "$4" in
files)
  gdal_create -q -outsize 256 256 -bands 3 -burn 90 -a_srs EPSG:4326 -a_ullr 14 50 15 49 a.tif
  gdal_translate -q -of PNG a.tif b.png
  echo "not an image" > notes.txt
  walk inputs a.tif b.png notes.txt || fail "status $?"
  expect_text "message: Warning:"
  grep "^message: Warning:" out.txt | grep -qF "$work/notes.txt" || fail "the warning does not name notes.txt"
  expect_line "row: * b.png | EPSG:4326 / Bounds / RGB / 759.00 bytes"
  expect_line "row: * a.tif | EPSG:4326 / Bounds / RGB / 192.52 KB"
  # A search of the inputs (its busy sign shown while it runs) keeps the
  # one whose name it is.
  walk inputs --search b.png a.tif b.png || fail "status $?"
  expect_line "row: * b.png | EPSG:4326 / Bounds / RGB / 759.00 bytes"
  ! grep -q "^row: .*a\.tif" out.txt || { cat out.txt >&2; fail "the search kept a.tif"; }
  ;;
kinds)
  # A GeoTIFF, a GeoPackage tile set and a Shapefile in one drop: the raster
  # task keeps the rasters. The Shapefile alone makes a vector task's row
  # (one layer of one feature; 100 bytes of header and one record of 88).
  gdal_create -q -outsize 256 256 -bands 3 -burn 90 -a_srs EPSG:4326 -a_ullr 14 50 15 49 a.tif
  gdal_translate -q -of GPKG a.tif tiles.gpkg
  printf '{"type": "FeatureCollection", "features": [{"type": "Feature", "properties": {"name": "main"},
    "geometry": {"type": "LineString", "coordinates": [[14, 50], [15, 49]]}}]}' > roads.geojson
  ogr2ogr -f "ESRI Shapefile" roads.shp roads.geojson
  walk inputs a.tif tiles.gpkg roads.shp || fail "status $?"
  expect_line "row: * a.tif | EPSG:4326 / Bounds / RGB / 192.52 KB"
  expect_line "row: * tiles.gpkg | EPSG:4326 / Bounds / RGB / 96.00 KB"
  walk inputs roads.shp || fail "status $?"
  expect_line "row: * roads.shp | EPSG:4326 / Bounds / 1 l, 1 fts / 188.00 bytes"
  ;;
cancel)
  gdal_create -q -outsize 64 64 -bands 3 -burn 90 -a_srs EPSG:4326 -a_ullr 14 50 15 49 one.tif
  mkdir many
  for i in $(seq 1 400); do cp one.tif "many/f$i.tif"; done
  walk inputs --cancel-after 20 many/*.tif || fail "status $?"
  ! grep -q "^row: " out.txt || { cat out.txt >&2; fail "rows left after CANCEL"; }
  ;;
crs-search)
  gdal_create -q -outsize 64 64 -bands 3 -burn 90 -a_srs EPSG:4326 -a_ullr 14 50 15 49 a.tif
  "$server_program" 120 > server.txt &
  await_file server.txt
  setting services/crsSearch "$(head -n1 server.txt)"
  walk inputs --crs-search wgs a.tif || fail "status $?"
  expect_line "crs-note: Found 50 valid records"
  [[ $(grep -c "^crs-row: [0-9]" out.txt) -eq 10 ]] || { cat out.txt >&2; fail "not 10 rows"; }
  expect_text "Load more results ..."
  ;;
tileset-vrt)
  # A VRT naming a tile set whose description holds more than a description
  # may: refused, the tile set named, before GDAL reads the description.
  gdal_create -q -outsize 256 256 -bands 3 -burn 90 -a_srs EPSG:3857 \
    -a_ullr -20037508 20037508 20037508 -20037508 a.tif
  gdal_translate -q -of MBTiles a.tif padded.mbtiles
  sqlite3 padded.mbtiles "INSERT INTO metadata VALUES ('pad', hex(zeroblob(8388609)));"  # 16 MB and 2 bytes
  vrt_refused "$work/padded.mbtiles" "$work/padded.mbtiles: Its description holds more than 16 MB"
  ;;
memory-vrt)
  # A VRT whose source names a raster at a memory address, which GDAL would
  # read wherever it points: refused, the name said, and nothing crashes.
  memory="MEM:::DATAPOINTER=0x1000,PIXELS=100,LINES=100,BANDS=1"
  vrt_refused "$memory" "$memory: A raster named by its address in memory is not read."
  ;;
georeferencer)
  # The guided dialog of the scan offers the page, which gets the scan's
  # data and hands back three control points in WGS 84 and a cutline.
  gdal_create -q -outsize 300 200 -bands 3 -burn 120 scan.tif
  gdal_translate -q -of PNG scan.tif scan.png
  rm scan.tif
  key=walkthrough-page-key
  "$page_program" "$key" > page.txt &
  await_file page.txt
  setting services/georeferencer "$(head -n1 page.txt)"
  setting georeferencer/pageKey "$key"
  walk inputs --georeferencer scan.png || fail "status $?"
  expect_line "georeferencer: init:scan.png"
  # RESTORE of the saved work takes its coordinate system too.
  expect_line "row: * scan.png | EPSG:4326 / GCPs / RGB / 636.00 bytes"
  ;;
*) fail "unknown case $4" ;;
esac
echo "ok: inputs $4"
