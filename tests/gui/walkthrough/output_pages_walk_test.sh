#!/bin/bash
# Runs a walkthrough command on a saved task of two GDAL-made GeoTIFFs with
# their own zoom ranges (3-5 and 4-8) and checks that one printed line
# matches the expected pattern (an extended regular expression).
#   output_pages_walk_test.sh WALKTHROUGH COMMAND PATTERN
set -euo pipefail
walkthrough=$1
command=$2
pattern=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for name in a b; do
  gdal_create -q -of GTiff -outsize 64 64 -bands 3 -burn 90 -a_srs EPSG:4326 \
    -a_ullr 14 50 14.5 49.5 "$work/$name.tif"
done
printf -- '-o "%s"\n"%s"\n-zoom 3 5\n\n"%s"\n-zoom 4 8\n' \
  "$work/out.mbtiles" "$work/a.tif" "$work/b.tif" > "$work/t.vlp"

mkdir -m 0700 "$work/runtime" "$work/tmp"
output=$(cd "$work" && HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work/tmp" \
  RUNNING_AUTOTEST=yes QTWEBENGINE_DISABLE_SANDBOX=1 LIBGL_ALWAYS_SOFTWARE=1 \
  bash "$(dirname "${BASH_SOURCE[0]}")/../tools/xvfb_run_any.sh" "$walkthrough" "$command" t.vlp 2>/dev/null)
echo "$output"
grep -Eq -- "$pattern" <<<"$output"
