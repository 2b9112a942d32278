#!/usr/bin/env bash
# How fast the map of a slow but working file fills: the graphical program
# started on a virtual screen with a fresh home and, as its argument, a
# 4096 x 4096 raster of the tests' slow GDAL driver read at DELAY ms a row
# (default 40); once the Input page shows its image, the map is zoomed in
# twice, and every STEP seconds (default 10) the number of its tiles drawn
# is printed, for SECONDS (default 120).
# Usage: bench/map-fill.sh PROGRAM SLOW_READ_DRIVER_DIR [SECONDS] [STEP] [DELAY]
# SLOW_READ_DRIVER_DIR holds gdal_VelmoraSlowRead.so (build/tests/gdal_plugins).
# Needs Node.js 20 or later (the page is followed over the web engine's
# remote debugging port) and the packages of scripts/install-deps.
set -euo pipefail
program=$(realpath "$1")
drivers=$(realpath "$2")
seconds=${3:-120}
step=${4:-10}
delay=${5:-40}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-map-fill-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/config" "$work/data" "$work/cache" "$work/runtime"
chmod 0700 "$work/runtime"
echo "4096 4096 $delay 0" > "$work/slow.slowread"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" \
  XDG_RUNTIME_DIR="$work/runtime" RUNNING_AUTOTEST=yes QTWEBENGINE_DISABLE_SANDBOX=1 LIBGL_ALWAYS_SOFTWARE=1 \
  QTWEBENGINE_REMOTE_DEBUGGING="127.0.0.1:$port" GDAL_DRIVER_PATH="$drivers" \
  VELMORA_MAP_FILL_PROGRAM="$program" VELMORA_MAP_FILL_ARGS="$port $seconds $step" VELMORA_MAP_FILL_FILE="$work/slow.slowread" \
  VELMORA_MAP_FILL_SCRIPT="$here/lib/map_fill.mjs"
echo "$(basename "$program"): $delay ms a row"
xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX" bash -c '
  "$VELMORA_MAP_FILL_PROGRAM" "$VELMORA_MAP_FILL_FILE" >/dev/null 2>&1 &
  pid=$!
  node --experimental-websocket --no-warnings "$VELMORA_MAP_FILL_SCRIPT" $VELMORA_MAP_FILL_ARGS || status=$?
  kill -TERM "$pid" 2>/dev/null; wait "$pid" || true
  exit "${status:-0}"'
