#!/usr/bin/env bash
# The graphical program's usage events at a loopback collector
# (services/measurement): started with a file argument and the address set,
# "engine-start" arrives with the client id stored under AnalyticsCID_v2 and
# "engine-add-file-args" once; with the address empty nothing arrives.
# Usage: analytics_start_test.sh PROGRAM COLLECTOR_PROGRAM
set -euo pipefail
program=$(realpath "$1")
collector_program=$(realpath "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-gui-analytics-XXXXXX")
collector_pid=
cleanup() {
  if [[ -n "$collector_pid" ]]; then
    kill "$collector_pid" 2>/dev/null || true
    wait "$collector_pid" 2>/dev/null || true
  fi
  [[ -n "${ANALYTICS_KEEP:-}" ]] || rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

"$collector_program" > "$work/collector.log" &
collector_pid=$!
source "$(dirname "${BASH_SOURCE[0]}")/../tools/await_file.sh"
await_file "$work/collector.log"
origin=$(head -1 "$work/collector.log")
[[ "$origin" == http://127.0.0.1:* ]] || fail "the collector did not start: $origin"
client="{5d8e0c1a-2b3c-4d5e-8f90-a1b2c3d4e5f6}"

# Runs the program on a virtual screen with a fresh home whose settings hold
# the measurement address and a file argument, until "engine-start" and
# "engine-add-file-args" arrived or QUIET seconds after the program listens
# (a loaded machine may take long before it sends them); leaves the events of
# this run in $work/<name>.events.
run_case() {
  local name=$1 measurement=$2 quiet=$3
  local home="$work/$name"
  mkdir -p "$home/config/Velmora AG" "$home/data" "$home/cache" "$home/runtime"
  chmod 0700 "$home/runtime"
  touch "$home/in.tif"
  printf '[General]\nAnalyticsCID_v2=%s\n\n[services]\nmeasurement=%s\n' "$client" "$measurement" \
    > "$home/config/Velmora AG/Velmora Engine.conf"
  local before
  before=$(wc -l < "$work/collector.log")
  (cd "$home" && env -u RUNNING_AUTOTEST HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" \
    QTWEBENGINE_DISABLE_SANDBOX=1 LIBGL_ALWAYS_SOFTWARE=1 \
    RUN_PROGRAM="$program" RUN_OUT="$home" QUIET="$quiet" LOG="$work/collector.log" BEFORE="$before" \
    bash "$(dirname "${BASH_SOURCE[0]}")/../tools/xvfb_run_any.sh" -s "-screen 0 1280x1024x24 +extension GLX" bash -c '
      "$RUN_PROGRAM" in.tif > "$RUN_OUT/run.log" 2>&1 &
      pid=$!
      listening=
      for _ in $(seq 1 1500); do
        sleep 0.1
        kill -0 "$pid" 2>/dev/null || break
        [[ -z "$listening" ]] && ss -ltnpH 2>/dev/null | grep -q "pid=$pid," && listening=$SECONDS
        events=$(tail -n +"$((BEFORE + 1))" "$LOG")
        grep -q "^engine-start " <<< "$events" && grep -q "^engine-add-file-args " <<< "$events" && break
        [[ -n "$listening" ]] && ((SECONDS - listening >= QUIET)) && break
      done
      sleep 1
      kill -TERM "$pid" 2>/dev/null
      wait "$pid" || true
    ')
  tail -n +"$((before + 1))" "$work/collector.log" > "$work/$name.events"
}

run_case empty "" 15
[[ ! -s "$work/empty.events" ]] || fail "events with an empty address: $(cat "$work/empty.events")"

run_case set "$origin" 120
grep -qxF "engine-start $client" "$work/set.events" || fail "no start event with the stored client id: $(cat "$work/set.events")"
[[ $(grep -c "^engine-add-file-args $client" "$work/set.events") == 1 ]] ||
  fail "not one add-file-args event: $(cat "$work/set.events")"
echo "start event received: $(grep -m1 '^engine-start ' "$work/set.events")"
