#!/usr/bin/env bash
# What an archive that never ends costs the updater before it is refused:
# the updater, copied into an installation folder of a fresh home, downloads
# from a loopback server in another process that floods it with a plain or a
# gzip-compressed endless body, or with gzip members without content. Prints,
# for each kind, the seconds until the window shows the error and the
# updater's peak resident memory.
# Usage: bench/updater-endless-archive.sh PROGRAM [KINDS]   (default "plain gzip empty")
set -euo pipefail
program=$(realpath "$1")
kinds=${2:-plain gzip empty}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-endless-archive-XXXXXX")
server_pid=""
updater_pid=""
cleanup() {
  [[ -n "$updater_pid" ]] && kill "$updater_pid" 2>/dev/null || true
  [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

one_run() {
  local kind=$1 home="$work/$1" port start
  local installation="$home/apps/Velmora Engine 14.1.2"
  mkdir -p "$installation" "$home/config" "$home/runtime" "$home/tmp" && chmod 0700 "$home/runtime"
  cp "$program" "$installation/velmora-engine-updater"
  coproc SERVER { exec python3 "$here/lib/endless_archive_server.py" "$kind"; }
  server_pid=$SERVER_PID
  read -r port <&"${SERVER[0]}"
  start=$(date +%s.%N)
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime" TMPDIR="$home/tmp" \
    QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software \
    /usr/bin/time -f "%M" -o "$home/peak" "$installation/velmora-engine-updater" 14.2.0 \
    "http://127.0.0.1:$port/a.tar.gz" > "$home/log" 2>&1 &
  local time_pid=$!
  until grep -q "Error!" "$home/log"; do
    kill -0 "$time_pid" 2>/dev/null || { echo "$kind: the updater ended without an error" >&2; return 1; }
    sleep 0.1
  done
  local seconds
  seconds=$(echo "$(date +%s.%N) - $start" | bc)
  updater_pid=$(ps -o pid= --ppid "$time_pid" | tr -d ' ')
  kill "$updater_pid"
  wait "$time_pid" || true
  updater_pid=""
  kill "$server_pid" && server_pid=""
  printf '%-6s %6.1f s  peak %5d MB  %s\n' "$kind" "$seconds" "$(( $(tail -1 "$home/peak") / 1000 ))" \
    "$(grep -o 'Error!.*' "$home/log" | head -1 | cut -c1-90)"
}

for kind in $kinds; do one_run "$kind"; done
