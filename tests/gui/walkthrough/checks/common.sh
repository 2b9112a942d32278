# Shared by the walkthrough checks: a fresh home per check, the program on a
# virtual screen with software GL, and plain assertions on its output.
# Sourced with WALKTHROUGH set to the tool's path.
#
# With VELMORA_GUARD_LIBRARY (ctest sets it) every walk runs under the
# main-thread guard (tests/gui/tools/main_thread_guard), watching the work
# folder less the program's own folders in it (the XDG folders and the
# home's hidden entries, where the libraries under it keep their settings
# and caches: .drirc, .fontconfig, .gdal, .icons, .Xdefaults); a check whose assertions
# held fails at its end when a walk's window thread opened, read or wrote a
# file there, and prints each call with its stack.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/await_file.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-walkthrough-XXXXXX")
guard_tools=$(realpath "$(dirname "${BASH_SOURCE[0]}")/../../tools/main_thread_guard")
walks=0

# guard_verdict STATUS: prints the report of each walk that has one; false
# when one has and the check had passed until then.
guard_verdict() {
  local clean=true report
  for report in "$work"/guard-*.txt; do
    [[ -s $report ]] || continue
    clean=false
    if [[ $1 == 0 ]]; then
      echo "FAIL: the window's thread opened, read or wrote the user's files in walk: $(cat "${report%.txt}.walk")" >&2
    else
      echo "guard report of walk: $(cat "${report%.txt}.walk")" >&2
    fi
    bash "$guard_tools/guard_report.sh" "$report" "$WALKTHROUGH" >&2
  done
  $clean
}

finish() {
  local status=$?
  guard_verdict "$status" || status=1
  kill $(jobs -p) 2>/dev/null || true
  [[ -n "${WALKTHROUGH_KEEP:-}" ]] || rm -rf "$work"
  exit "$status"
}
trap finish EXIT
mkdir -p "$work/config" "$work/data" "$work/cache" "$work/runtime" "$work/tmp"
chmod 0700 "$work/runtime"
# What the check starts keeps its temporary files in the work folder too.
export TMPDIR="$work/tmp"
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }

# walk ARGUMENT...: runs the tool (RUNNING_AUTOTEST=yes unless WALK_AUTOTEST
# says otherwise), its output in $work/out.txt (stdout) and
# $work/err.txt; returns its status.
walk() {
  local guard=()
  walks=$((walks + 1))
  if [[ -n "${VELMORA_GUARD_LIBRARY:-}" ]]; then
    echo "$*" > "$work/guard-$walks.walk"
    guard=(LD_PRELOAD="$VELMORA_GUARD_LIBRARY" VELMORA_GUARD_REPORT="$work/guard-$walks.txt"
           VELMORA_GUARD_WATCH="$work" VELMORA_GUARD_PROCESS="$(basename "$WALKTHROUGH")"
           VELMORA_GUARD_SPARE="$work/config:$work/data:$work/cache:$work/runtime:$work/tmp:$work/.*")
  fi
  env "${guard[@]}" HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
    XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime" RUNNING_AUTOTEST="${WALK_AUTOTEST-yes}" \
    QTWEBENGINE_DISABLE_SANDBOX=1 LIBGL_ALWAYS_SOFTWARE=1 \
    bash "$(dirname "${BASH_SOURCE[0]}")/../../tools/xvfb_run_any.sh" -s "-screen 0 1280x1024x24 +extension GLX" "$WALKTHROUGH" "$@" \
    > "$work/out.txt" 2> "$work/err.txt"
}

# expect_line TEXT: a line of the output is exactly TEXT.
expect_line() {
  grep -qxF -- "$1" "$work/out.txt" || { cat "$work/out.txt" "$work/err.txt" >&2; fail "no line \"$1\""; }
}

# expect_text TEXT: the output holds TEXT somewhere.
expect_text() {
  grep -qF -- "$1" "$work/out.txt" || { cat "$work/out.txt" "$work/err.txt" >&2; fail "no \"$1\""; }
}

# setting KEY VALUE: one value in the program's settings file.
setting() {
  local file="$work/config/Velmora AG/Velmora Engine.conf"
  mkdir -p "$(dirname "$file")"
  local group=${1%%/*} key=${1#*/}
  printf '[%s]\n%s=%s\n' "$group" "$key" "$2" >> "$file"
}
