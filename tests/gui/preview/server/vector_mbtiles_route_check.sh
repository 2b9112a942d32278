#!/usr/bin/env bash
# The graphical program started on a vector MBTiles file publishes it on its
# loopback tile server: the tile 0/0/0 goes out gzip-compressed as a vector
# tile, and the style draws the file's one layer "water".
# Usage: vector_mbtiles_route_check.sh PROGRAM
set -euo pipefail
program=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-vector-route-XXXXXX")
[[ -n "${CHECK_KEEP:-}" ]] || trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; [[ -f "$work/run.log" ]] && tail -20 "$work/run.log" >&2; exit 1; }

mkdir -p "$work/config" "$work/runtime" "$work/tmp"
chmod 0700 "$work/runtime"
cat > "$work/p.geojson" <<'JSON'
{"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"n": 1}, "geometry": {"type": "Point", "coordinates": [10, 20]}}]}
JSON
ogr2ogr -f MBTILES -nln water "$work/w.mbtiles" "$work/p.geojson" || fail "ogr2ogr made no MBTiles"

cd "$work"
env HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work/tmp" \
  RUNNING_AUTOTEST=yes QTWEBENGINE_DISABLE_SANDBOX=1 LIBGL_ALWAYS_SOFTWARE=1 CHECK_PROGRAM="$program" \
  CHECK_OUT="$work" \
  bash "$(dirname "${BASH_SOURCE[0]}")/../../tools/xvfb_run_any.sh" -s "-screen 0 1280x1024x24 +extension GLX" bash -c '
    "$CHECK_PROGRAM" "$CHECK_OUT/w.mbtiles" > "$CHECK_OUT/run.log" 2>&1 &
    pid=$!
    # The tile server: the loopback port the program listens on, and the
    # uid it lists once the file is loaded.
    for _ in $(seq 1 120); do
      sleep 0.5
      kill -0 "$pid" 2>/dev/null || break
      port=$(ss -ltnpH 2>/dev/null | grep "pid=$pid," | sed -n "s/.*127\.0\.0\.1:\([0-9]*\).*/\1/p" | head -1)
      [[ -n "$port" ]] || continue
      uid=$(curl -s "http://127.0.0.1:$port/" | sed -n "s/.*\"\([0-9a-f]\{64\}\)\".*/\1/p" | head -1)
      [[ -n "$uid" ]] || continue
      curl -si "http://127.0.0.1:$port/sources/$uid/0/0/0.pbf" > "$CHECK_OUT/tile" || true
      curl -s "http://127.0.0.1:$port/sources/$uid/style.json" > "$CHECK_OUT/style.json" || true
      break
    done
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" || true
  ' check

[[ -s tile ]] || fail "no tile fetched (no port or no source listed)"
head -1 tile | grep -q '^HTTP/1.1 200 OK' || fail "tile status: $(head -1 tile)"
grep -qi '^Content-Encoding: gzip' tile || fail "tile without Content-Encoding: gzip"
grep -qi '^Content-Type: application/vnd.mapbox-vector-tile' tile || fail "tile without the vector-tile type"
python3 - style.json <<'PY' || fail "style.json: $(head -c 300 style.json)"
import json, sys
layers = json.load(open(sys.argv[1]))["layers"]
assert [layer.get("source-layer") for layer in layers] == ["water"], layers
PY
echo "vector MBTiles route check passed"
