#!/usr/bin/env bash
# What the input's content identity adds to a whole run.
#
# usage: bench/identity-cost.sh [WORKERS] [WORK_FOLDER]
#
# Makes a 26000 x 26000 RGB photographic GeoTIFF (2.03 GB, uncompressed,
# 1 m pixels in UTM zone 33N, native zoom 16) and renders it to zooms 10-16
# as JPEG twice per round: into MBTiles, whose job record hashes every byte
# of the input before the render, and into plain SQLite, which keeps no
# record and hashes nothing; the tile writes are the same. Each round runs
# once with the input in the page cache and, when the page cache can be
# dropped (root), once from disk. `velmora-identify-inputs` times the hash
# alone. Prints the best wall time of VELMORA_BENCH_REPEAT rounds (default 3)
# for each case. The input, about 2 GB, is deleted at the end unless
# VELMORA_BENCH_KEEP is set; outputs are deleted after each run.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
workers=${1:-$(nproc)}
work=${2:-$here/build/bench/identity}
build=${VELMORA_BENCH_BUILD:-$here/build-bench}
repeat=${VELMORA_BENCH_REPEAT:-3}

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j "$workers" --target velmora-engine velmora-make-photo velmora-identify-inputs >/dev/null

mkdir -p "$work"
input=$work/photo-2g.tif
cleanup() {
  rm -f "$work"/out.mbtiles* "$work"/out.sqlite*
  [[ -n ${VELMORA_BENCH_KEEP:-} ]] || rm -f "$input"
}
trap cleanup EXIT
if [[ ! -f $input ]]; then
  echo "Making the 2 GB input ..." >&2
  "$build/bench/velmora-make-photo" "$input" 26000 32633 500000 5500000 1.0
fi

can_drop=0
if sync && echo 3 >/proc/sys/vm/drop_caches 2>/dev/null; then can_drop=1; fi

# Wall seconds of one command.
wall() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

# Brings the input into the page cache, or drops the cache.
prepare() {
  if [[ $1 == warm ]]; then cat "$input" >/dev/null; else sync; echo 3 >/proc/sys/vm/drop_caches; fi
}

render() {
  rm -f "$work/out.$1"*
  wall "$build/cli/engine/velmora-engine" -P "$workers" -f jpg -zoom 10 16 -o "$work/out.$1" "$input"
  rm -f "$work/out.$1"*
}

identify() {
  "$build/bench/velmora-identify-inputs" "$input" | awk '{print $5}'
}

best() { printf '%s\n' "$@" | sort -g | head -1; }

caches=(warm)
[[ $can_drop == 1 ]] && caches+=(cold)
[[ $can_drop == 1 ]] || echo "The page cache cannot be dropped here (not root): warm figures only." >&2

printf '%-5s %-22s %8s\n' cache case "wall s"
for cache in "${caches[@]}"; do
  with=() without=() hash=()
  for ((round = 0; round < repeat; ++round)); do
    prepare "$cache"; with+=("$(render mbtiles)")
    prepare "$cache"; without+=("$(render sqlite)")
    prepare "$cache"; hash+=("$(identify)")
  done
  b_with=$(best "${with[@]}") b_without=$(best "${without[@]}") b_hash=$(best "${hash[@]}")
  printf '%-5s %-22s %8.2f\n' "$cache" "MBTiles (identity)" "$b_with"
  printf '%-5s %-22s %8.2f\n' "$cache" "plain SQLite (none)" "$b_without"
  printf '%-5s %-22s %8.2f\n' "$cache" "identity alone" "$b_hash"
  printf '%-5s %-22s %7.1f %%\n' "$cache" "added" "$(echo "100 * ($b_with - $b_without) / $b_without" | bc -l)"
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
