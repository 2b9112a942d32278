#!/usr/bin/env bash
# Runs one end-to-end scenario of the graphical program on a virtual screen
# (software GL) with a fresh home, configuration and temporary folder.
# Usage: run_e2e.sh PROGRAM SCENARIO [ARGUMENT]...
# VELMORA_GUI_ARTIFACTS, when set, is the folder the scenario leaves its
# screenshots and outputs in; E2E_KEEP keeps the fresh home for a look.
# The virtual screen's framebuffer is a file (VELMORA_E2E_FRAMEBUFFER), so a
# scenario can check what the display itself shows. The screen is 1280x1024
# at 24 bits unless VELMORA_E2E_SCREEN gives another (1440x900x24); no window
# manager runs on it.
set -euo pipefail
program=$(realpath "$1"); shift
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-e2e-XXXXXX")
[[ -n "${E2E_KEEP:-}" ]] && echo "e2e: home kept in $work" || trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/config" "$work/data" "$work/cache" "$work/runtime" "$work/tmp" "$work/screen"
chmod 0700 "$work/runtime"
if [[ -n "${VELMORA_GUI_ARTIFACTS:-}" ]]; then
  mkdir -p "$VELMORA_GUI_ARTIFACTS"
  VELMORA_GUI_ARTIFACTS=$(realpath "$VELMORA_GUI_ARTIFACTS")
  export VELMORA_GUI_ARTIFACTS
fi
# With VELMORA_GUARD_LIBRARY (ctest sets it) the program runs under the
# main-thread guard (tests/gui/tools/main_thread_guard), watching the home
# and the temporary folder where the scenario keeps its files (the home's
# hidden entries and the virtual screen's authority are the libraries'
# own); a run whose window thread opened, read or wrote a file there fails
# once the scenario has passed, and prints each call with its stack.
guard=()
if [[ -n "${VELMORA_GUARD_LIBRARY:-}" ]]; then
  guard=(LD_PRELOAD="$VELMORA_GUARD_LIBRARY" VELMORA_GUARD_REPORT="$work/guard.txt"
         VELMORA_GUARD_WATCH="$work/home:$work/tmp" VELMORA_GUARD_SPARE="$work/home/.*:$work/tmp/xvfb-run.*"
         VELMORA_GUARD_PROCESS="$(basename "$program")")
fi
cd "$work/home"
status=0
env "${guard[@]}" HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work/tmp" \
  VELMORA_E2E_FRAMEBUFFER="$work/screen/Xvfb_screen0" \
  RUNNING_AUTOTEST=yes QT_QPA_PLATFORM=xcb QTWEBENGINE_DISABLE_SANDBOX=1 LIBGL_ALWAYS_SOFTWARE=1 \
  QTWEBENGINE_CHROMIUM_FLAGS=--ignore-gpu-blocklist \
  bash "$(dirname "${BASH_SOURCE[0]}")/../tools/xvfb_run_any.sh" -s "-screen 0 ${VELMORA_E2E_SCREEN:-1280x1024x24} +extension GLX -fbdir $work/screen" "$program" "$@" \
  || status=$?
if [[ -s $work/guard.txt ]]; then
  if [[ $status == 0 ]]; then
    echo "FAIL: the window's thread opened, read or wrote the user's files" >&2
    status=1
  fi
  bash "$(dirname "${BASH_SOURCE[0]}")/../tools/main_thread_guard/guard_report.sh" "$work/guard.txt" "$program" >&2
fi
exit "$status"
