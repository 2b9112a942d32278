#!/usr/bin/env bash
# Whole-run benchmark: every goal of the render throughput and memory work in
# one command. Makes its own inputs, renders them with velmora-engine and with
# GDAL's own tools at the same worker count, zoom range, resampling and tile
# format, measures the encoding floor of the tiles velmora produced, and
# prints one table and the goals met or missed.
#
# usage: bench/run-all.sh [WORKERS] [WORK_FOLDER]
#   WORKERS      render workers / processes / threads of every tool (default: the core count)
#   WORK_FOLDER  inputs, outputs and logs (default: build/bench)
# Needs: scripts/install-deps --bench (gdal2tiles.py, python3-gdal, sqlite3).
# VELMORA_BENCH_REPEAT=N runs every case N times and keeps the run with the
# shortest wall time (the machine's other work makes single runs noisy).
# Builds velmora-engine and the benchmark tools in build-bench/ (Release with
# debug information, -DVELMORA_BUILD_BENCHMARKS=ON) unless VELMORA_BENCH_BUILD
# names another build folder.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
cores=$(nproc)
workers=${1:-$cores}
work=${2:-$here/build/bench}
build=${VELMORA_BENCH_BUILD:-$here/build-bench}
repeat=${VELMORA_BENCH_REPEAT:-1}
mkdir -p "$work"
work=$(cd "$work" && pwd)

command -v gdal2tiles.py >/dev/null || { echo "missing gdal2tiles.py: scripts/install-deps --bench" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "missing sqlite3: scripts/install-deps --bench" >&2; exit 1; }

echo "Building in $build ..." >&2
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j "$cores" --target velmora-engine velmora-reencode velmora-make-photo >/dev/null
engine=$build/cli/engine/velmora-engine
reencode=$build/bench/velmora-reencode
measure="/usr/bin/python3 $here/bench/lib/measure.py"

# ---- inputs ------------------------------------------------------------------
flat=$work/flat-map.tif
[[ -f $flat ]] || bash "$here/scripts/make-sample-data" "$flat" 8192 4096 "$work/cache" >/dev/null
photo=$work/photo-utm.tif
if [[ ! -f $photo ]]; then
  echo "Making the photographic input ..." >&2
  # 16384 x 16384 RGB, 1 m pixels in UTM zone 33N (native zoom 16).
  "$build/bench/velmora-make-photo" "$photo" 16384 32633 500000 5500000 1.0
fi

# ---- measuring -----------------------------------------------------------------
results=$work/results.tsv
: > "$results"

count_tiles() {
  local output=$1
  if [[ -d $output ]]; then
    find "$output" -type f \( -name '*.png' -o -name '*.jpg' -o -name '*.webp' \) | wc -l
  elif [[ -f $output ]]; then
    sqlite3 "$output" "SELECT count(*) FROM tiles" 2>/dev/null || echo 0
  else
    echo 0
  fi
}

# run CASE TOOL WORKERS OUTPUT FLOOR_FORMAT COMMAND...: renders, measures and
# appends one row: case tool workers wall cpu peak tiles status floor load
# (FLOOR_FORMAT "-" skips the encoding floor).
run() {
  local case=$1 tool=$2 n=$3 output=$4 floor_format=$5
  shift 5
  local log=$work/$case-$tool-P$n.log
  echo "  $case: $tool, $n workers ..." >&2
  local wall cpu pss rss status load floor=- best=""
  for ((attempt = 1; attempt <= repeat; attempt++)); do
    rm -rf "$output"
    sync
    local line
    line=$($measure "$log" "$@")
    if [[ -z $best ]] || awk -v a="${line%% *}" -v b="${best%% *}" 'BEGIN {exit !(a < b)}'; then best=$line; fi
  done
  read -r wall cpu pss rss status load <<< "$best"
  local tiles
  tiles=$(count_tiles "$output")
  if [[ $floor_format != - && $status == 0 ]]; then
    floor=$("$reencode" -j "$n" -f "$floor_format" "$output" | awk '{print $6}')
  fi
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$case" "$tool" "$n" "$wall" "$cpu" "$pss" "$tiles" "$status" \
    "$floor" "$load" >> "$results"
}

echo "Rendering ($workers workers on $cores cores) ..." >&2

# Flat map 8192 x 4096 EPSG:4326 to Web Mercator zooms 0-6, PNG, bilinear.
run flat-png velmora "$workers" "$work/flat-velmora" png32 \
  "$engine" -P "$workers" -f png32 -resampling bilinear -zoom 0 6 -o "$work/flat-velmora" "$flat"
run flat-png velmora 1 "$work/flat-velmora-1" png32 \
  "$engine" -P 1 -f png32 -resampling bilinear -zoom 0 6 -o "$work/flat-velmora-1" "$flat"
run flat-png gdal2tiles "$workers" "$work/flat-gdal2tiles" - \
  gdal2tiles.py --xyz --processes="$workers" -r bilinear -z 0-6 -w none "$flat" "$work/flat-gdal2tiles"

# Photographic 16384 x 16384 UTM to its native zoom 16 (from 10), PNG, bilinear.
run photo-png velmora "$workers" "$work/photo-velmora" png32 \
  "$engine" -P "$workers" -f png32 -resampling bilinear -zoom 10 16 -o "$work/photo-velmora" "$photo"
run photo-png velmora 1 "$work/photo-velmora-1" png32 \
  "$engine" -P 1 -f png32 -resampling bilinear -zoom 10 16 -o "$work/photo-velmora-1" "$photo"
run photo-png gdal2tiles "$workers" "$work/photo-gdal2tiles" - \
  gdal2tiles.py --xyz --processes="$workers" -r bilinear -z 10-16 -w none "$photo" "$work/photo-gdal2tiles"

# The same as JPEG (quality 85) into MBTiles; GDAL's own path warps to a Web
# Mercator VRT, writes the native zoom with the MBTiles driver and adds the
# lower zooms with gdaladdo.
run photo-jpeg-mbtiles velmora "$workers" "$work/photo-velmora.mbtiles" jpg \
  "$engine" -P "$workers" -f jpg -resampling bilinear -zoom 10 16 -o "$work/photo-velmora.mbtiles" "$photo"
run photo-jpeg-mbtiles velmora 1 "$work/photo-velmora-1.mbtiles" jpg \
  "$engine" -P 1 -f jpg -resampling bilinear -zoom 10 16 -o "$work/photo-velmora-1.mbtiles" "$photo"
gdal_path() {
  gdalwarp -q -overwrite -multi -wo NUM_THREADS="$workers" -t_srs EPSG:3857 -r bilinear -of VRT \
    "$photo" "$work/photo-3857.vrt"
  GDAL_NUM_THREADS=$workers gdal_translate -q -of MBTiles -co TILE_FORMAT=JPEG -co QUALITY=85 \
    -co ZOOM_LEVEL_STRATEGY=LOWER -co RESAMPLING=BILINEAR "$work/photo-3857.vrt" "$work/photo-gdal.mbtiles"
  GDAL_NUM_THREADS=$workers gdaladdo -q -r bilinear "$work/photo-gdal.mbtiles" 2 4 8 16 32 64
}
export -f gdal_path
export photo work workers
run photo-jpeg-mbtiles gdal "$workers" "$work/photo-gdal.mbtiles" - bash -c gdal_path

# ---- report ------------------------------------------------------------------------
/usr/bin/python3 "$here/bench/lib/report.py" "$results" "$workers" "$cores" | tee "$work/results.txt"
