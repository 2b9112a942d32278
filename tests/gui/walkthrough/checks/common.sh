# Shared by the walkthrough checks: a fresh home per check, the program on a
# virtual screen with software GL, and plain assertions on its output.
# Sourced with WALKTHROUGH set to the tool's path.
set -euo pipefail
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-walkthrough-XXXXXX")
[[ -n "${WALKTHROUGH_KEEP:-}" ]] || trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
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
  env HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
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
