#!/usr/bin/env bash
# The usage events of the windows, pages, dialogs, tabs, task actions and
# ways of adding files: the walkthrough's `screens` table works them with
# usage events on (no RUNNING_AUTOTEST) and a loopback collector as the
# measurement address (also standing in for the update feed and the cloud
# site, which answer 404), and checks each step's events at the collector.
# Usage: screens_checks.sh WALKTHROUGH COLLECTOR_PROGRAM
WALKTHROUGH=$(realpath "$1")
collector_program=$(realpath "$2")
source "$(dirname "$0")/common.sh"

"$collector_program" > "$work/collector.log" &
await_file "$work/collector.log"
origin=$(head -1 "$work/collector.log")
[[ "$origin" == http://127.0.0.1:* ]] || fail "the collector did not start: $origin"
for key in measurement updates cloudSite; do setting "services/$key" "$origin"; done

gdal_create -q -outsize 2048 2048 -bands 3 -burn 90 -a_srs EPSG:4326 -a_ullr 14 50 15 49 in.tif
gdal_translate -q -of MBTILES -outsize 256 256 in.tif tiles.mbtiles
gdalsrsinfo -o wkt1 --single-line EPSG:3035 > laea.prj
printf '{"type": "FeatureCollection", "features": [{"type": "Feature", "properties": {}, "geometry":
  {"type": "Polygon", "coordinates": [[[14.2, 49.2], [14.8, 49.2], [14.8, 49.8], [14.2, 49.8], [14.2, 49.2]]]}}]}' > cut.geojson

status=0
WALK_AUTOTEST= walk screens "$work/collector.log" in.tif tiles.mbtiles laea.prj cut.geojson || status=$?
if [[ $status != 0 ]] || grep -q "^missing:" out.txt; then
  cat out.txt err.txt >&2
  fail "status $status"
fi
echo "ok: $(grep -c "^screen:" out.txt) usage events received"
