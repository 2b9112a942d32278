#!/usr/bin/env bash
# Uploads through the walkthrough tool against the loopback cloud stand-in,
# signed in with a stored token:
#   velmora  the account is shown; the task goes Queued, Uploading,
#            Processing in Cloud, Finished and prints the published link;
#            the stand-in holds the same bytes as the uploaded file; "View
#            map" shows the published tile set from the loopback map API,
#            and its map's basemap dialog lists the basemaps;
#   cancel   cancelled while processing in the cloud: the task ends
#            Cancelled and the stand-in sees no request of that upload
#            after the cancel;
#   amazon   a bucket push ends in Error with the missing engine's text.
# Usage: upload_checks.sh WALKTHROUGH ENGINE STANDIN MAP_API CASE
WALKTHROUGH=$(realpath "$1")
ENGINE=$(realpath "$2")
STANDIN=$(realpath "$3")
MAP_API=$(realpath "$4")
case_name=$5
source "$(dirname "$0")/common.sh"

token=walkthrough-token
hosting_key=hk-walkthrough
mkdir -p store
"$STANDIN" 0 --token "$token" --hosting-key "$hosting_key" --plan Starter --store "$work/store" \
  > standin.log 2> standin.err &
for _ in $(seq 1 100); do [[ -s standin.log ]] && break; sleep 0.1; done
origin=$(head -1 standin.log | sed 's/^origin: //')
[[ "$origin" == http://127.0.0.1:* ]] || fail "the cloud stand-in did not start: $origin"
setting services/cloudSite "$origin"
setting services/ingest "$origin/v1"
setting velmoraCloud/Token "$token"
"$MAP_API" > map-api.log &
for _ in $(seq 1 100); do [[ -s map-api.log ]] && break; sleep 0.1; done
map_api=$(head -1 map-api.log)
[[ "$map_api" == http://127.0.0.1:* ]] || fail "the map API did not start: $map_api"
setting services/mapApi "$map_api"

gdal_create -q -outsize 64 64 -bands 3 -burn 120 -a_srs EPSG:4326 -a_ullr -20 40 20 0 world.tif
"$ENGINE" -zoom 0 3 -o world.mbtiles world.tif > /dev/null

case "$case_name" in
  velmora)
    walk upload world.mbtiles --to velmora --title World --view-map || { cat out.txt err.txt >&2; fail "the walkthrough failed"; }
    grep -q "^account: .* | Starter | " out.txt || { cat out.txt >&2; fail "no account line with the plan"; }
    for status in Queued Uploading "Processing in Cloud" Finished; do expect_line "status: World: $status"; done
    grep -qxE "link: $origin/tiles/[^?/]+\?key=$hosting_key" out.txt || { cat out.txt >&2; fail "no published link"; }
    stored=$(find store -type f | head -1)
    [[ -n "$stored" ]] || fail "the stand-in holds no upload"
    cmp world.mbtiles "$stored" || fail "the stand-in holds other bytes"
    grep -qxE "remote: World \| $map_api/tiles/[^?/]+/tiles\.json\?key=$hosting_key" out.txt \
      || { cat out.txt >&2; fail "the published tile set is not shown"; }
    expect_line "basemaps: 4"
    ;;
  cancel)
    walk upload world.mbtiles --to velmora --title World --cancel-when "Processing in Cloud" \
      || { cat out.txt err.txt >&2; fail "the walkthrough failed"; }
    expect_line "status: World: Cancelled"
    # The stand-in's request log: nothing of the upload after its cancel.
    grep -n " /v1/" standin.log > requests.txt || true
    cancel_at=$(grep -n "cancel" requests.txt | tail -1 | cut -d: -f1)
    [[ -n "$cancel_at" ]] || { cat standin.log >&2; fail "the stand-in saw no cancel"; }
    total=$(wc -l < requests.txt)
    [[ "$cancel_at" -eq "$total" ]] || { cat requests.txt >&2; fail "requests followed the cancel"; }
    ;;
  amazon)
    export AWS_ACCESS_KEY_ID=AKIAEXAMPLE AWS_SECRET_ACCESS_KEY=secret
    walk upload world.mbtiles --to amazon --bucket maps --title World \
      || { cat out.txt err.txt >&2; fail "the walkthrough failed"; }
    expect_line "status: World: Error"
    expect_text "Upload to cloud is currently not supported on Linux OS!"
    ;;
  *) fail "unknown case $case_name" ;;
esac
