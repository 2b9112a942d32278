#!/usr/bin/env bash
# Time from the start of the graphical program to its first drawn window,
# on a virtual screen with software GL and a fresh home, as a user starts it.
# Usage: bench/gui-startup.sh PROGRAM [RUNS]   (default 5 runs)
# Prints, for each run, the wall time until the screen shows the window and
# the CPU time (user + system) the program's processes had used by then,
# then the medians. The screen is read from the virtual server's framebuffer
# file every 50 ms; the program is ended once the window shows.
set -euo pipefail
program=$(realpath "$1")
runs=${2:-5}
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-gui-startup-XXXXXX")
trap 'rm -rf "$work"' EXIT
export VELMORA_STARTUP_PROGRAM="$program" VELMORA_STARTUP_WORK="$work"

one_run() {
  rm -rf "$work/home" "$work/screen"
  mkdir -p "$work/home/config" "$work/home/data" "$work/home/cache" "$work/home/runtime" "$work/screen"
  chmod 0700 "$work/home/runtime"
  HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data" \
    XDG_CACHE_HOME="$work/home/cache" XDG_RUNTIME_DIR="$work/home/runtime" RUNNING_AUTOTEST=yes \
    QTWEBENGINE_DISABLE_SANDBOX=1 LIBGL_ALWAYS_SOFTWARE=1 \
    xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX -fbdir $work/screen" bash -c '
      set -euo pipefail
      ticks=$(getconf CLK_TCK)
      # user + system ticks of a process and all its descendants
      tree_ticks() {
        local total=0 pid
        for pid in $(ps -o pid= --ppid "$1") ; do total=$((total + $(tree_ticks "$pid"))); done
        [[ -r /proc/$1/stat ]] && total=$((total + $(sed "s/.*) //" "/proc/$1/stat" | cut -d" " -f12,13 | tr " " "+")))
        echo "$total"
      }
      start=$(date +%s%N)
      "$VELMORA_STARTUP_PROGRAM" >/dev/null 2>&1 &
      pid=$!
      while :; do
        sleep 0.05
        kill -0 "$pid" 2>/dev/null || { echo "the program ended early" >&2; exit 1; }
        colours=$(xwdtopnm "$VELMORA_STARTUP_WORK/screen/Xvfb_screen0" 2>/dev/null | ppmhist -noheader 2>/dev/null | wc -l)
        [[ $colours -gt 2 ]] && break
        (( $(date +%s%N) - start < 120000000000 )) || { echo "no window within 120 s" >&2; exit 1; }
      done
      now=$(date +%s%N)
      cpu=$(tree_ticks "$pid")
      kill -TERM "$pid"; wait "$pid" || true
      awk -v w=$(( (now - start) / 1000000 )) -v c="$cpu" -v t="$ticks" "BEGIN { printf \"%.2f %.2f\\n\", w / 1000, c / t }"
    '
}

walls=() cpus=()
for run in $(seq 1 "$runs"); do
  read -r wall cpu < <(one_run)
  echo "run $run: window after $wall s, $cpu s CPU"
  walls+=("$wall") cpus+=("$cpu")
done
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "median: window after $(median "${walls[@]}") s, $(median "${cpus[@]}") s CPU"
