#!/usr/bin/env bash
# Whole-run benchmark: renders the same input with velmora-engine and with
# GDAL's gdal2tiles.py at the same worker count, zoom range, resampling and
# tile format, and prints wall time, CPU time, peak memory and tile counts of
# both side by side.
#
# usage: bench/whole-run.sh [WORKERS] [WORK_FOLDER]
# Needs: make build; scripts/install-deps --bench (gdal2tiles.py, GNU time).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
workers=${1:-$(nproc)}
work=${2:-$here/build/bench}
engine=$here/build/cli/engine/velmora-engine
mkdir -p "$work"

[[ -x $engine ]] || { echo "build first: make build" >&2; exit 1; }
command -v gdal2tiles.py >/dev/null || { echo "missing gdal2tiles.py: scripts/install-deps --bench" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "missing GNU time: scripts/install-deps --bench" >&2; exit 1; }

flat=$work/flat-map.tif
[[ -f $flat ]] || bash "$here/scripts/make-sample-data" "$flat" 8192 4096 "$work/cache" >/dev/null

# measure NAME OUTPUT COMMAND...: appends "name wall cpu peakKiB tiles" to the results
results=$work/results.txt
: > "$results"
measure() {
  local name=$1 output=$2
  shift 2
  rm -rf "$output"
  sync
  /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$@" >/dev/null 2>"$work/$name.log"
  read -r wall user system peak < "$work/time.txt"
  local tiles
  tiles=$(find "$output" -type f \( -name '*.png' -o -name '*.jpg' -o -name '*.webp' \) | wc -l)
  echo "$name $wall $(echo "$user + $system" | bc) $peak $tiles" >> "$results"
}

zooms_first=0
zooms_last=6
measure velmora-engine "$work/out-velmora" \
  "$engine" -P "$workers" -f png32 -resampling bilinear -zoom $zooms_first $zooms_last \
  -o "$work/out-velmora" "$flat"
measure gdal2tiles.py "$work/out-gdal2tiles" \
  gdal2tiles.py --xyz --processes="$workers" -r bilinear -z "$zooms_first-$zooms_last" -w none \
  "$flat" "$work/out-gdal2tiles"

echo "Flat map 8192x4096 EPSG:4326 to Web Mercator zooms $zooms_first-$zooms_last, PNG, $workers workers, $(nproc) cores"
printf '%-16s %10s %10s %10s %8s %10s\n' tool "wall s" "CPU s" "peak MiB" tiles "wall ratio"
base_wall=$(awk 'NR==2 {print $2}' "$results")
while read -r name wall cpu peak tiles; do
  printf '%-16s %10.2f %10.2f %10.0f %8d %10.2f\n' "$name" "$wall" "$cpu" "$((peak / 1024))" "$tiles" \
    "$(echo "$base_wall / $wall" | bc -l)"
done < "$results"
