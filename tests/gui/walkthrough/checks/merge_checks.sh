#!/usr/bin/env bash
# A merge through the walkthrough tool: two tile sets of the console tiler
# merged along the pages; the task ends "Finished" and the result holds
# the union of their tiles. A third, whose description holds more than a
# description may, is refused on the way with a message naming it.
# Usage: merge_checks.sh WALKTHROUGH ENGINE
WALKTHROUGH=$(realpath "$1")
ENGINE=$(realpath "$2")
source "$(dirname "$0")/common.sh"

gdal_create -q -outsize 64 64 -bands 3 -burn 90 -a_srs EPSG:4326 -a_ullr 1 39 39 1 a.tif
gdal_create -q -outsize 64 64 -bands 3 -burn 200 -a_srs EPSG:4326 -a_ullr 10 30 30 10 b.tif
"$ENGINE" -zoom 0 3 -o a.mbtiles a.tif > /dev/null
"$ENGINE" -zoom 2 5 -o b.mbtiles b.tif > /dev/null
cp a.mbtiles padded.mbtiles
sqlite3 padded.mbtiles "INSERT INTO metadata VALUES ('pad', hex(zeroblob(8388609)));"  # 16 MB and 2 bytes

walk merge m.mbtiles a.mbtiles padded.mbtiles b.mbtiles || { cat out.txt err.txt >&2; fail "the walkthrough failed"; }
expect_line "message: Error processing file: $PWD/padded.mbtiles: Its description holds more than 16 MB, the most a tile-set description may hold."
for status in Queued Processing Finished; do expect_line "status: m.mbtiles: $status"; done

tiles() { sqlite3 "$1" "SELECT zoom_level, tile_column, tile_row FROM tiles" | sort -u; }
diff <( (tiles a.mbtiles; tiles b.mbtiles) | sort -u) <(tiles m.mbtiles) || fail "m.mbtiles is not the union"
