#!/usr/bin/env bash
# What a resume costs on a tile set whose description, within its 16 MB
# bound, is made of millions of short entries: an MBTiles store with ROWS
# extra metadata rows of four bytes each, and a folder whose metadata.json
# holds 1.5 million extra members of one digit. The engine renders each tile
# set, the entries are added, and `-resume` runs the same job on it. Prints,
# for each, the exit status, the seconds and the peak resident memory.
# Usage: bench/resume-description.sh ENGINE [ROWS]   (default 4000000)
set -euo pipefail
engine=$(realpath "$1")
rows=${2:-4000000}
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-resume-description-XXXXXX")
trap 'rm -rf "$work"' EXIT

gdal_create -q -of GTiff -outsize 512 256 -bands 3 -burn 90 -a_srs EPSG:4326 -a_ullr -180 85 180 -85 \
  "$work/world.tif"

measure() {
  local name=$1 output=$2 status=0
  /usr/bin/time -f "%e %M" -o "$work/$name.time" \
    "$engine" -resume -zoom 0 2 -o "$output" "$work/world.tif" > "$work/$name.log" 2>&1 || status=$?
  read -r seconds peak < <(tail -1 "$work/$name.time")
  printf '%-7s exit %3d  %6.2f s  peak %5d MB\n' "$name" "$status" "$seconds" "$(( peak / 1000 ))"
}

# Names of four characters from "!" to "`": no lowercase, so none is a name
# a run writes, and all distinct under the store's unique index.
"$engine" -zoom 0 2 -o "$work/rows.mbtiles" "$work/world.tif" > /dev/null 2>&1
python3 - "$work/rows.mbtiles" "$rows" <<'EOF'
import sqlite3, sys
database = sqlite3.connect(sys.argv[1])
database.execute(
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
    "INSERT INTO metadata (name, value) SELECT char(33 + i % 64, 33 + (i / 64) % 64, "
    "33 + (i / 4096) % 64, 33 + (i / 262144) % 64), '' FROM n", (int(sys.argv[2]) - 1,))
database.commit()
EOF
measure store "$work/rows.mbtiles"

# The members go in front of the run's own, which stay as it wrote them.
"$engine" -zoom 0 2 -o "$work/folder" "$work/world.tif" > /dev/null 2>&1
python3 - "$work/folder/metadata.json" <<'EOF'
import itertools, string, sys
alphabet = string.ascii_letters + string.digits + "-_"
text = open(sys.argv[1]).read()
members = ",".join('"~%s":0' % "".join(key)
                   for key in itertools.product(alphabet, alphabet, alphabet, alphabet[:6]))
start = text.index("{") + 1
open(sys.argv[1], "w").write(text[:start] + members + "," + text[start:])
EOF
measure folder "$work/folder"
