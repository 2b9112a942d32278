#!/usr/bin/env bash
# The program started on a mosaic VRT one of whose sources answers reads only
# after ten minutes ends within 20 s of SIGTERM, once the preview's read of
# that source has begun (the tests' slow GDAL driver marks it).
# Usage: waiting_preview_quit_test.sh PROGRAM SLOW_DRIVER_DIR
set -euo pipefail
program=$(realpath "$1")
slow_driver_dir=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-waiting-quit-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/config" "$work/data" "$work/cache" "$work/runtime" "$work/in"
chmod 0700 "$work/runtime"
echo "64 64 0 0" >"$work/in/left.slowread"
echo "64 64 600000 0" >"$work/in/right.slowread"
{
  echo '<VRTDataset rasterXSize="128" rasterYSize="64">'
  echo '  <SRS>EPSG:4326</SRS>'
  echo '  <GeoTransform>0, 0.15625, 0, 10, 0, -0.15625</GeoTransform>'
  for band in 1 2 3; do
    echo "  <VRTRasterBand dataType=\"Byte\" band=\"$band\">"
    for source in left:0 right:64; do
      echo "    <SimpleSource><SourceFilename relativeToVRT=\"1\">${source%%:*}.slowread</SourceFilename>"
      echo "      <SourceBand>$band</SourceBand><SrcRect xOff=\"0\" yOff=\"0\" xSize=\"64\" ySize=\"64\"/>"
      echo "      <DstRect xOff=\"${source##*:}\" yOff=\"0\" xSize=\"64\" ySize=\"64\"/></SimpleSource>"
    done
    echo '  </VRTRasterBand>'
  done
  echo '</VRTDataset>'
} >"$work/in/mosaic.vrt"

env HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" \
  XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work" RUNNING_AUTOTEST=yes QTWEBENGINE_DISABLE_SANDBOX=1 \
  LIBGL_ALWAYS_SOFTWARE=1 GDAL_DRIVER_PATH="$slow_driver_dir" VELMORA_SLOWREAD_MARK="$work/reading" \
  QUIT_PROGRAM="$program" QUIT_OUT="$work" \
  bash "$(dirname "${BASH_SOURCE[0]}")/../tools/xvfb_run_any.sh" -s "-screen 0 1280x1024x24 +extension GLX" bash -c '
    "$QUIT_PROGRAM" "$QUIT_OUT/in/mosaic.vrt" > "$QUIT_OUT/run.log" 2>&1 &
    pid=$!
    for _ in $(seq 1 1200); do
      [[ -e "$QUIT_OUT/reading" ]] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if [[ ! -e "$QUIT_OUT/reading" ]]; then
      echo "no read began" > "$QUIT_OUT/result"
      kill -KILL "$pid" 2>/dev/null; wait "$pid" || true
      exit 0
    fi
    start=$(date +%s)
    kill -TERM "$pid"
    for _ in $(seq 1 200); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
      echo "still running 20 s after SIGTERM" > "$QUIT_OUT/result"
      kill -KILL "$pid"
    else
      echo "ended after $(( $(date +%s) - start )) s" > "$QUIT_OUT/result"
    fi
    wait "$pid" || true
  '
result=$(cat "$work/result")
case $result in
  ended*) echo "waiting preview quit: $result" ;;
  *) cat "$work/run.log" >&2; fail "$result" ;;
esac
