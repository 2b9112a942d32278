#!/bin/bash
# Runs a walkthrough command on a saved task of two GDAL-made GeoTIFFs with
# their own zoom ranges (3-5 and 4-8) and checks that one printed line
# matches the expected pattern (an extended regular expression).
#   output_pages_walk_test.sh WALKTHROUGH COMMAND PATTERN
WALKTHROUGH=$(realpath "$1")
command=$2
pattern=$3
source "$(dirname "$0")/checks/common.sh"

for name in a b; do
  gdal_create -q -of GTiff -outsize 64 64 -bands 3 -burn 90 -a_srs EPSG:4326 \
    -a_ullr 14 50 14.5 49.5 "$work/$name.tif"
done
printf -- '-o "%s"\n"%s"\n-zoom 3 5\n\n"%s"\n-zoom 4 8\n' \
  "$work/out.mbtiles" "$work/a.tif" "$work/b.tif" > "$work/t.vlp"

status=0
walk "$command" t.vlp || status=$?
cat out.txt
[[ $status == 0 ]] || { cat err.txt >&2; fail "status $status"; }
grep -Eq -- "$pattern" out.txt || fail "no line matches $pattern"
