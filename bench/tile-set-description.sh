#!/usr/bin/env bash
# What a tile set whose description is far larger than any this system
# writes costs the graphical program before it is refused: an MBTiles file
# with three 300 MB metadata rows and one with six such rows (its unique
# index on "name" dropped), each added as an input and to the merge list
# through the walkthrough tool.
# Prints, per case, the peak memory, the time, the exit status and the
# messages the program showed.
# Usage: bench/tile-set-description.sh WALKTHROUGH ENGINE [WORK_FOLDER]
set -euo pipefail
walkthrough=$(realpath "$1")
xvfb="$(dirname "$(realpath "$0")")/../tests/gui/tools/xvfb_run_any.sh"
engine=$(realpath "$2")
work=${3:-$(mktemp -d "${TMPDIR:-/tmp}/velmora-description-XXXXXX")}
mkdir -p "$work/home/config" "$work/home/runtime"
chmod 0700 "$work/home/runtime"
cd "$work"

# The tile sets, made once: each description row of 300 MB.
if [[ ! -f three.mbtiles ]]; then
  gdal_create -q -outsize 256 256 -bands 3 -burn 90 -a_srs EPSG:4326 -a_ullr 1 39 39 1 r.tif
  "$engine" -zoom 0 4 -o plain.mbtiles r.tif > /dev/null
  cp plain.mbtiles three.mbtiles
  sqlite3 three.mbtiles "UPDATE metadata SET value = hex(zeroblob(150000000))
                         WHERE name IN ('description', 'legend', 'attribution');"
  cp three.mbtiles six.mbtiles
  sqlite3 six.mbtiles "DROP INDEX metadata_name; INSERT INTO metadata SELECT name, value FROM metadata
                       WHERE name IN ('description', 'legend', 'attribution');"
fi

# run NAME COMMAND...: the walkthrough under /usr/bin/time on a virtual
# screen; the peak is that of the largest process of the run.
run() {
  local name=$1
  shift
  local started=$SECONDS
  set +e
  env HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_RUNTIME_DIR="$work/home/runtime" \
    RUNNING_AUTOTEST=yes QTWEBENGINE_DISABLE_SANDBOX=1 LIBGL_ALWAYS_SOFTWARE=1 \
    /usr/bin/time -v -o "$name.time" bash "$xvfb" -s "-screen 0 1280x1024x24 +extension GLX" \
    "$walkthrough" "$@" > "$name.out" 2> "$name.err"
  local status=$?
  set -e
  local peak
  peak=$(awk -F': ' '/Maximum resident set size/ {printf "%.0f MB", $2 / 1024}' "$name.time")
  printf '%-16s peak %-8s %3d s  exit %d\n' "$name" "$peak" $((SECONDS - started)) "$status"
  grep -h "^message:" "$name.out" | cut -c1-300 | sed 's/^/    /' || true
}

for tileset in three.mbtiles six.mbtiles; do
  run "inputs-${tileset%%.*}" inputs "$work/$tileset"
done
for tileset in three.mbtiles six.mbtiles; do
  rm -f merged.mbtiles
  run "merge-${tileset%%.*}" merge "$work/merged.mbtiles" "$work/$tileset" "$work/plain.mbtiles"
done
