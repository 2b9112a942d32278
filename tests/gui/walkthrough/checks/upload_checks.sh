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
#   amazon   a bucket push ends in Error with the missing engine's text;
#   fifo     a fed FIFO moved over the tile set once the upload page took
#            it: the task ends in Error naming it as not a regular file,
#            and the stand-in sees no request of the upload;
#   rewrite  a tile set of two chunks rewritten in place once its first
#            chunk reached the stand-in: the task ends in Error saying it
#            changed while it was being uploaded; the cloud is never asked
#            to process it and stores nothing;
#   wal      a tile set whose writer keeps it open with its changes in
#            world.mbtiles-wal: the task ends in Error naming the log, and
#            the stand-in sees no request of the upload.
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
standin_options=()
[[ "$case_name" == rewrite ]] && standin_options=(--rewrite-after-first-chunk "$work/world.mbtiles")
"$STANDIN" 0 --token "$token" --hosting-key "$hosting_key" --plan Starter --store "$work/store" \
  "${standin_options[@]}" > standin.log 2> standin.err &
await_file standin.log
origin=$(head -1 standin.log | sed 's/^origin: //')
[[ "$origin" == http://127.0.0.1:* ]] || fail "the cloud stand-in did not start: $origin"
setting services/cloudSite "$origin"
setting services/ingest "$origin/v1"
setting velmoraCloud/Token "$token"
"$MAP_API" > map-api.log &
await_file map-api.log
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
  fifo)
    mkfifo fed.mbtiles
    cat world.mbtiles > fed.mbtiles &
    walk upload world.mbtiles --to velmora --title World --swap-with fed.mbtiles \
      || { cat out.txt err.txt >&2; fail "the walkthrough failed"; }
    expect_line "status: World: Error"
    expect_text "$work/world.mbtiles: Not a regular file."
    # The sign-in asked for the account once; the upload asked nothing.
    [[ $(grep -c "^GET /api/account" standin.log) -eq 1 ]] || { cat standin.log >&2; fail "the upload asked for the account"; }
    ! grep -q " /v1/" standin.log || { cat standin.log >&2; fail "the upload reached the ingest"; }
    ;;
  rewrite)
    # Two chunks: the first goes whole before the rewrite, the second is read after it.
    sqlite3 world.mbtiles "CREATE TABLE padding (data BLOB); INSERT INTO padding VALUES (randomblob(1000000));"
    walk upload world.mbtiles --to velmora --title World || { cat out.txt err.txt >&2; fail "the walkthrough failed"; }
    grep -qx "rewritten: $work/world.mbtiles" standin.log || { cat standin.log >&2; fail "the stand-in did not rewrite the tile set"; }
    expect_line "status: World: Error"
    expect_text "$work/world.mbtiles changed while it was being uploaded."
    ! grep -q "/process" standin.log || { cat standin.log >&2; fail "the cloud was asked to process the upload"; }
    [[ -z "$(find store -type f)" ]] || fail "the stand-in stored an upload"
    ;;
  wal)
    # A writer in WAL mode that has not folded its log in keeps the tile set open.
    mkfifo writer.in
    sqlite3 world.mbtiles < writer.in > writer.out &
    exec 3> writer.in
    echo "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE padding (data BLOB);
          INSERT INTO padding VALUES (randomblob(100000)); SELECT 'written';" >&3
    await_file writer.out '^written$'
    grep -qx written writer.out || fail "the writer did not write"
    walk upload world.mbtiles --to velmora --title World || { cat out.txt err.txt >&2; fail "the walkthrough failed"; }
    exec 3>&-
    expect_line "status: World: Error"
    expect_text "$work/world.mbtiles: The tile set has changes in $work/world.mbtiles-wal that are not yet written into it."
    [[ $(grep -c "^GET /api/account" standin.log) -eq 1 ]] || { cat standin.log >&2; fail "the upload asked for the account"; }
    ! grep -q " /v1/" standin.log || { cat standin.log >&2; fail "the upload reached the ingest"; }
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
