#!/usr/bin/env bash
# Smoke test of the graphical program on a virtual screen: it starts with
# file arguments, draws its window, listens only on the loopback address,
# writes its settings file owner-only and ends with 0 on SIGTERM (on a busy
# machine too: the bound on quitting leaves out the time the program waits
# for a processor, and its record says so when it ends it); with a folder
# where its settings file belongs it still starts and ends cleanly;
# with a watermark image in its settings whose ".aux.xml" is a FIFO (GDAL
# would wait there for a writer) it draws its window and ends on SIGTERM.
# Usage: gui_smoke_test.sh PROGRAM
set -euo pipefail
program=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-gui-smoke-XXXXXX")
[[ -n "${SMOKE_KEEP:-}" ]] || trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# The case ended with 0 on SIGTERM; else its log's end says why (the bound's
# line and record, a crash).
ended_cleanly() {
  local out="$work/$1" status
  status=$(cat "$out/status")
  [[ $status == 0 ]] && return
  tail -n 5 "$out/run.log" >&2
  fail "SIGTERM ended the program with $status ($1 case)"
}

# Runs the program on a virtual screen with a fresh home; leaves its log in
# $work/<name>.log and its exit status in $work/<name>.status.
run_case() {
  local name=$1; shift
  local home="$work/$name"
  mkdir -p "$home/config" "$home/data" "$home/cache" "$home/runtime"
  chmod 0700 "$home/runtime"
  touch "$home/in.tif" "$home/other.tif"
  [[ -n "${PREPARE:-}" ]] && (cd "$home" && eval "$PREPARE")
  (cd "$home" && env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" RUNNING_AUTOTEST=yes \
    VELMORA_QUIT_BOUND_RECORD=1 QTWEBENGINE_DISABLE_SANDBOX=1 LIBGL_ALWAYS_SOFTWARE=1 SMOKE_PROGRAM="$program" \
    SMOKE_OUT="$home" \
    bash "$(dirname "${BASH_SOURCE[0]}")/../tools/xvfb_run_any.sh" -s "-screen 0 1280x1024x24 +extension GLX" bash -c '
      "$SMOKE_PROGRAM" "$@" > "$SMOKE_OUT/run.log" 2>&1 &
      pid=$!
      drawn=no
      for _ in $(seq 1 120); do
        sleep 0.5
        kill -0 "$pid" 2>/dev/null || break
        colours=$(xwd -root -silent | xwdtopnm 2>/dev/null | ppmhist -noheader 2>/dev/null | wc -l)
        if [[ $colours -gt 2 ]]; then drawn=yes; break; fi
      done
      echo "$drawn" > "$SMOKE_OUT/drawn"
      ss -ltnpH 2>/dev/null | grep "pid=$pid," > "$SMOKE_OUT/listening" || true
      kill -TERM "$pid" 2>/dev/null
      wait "$pid"
      echo $? > "$SMOKE_OUT/status"
    ' smoke "$@")
}

# Start with arguments: a missing file, an existing one and one never looked at.
run_case args /nope.tif in.tif other.tif
out="$work/args"
[[ $(cat "$out/drawn") == yes ]] || fail "the window was not drawn"
ended_cleanly args
# The add-file-args event is checked at a collector (analytics_start_test.sh).
grep 'into the task: ' "$out/run.log" | grep -q "$out/in.tif" || fail "in.tif not handed over"
! grep 'into the task: ' "$out/run.log" | grep -q 'other.tif\|nope.tif' || fail "other files handed over"
[[ -s "$out/listening" ]] || fail "no listening socket"
! grep -v '127.0.0.1:' "$out/listening" | grep -q . || fail "listening beyond 127.0.0.1: $(cat "$out/listening")"
port=$(sed -n 's/.*127\.0\.0\.1:\([0-9]*\).*/\1/p' "$out/listening" | head -1)
((port >= 30000)) || fail "tile server port $port below 30000"
conf="$out/config/Velmora AG/Velmora Engine.conf"
[[ $(stat -c %a "$conf") == 600 ]] || fail "settings file mode $(stat -c %a "$conf")"
grep -q '^AnalyticsCID_v2={' "$conf" || fail "no AnalyticsCID_v2"
for marker in v12_0_Restored v11_3_Restored v11_2_Restored doraviktechRestored oldDataRecovered; do
  grep -q "^$marker=true" "$conf" || fail "marker $marker not true"
done

# A folder where the settings file belongs.
PREPARE='mkdir -p "config/Velmora AG/Velmora Engine.conf"' run_case folder
out="$work/folder"
[[ $(cat "$out/drawn") == yes ]] || fail "the window was not drawn with a folder for the settings"
ended_cleanly folder
grep -q "Velmora Engine.conf" "$out/run.log" || fail "no warning naming the settings file"
# A watermark image in the settings whose ".aux.xml" is a FIFO: the image is
# read off the window's thread and refused, and the window comes.
PREPARE='mkdir -p "config/Velmora AG" && printf "%s" "$WATERMARK_PNG" | base64 -d > wm.png &&
  mkfifo wm.png.aux.xml &&
  printf "[General]\nv12_0_Restored=true\nv11_3_Restored=true\nv11_2_Restored=true\ndoraviktechRestored=true\noldDataRecovered=true\n[watermark]\nuse=1\npath=%s/wm.png\n" "$PWD" > "config/Velmora AG/Velmora Engine.conf"' \
  WATERMARK_PNG='iVBORw0KGgoAAAANSUhEUgAAACAAAAAQCAIAAAD4YuoOAAAAHklEQVR4nGP4z8BAU0Rb00ctGLVg1IJRC0YtoBICAE7E/hC4KNCvAAAAAElFTkSuQmCC' \
  run_case watermark
out="$work/watermark"
[[ $(cat "$out/drawn") == yes ]] || fail "the window was not drawn with a waiting watermark image"
ended_cleanly watermark
echo "gui smoke test passed"
