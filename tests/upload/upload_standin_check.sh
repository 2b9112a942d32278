#!/usr/bin/env bash
# velmora-upload against the cloud-standin program (services/cloudSite and
# services/ingest pointing at it): an MBTiles file made by velmora-engine
# is uploaded with the token of VELMORA_TOKEN, the stand-in ends up with the
# same bytes, "upload" without a file asks for it, and with the stand-in
# stopped the program reports error #0.
# Usage: upload_standin_check.sh UPLOAD_PROGRAM CLOUD_PROGRAM ENGINE_PROGRAM
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../gui/tools/await_file.sh"
upload=$(realpath "$1")
cloud=$(realpath "$2")
engine=$(realpath "$3")
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-upload-check-XXXXXX")
cloud_pid=
cleanup() {
  if [[ -n "$cloud_pid" ]]; then kill "$cloud_pid" 2>/dev/null || true; wait "$cloud_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; for f in out err; do [[ -f "$work/$f" ]] && sed 's/^/  /' "$work/$f" >&2; done; exit 1; }

export HOME="$work" XDG_CONFIG_HOME="$work/config"
unset VELMORA_TOKEN
cd "$work"
gdal_create -q -outsize 256 256 -bands 3 -burn 90 -a_srs EPSG:4326 -a_ullr -20 20 20 -20 world.tif
"$engine" -zoom 0 3 -o world.mbtiles world.tif > engine.log 2>&1 || fail "velmora-engine could not make world.mbtiles"

"$cloud" 0 --token abc --store "$work/store" > cloud.log &
cloud_pid=$!
await_file cloud.log '^origin: '
origin=$(sed -n 's/^origin: //p' cloud.log | head -n 1)
[[ -n "$origin" ]] || fail "cloud-standin did not start"
mkdir -p "config/Velmora AG"
cat > "config/Velmora AG/Velmora Engine.conf" <<SETTINGS
[services]
cloudSite=$origin
ingest=$origin/v1
supportSite=https://support.velmora.test
measurement=
SETTINGS

VELMORA_TOKEN=abc "$upload" upload world.mbtiles > out 2> err || fail "upload exited with $?"
grep -q '^Uploading tileset world.mbtiles to Velmora Cloud\.\.\.$' out || fail "no tile-set line"
tr '\r' '\n' < out | grep -q '^Uploading 100%$' || fail "no Uploading 100%"
tr '\r' '\n' < out | grep -q '^Processing [0-9]*%$' || fail "no Processing line"
tail -n 1 out | grep -qx 'Operation completed successfully' || fail "no completion line"
[[ ! -s err ]] || fail "standard error not empty"
cmp -s world.mbtiles store/world.mbtiles || fail "the stand-in holds other bytes"
grep -q '^POST /v1/tiles/ingest$' cloud.log || fail "no announcement at /v1/tiles/ingest"

status=0
"$upload" upload > out 2> err || status=$?
[[ $status -eq 0 ]] || fail "upload without a file exited with $status"
grep -qx 'Please specify the input file.' err || fail "no request for the file"
grep -q '^Usage: ' out || fail "no help text"

kill "$cloud_pid"; wait "$cloud_pid" 2>/dev/null || true; cloud_pid=
status=0
VELMORA_TOKEN=abc "$upload" upload world.mbtiles > out 2> err || status=$?
[[ $status -eq 1 ]] || fail "a stopped cloud gave exit code $status"
grep -q '^Unknown error #0 occurred during upload\. Contact our support at https://support.velmora.test\.$' err \
  || fail "no error #0"
echo "velmora-upload against cloud-standin: OK"
