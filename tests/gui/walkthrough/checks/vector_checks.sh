#!/usr/bin/env bash
# A vector task through the walkthrough tool: two GeoPackages that both have
# a layer "roads" give one output layer fed by both, a saved copy keeps it,
# and the render's MBTiles lists the layer, and a GeoPackage with a large
# table of its own named metadata renders too; a Shapefile's task renders its
# one layer. The first visit of the Vector Output Settings page shows the
# task's name (its own, or the output file's base name) and zooms.
# Usage: vector_checks.sh WALKTHROUGH [gpkg|shapefile]
WALKTHROUGH=$(realpath "$1")
source "$(dirname "$0")/common.sh"

cat > roads.geojson <<'JSON'
{"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"name": "main", "lanes": 2},
  "geometry": {"type": "LineString", "coordinates": [[14, 50], [15, 50.5]]}},
 {"type": "Feature", "properties": {"name": "side", "lanes": 1},
  "geometry": {"type": "LineString", "coordinates": [[14.5, 49.5], [14.6, 50.2]]}}]}
JSON
case "${2:-gpkg}" in
gpkg)
  for name in a b; do ogr2ogr -f GPKG "$name.gpkg" roads.geojson -nln roads; done
  printf -- '-o "%s/v.mbtiles"\n-zoom 1 4\n-name "Roads of Bohemia"\n"%s/a.gpkg"\n"%s/b.gpkg"\n' \
    "$work" "$work" "$work" > v.vlp
  walk vector v.vlp --save copy.vlp || fail "status $?"
  expect_line "metadata: Name = Roads of Bohemia"
  expect_line "metadata: MinZoom = 1"
  expect_line "layer: roads | a.gpkg, b.gpkg | 4 attributes, 2 sources"
  grep -qxF -- '-target "roads"' copy.vlp || { cat copy.vlp >&2; fail "no layer roads in the copy"; }
  ;;
shapefile)
  ogr2ogr -f "ESRI Shapefile" roads.shp roads.geojson
  printf -- '-o "%s/v.mbtiles"\n-zoom 0 4\n"%s/roads.shp"\n' "$work" "$work" > v.vlp
  walk vector v.vlp || fail "status $?"
  expect_line "layer: roads | roads.shp | 2 attributes, 1 source"
  expect_line "metadata: Name = v"
  expect_line "metadata: MinZoom = 0"
  ;;
*) fail "unknown case $2" ;;
esac
[[ $(grep -c '^layer: ' out.txt) == 1 ]] || fail "more than one layer row"
expect_line "metadata: MaxZoom = 4"
[[ $(grep -c '^metadata: ' out.txt) == 5 ]] || fail "not five metadata rows"
expect_line "status: v.mbtiles: Finished"
ogrinfo -ro -so v.mbtiles | grep -qw roads || fail "no layer roads in v.mbtiles"

[[ ${2:-gpkg} == gpkg ]] || { echo "ok: vector ${2}"; exit 0; }
# A GeoPackage holding a table of its own named metadata, of 17 MB, is no
# tile set: it loads and renders as any other.
cp a.gpkg c.gpkg
sqlite3 c.gpkg "CREATE TABLE metadata (name TEXT, value TEXT); INSERT INTO metadata VALUES ('survey', hex(zeroblob(8912896)));"
printf -- '-o "%s/c.mbtiles"\n-zoom 0 4\n"%s/c.gpkg"\n' "$work" "$work" > c.vlp
walk vector c.vlp || fail "status $?"
expect_line "status: c.mbtiles: Finished"
ogrinfo -ro -so c.mbtiles | grep -qw roads || fail "no layer roads in c.mbtiles"
echo "ok: vector gpkg"
