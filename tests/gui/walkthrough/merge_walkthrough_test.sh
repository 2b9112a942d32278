#!/usr/bin/env bash
# The merge walkthrough on a virtual screen: two tile sets of the console
# tiler merged through the program's pages; the task ends "Finished" and
# the result holds the union of their tiles.
# Usage: merge_walkthrough_test.sh WALKTHROUGH ENGINE
set -euo pipefail
walkthrough=$(realpath "$1")
engine=$(realpath "$2")
work=$(mktemp -d /tmp/velmora-merge-walkthrough-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p config data cache runtime
chmod 0700 runtime

fail() { echo "FAIL: $*" >&2; exit 1; }

gdal_create -q -of GTiff -outsize 64 64 -bands 3 -burn 90 -a_srs EPSG:4326 -a_ullr 1 39 39 1 a.tif
gdal_create -q -of GTiff -outsize 64 64 -bands 3 -burn 200 -a_srs EPSG:4326 -a_ullr 10 30 30 10 b.tif
"$engine" -zoom 0 3 -o a.mbtiles a.tif > /dev/null
"$engine" -zoom 2 5 -o b.mbtiles b.tif > /dev/null

env HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" \
  XDG_RUNTIME_DIR="$work/runtime" RUNNING_AUTOTEST=yes QTWEBENGINE_DISABLE_SANDBOX=1 LIBGL_ALWAYS_SOFTWARE=1 \
  xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX" \
  "$walkthrough" merge m.mbtiles a.mbtiles b.mbtiles > out.txt 2> err.txt || { cat out.txt err.txt; fail "walkthrough"; }
cat out.txt
grep -qx "status: m.mbtiles: Finished" out.txt || fail "no Finished status"

tiles() { sqlite3 "$1" "SELECT zoom_level, tile_column, tile_row FROM tiles" | sort -u; }
diff <( (tiles a.mbtiles; tiles b.mbtiles) | sort -u) <(tiles m.mbtiles) || fail "m.mbtiles is not the union"
echo "PASS"
