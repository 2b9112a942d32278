#!/bin/bash
# The walkthrough's vector command on a task of two GeoPackages that both
# have a layer "roads": one output layer fed by both, and vector tiles whose
# MBTiles lists the layer.
#   vector_walkthrough_test.sh WALKTHROUGH
set -euo pipefail
walkthrough="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

cat > roads.geojson <<'JSON'
{"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"name": "main", "lanes": 2},
  "geometry": {"type": "LineString", "coordinates": [[14, 50], [15, 50.5]]}},
 {"type": "Feature", "properties": {"name": "side", "lanes": 1},
  "geometry": {"type": "LineString", "coordinates": [[14.5, 49.5], [14.6, 50.2]]}}]}
JSON
ogr2ogr -f GPKG a.gpkg roads.geojson -nln roads
ogr2ogr -f GPKG b.gpkg roads.geojson -nln roads
printf -- '-o "%s"\n-zoom 0 4\n"%s"\n"%s"\n' "$work/v.mbtiles" "$work/a.gpkg" "$work/b.gpkg" > v.vlp

env RUNNING_AUTOTEST=yes QTWEBENGINE_DISABLE_SANDBOX=1 LIBGL_ALWAYS_SOFTWARE=1 HOME="$work" \
    XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" \
    xvfb-run -a "$walkthrough" vector v.vlp --save copy.vlp | tee out.txt

layers="$(grep '^layer: ' out.txt)"
test "$(printf '%s\n' "$layers" | wc -l)" -eq 1 || { echo "expected one layer row"; exit 1; }
case "$layers" in
  "layer: roads | "*a.gpkg*b.gpkg*"| "*"2 sources") ;;
  *) echo "unexpected row: $layers"; exit 1 ;;
esac
grep -q '^status: .*: Finished$' out.txt || { echo "the task did not finish"; exit 1; }
ogrinfo -ro -so v.mbtiles | grep -q 'roads' || { echo "no layer roads in v.mbtiles"; exit 1; }
grep -q 'roads' copy.vlp
echo "vector walkthrough: ok"
