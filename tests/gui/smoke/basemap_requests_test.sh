#!/usr/bin/env bash
# The basemap requests of the graphical program against a loopback map API
# (services/mapApi) with one of the user's TileJSON addresses in
# "basemaps/links": signed out it requests no basemap; signed in (a stored
# token, against the loopback cloud stand-in of services/cloudSite whose
# account has the hosting key "k1") it requests the three defaults and the
# user's address with its path intact and "{key}" as "k1", and the settings
# file still lists that address once.
# Usage: basemap_requests_test.sh PROGRAM SITE_PROGRAM CLOUD_PROGRAM
set -euo pipefail
program=$(realpath "$1")
site_program=$(realpath "$2")
cloud_program=$(realpath "$3")
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-gui-basemaps-XXXXXX")
site_pid=
cloud_pid=
cleanup() {
  for pid in $site_pid $cloud_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  [[ -n "${BASEMAP_KEEP:-}" ]] || rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

"$site_program" > "$work/site.log" &
site_pid=$!
source "$(dirname "${BASH_SOURCE[0]}")/../tools/await_file.sh"
await_file "$work/site.log"
origin=$(head -1 "$work/site.log")
[[ "$origin" == http://127.0.0.1:* ]] || fail "the map API did not start: $origin"
own="$origin/own%1Fmap/tiles.json?key={key}"

"$cloud_program" 0 --token basemap-token --hosting-key k1 > "$work/cloud.log" &
cloud_pid=$!
await_file "$work/cloud.log"
cloud=$(head -1 "$work/cloud.log")
cloud=${cloud#origin: }
[[ "$cloud" == http://127.0.0.1:* ]] || fail "the cloud stand-in did not start: $cloud"

# Runs the program on a virtual screen with a fresh home holding the two
# settings, until `expected` requests reached the map API (or 20 s after it
# listens when none are expected); leaves the requests of this run in
# $work/<name>.requests and the settings file in $work/<name>/config.
run_case() {
  local name=$1 token=$2 expected=$3
  local home="$work/$name"
  mkdir -p "$home/config/Velmora AG" "$home/data" "$home/cache" "$home/runtime"
  chmod 0700 "$home/runtime"
  printf '[services]\nmapApi=%s\ncloudSite=%s\n\n[basemaps]\nlinks=%s\n\n[velmoraCloud]\nToken=%s\n' \
    "$origin" "$cloud" "$own" "$token" > "$home/config/Velmora AG/Velmora Engine.conf"
  local before
  before=$(wc -l < "$work/site.log")
  (cd "$home" && env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" RUNNING_AUTOTEST=yes \
    QTWEBENGINE_DISABLE_SANDBOX=1 LIBGL_ALWAYS_SOFTWARE=1 \
    RUN_PROGRAM="$program" RUN_OUT="$home" SITE_LOG="$work/site.log" BEFORE="$before" EXPECTED="$expected" \
    bash "$(dirname "${BASH_SOURCE[0]}")/../tools/xvfb_run_any.sh" -s "-screen 0 1280x1024x24 +extension GLX" bash -c '
      "$RUN_PROGRAM" > "$RUN_OUT/run.log" 2>&1 &
      pid=$!
      listening=
      for _ in $(seq 1 600); do
        sleep 0.1
        kill -0 "$pid" 2>/dev/null || break
        [[ -z "$listening" ]] && ss -ltnpH 2>/dev/null | grep -q "pid=$pid," && listening=$SECONDS
        seen=$(( $(wc -l < "$SITE_LOG") - BEFORE ))
        ((EXPECTED > 0 && seen >= EXPECTED)) && break
        ((EXPECTED == 0)) && [[ -n "$listening" ]] && ((SECONDS - listening >= 20)) && break
      done
      sleep 1
      kill -TERM "$pid" 2>/dev/null
      wait "$pid" || true
    ')
  tail -n +"$((before + 1))" "$work/site.log" > "$work/$name.requests"
}

run_case signed-out "" 0
[[ ! -s "$work/signed-out.requests" ]] || fail "requests while signed out: $(cat "$work/signed-out.requests")"

run_case signed-in basemap-token 4
requests="$work/signed-in.requests"
grep -qxF "POST /api/sessions" "$work/cloud.log" || fail "no sign-in at the cloud: $(cat "$work/cloud.log")"
for target in "/maps/streets-v2/tiles.json?key=k1" "/maps/hybrid/tiles.json?key=k1" \
              "/maps/basic-v2/tiles.json?key=k1" "/own%1Fmap/tiles.json?key=k1"; do
  grep -qxF "GET $target" "$requests" || fail "no request for $target: $(cat "$requests")"
done
[[ $(wc -l < "$requests") == 4 ]] || fail "other requests: $(cat "$requests")"
conf="$work/signed-in/config/Velmora AG/Velmora Engine.conf"
[[ $(grep -cF "$own" "$conf") == 1 ]] || fail "the settings file does not list the address once: $(cat "$conf")"
# The store may quote the value when it writes the file again.
grep -qxF -e "links=$own" -e "links=\"$own\"" "$conf" || fail "the address left basemaps/links: $(cat "$conf")"
echo "basemap requests test passed"
