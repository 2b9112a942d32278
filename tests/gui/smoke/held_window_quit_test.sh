#!/usr/bin/env bash
# The graphical program whose window's thread is held (a preloaded library
# stops its event loop in its next poll, as a call that never returns
# would) still ends on the termination signals: the first one within the
# bound on quitting, with its line and the status 128 + the signal's number;
# a second one at once, before that bound's line could come. The bound is
# the program's own record of it (VELMORA_QUIT_BOUND_RECORD): from the
# signal to the end, less the time its threads were kept waiting for a
# processor, 10 s, not less, and not so much more that a longer bound would
# pass; the backstop outside is only for a run that hangs.
# Usage: held_window_quit_test.sh PROGRAM HOLD_LIBRARY
set -euo pipefail
program=$(realpath "$1")
hold_library=$(realpath "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-held-quit-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Starts the program, holds its window's thread once the window is drawn,
# then sends the signals named; leaves its log in $work/<name>/run.log and
# its exit status (or what went wrong) in $work/<name>/result.
run_case() {
  local name=$1; shift
  local home="$work/$name"
  mkdir -p "$home/config" "$home/data" "$home/cache" "$home/runtime"
  chmod 0700 "$home/runtime"
  env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    XDG_RUNTIME_DIR="$home/runtime" TMPDIR="$home" RUNNING_AUTOTEST=yes VELMORA_QUIT_BOUND_RECORD=1 QTWEBENGINE_DISABLE_SANDBOX=1 \
    LIBGL_ALWAYS_SOFTWARE=1 HOLD_PROGRAM="$program" HOLD_LIBRARY="$hold_library" HOLD_OUT="$home" \
    bash "$(dirname "${BASH_SOURCE[0]}")/../tools/xvfb_run_any.sh" -s "-screen 0 1280x1024x24 +extension GLX" bash -c '
      LD_PRELOAD="$HOLD_LIBRARY" VELMORA_HOLD_TRIGGER="$HOLD_OUT/hold" "$HOLD_PROGRAM" > "$HOLD_OUT/run.log" 2>&1 &
      pid=$!
      give_up() { echo "$1" > "$HOLD_OUT/result"; kill -KILL "$pid" 2>/dev/null; wait "$pid" || true; exit 0; }
      for _ in $(seq 1 240); do
        kill -0 "$pid" 2>/dev/null || give_up "ended before its window was drawn"
        colours=$(xwd -root -silent | xwdtopnm 2>/dev/null | ppmhist -noheader 2>/dev/null | wc -l)
        [[ $colours -gt 2 ]] && break
        sleep 0.5
      done
      echo "$pid" > "$HOLD_OUT/hold.next" && mv "$HOLD_OUT/hold.next" "$HOLD_OUT/hold"
      for _ in $(seq 1 600); do
        [[ -e "$HOLD_OUT/hold.held" ]] && break
        sleep 0.1
      done
      [[ -e "$HOLD_OUT/hold.held" ]] || give_up "the window'"'"'s thread was never held"
      start=$(date +%s)
      for signal in "$@"; do kill -"$signal" "$pid"; sleep 0.5; done
      # A generous backstop: the bound on quitting is 10 s, and 60 s on a
      # machine that keeps the program waiting for a processor throughout.
      for _ in $(seq 1 1200); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
      kill -0 "$pid" 2>/dev/null && give_up "still running 120 s after SIG$*"
      status=0
      wait "$pid" || status=$?
      echo "$status" > "$HOLD_OUT/result"
      echo "$(( $(date +%s) - start ))" > "$HOLD_OUT/took"
    ' held "$@"
  result=$(cat "$home/result")
  [[ $result =~ ^[0-9]+$ ]] || { cat "$home/run.log" >&2; fail "$name: $result"; }
}

run_case term TERM
[[ $(cat "$work/term/result") == 143 ]] || fail "one SIGTERM: status $(cat "$work/term/result"), not 143"
line_seconds=$(sed -n 's/^The program did not end within \([0-9]*\) s of SIGTERM; it ends now\.$/\1/p' "$work/term/run.log")
[[ -n $line_seconds ]] || { cat "$work/term/run.log" >&2; fail "one SIGTERM: no line saying why"; }
# A late wake-up of the bound's thread on a loaded machine is allowed for,
# up to half the bound again.
record=$(sed -n 's/^quit bound: armed at \([0-9]*\) ms, ended at \([0-9]*\) ms, \([0-9]*\) ms of it waiting for a processor$/\1 \2 \3/p' "$work/term/run.log")
[[ -n $record ]] || { cat "$work/term/run.log" >&2; fail "one SIGTERM: no record of the bound"; }
read -r armed ended waited <<< "$record"
held=$(( ended - armed - waited ))
(( held >= 10000 && held < 15000 )) || fail "one SIGTERM: the bound held ${held} ms, not 10 s"
# The line gives the whole seconds from the signal to the end, waits for a
# processor included (it is written just before the record).
passed=$(( (ended - armed) / 1000 ))
(( line_seconds >= 10 && line_seconds <= passed && line_seconds >= passed - 1 )) \
  || fail "one SIGTERM: the line gives ${line_seconds} s, the bound passed ${passed} s after the signal"

# Handlers may run on two threads at once: whichever signal came second
# names itself and gives the status.
run_case twice HUP INT
case $(cat "$work/twice/result") in
  130) second=SIGINT ;;
  129) second=SIGHUP ;;
  *) fail "SIGHUP then SIGINT: status $(cat "$work/twice/result"), not 130" ;;
esac
grep -qxF "A second signal to quit ($second): the program ends at once." "$work/twice/run.log" \
  || { cat "$work/twice/run.log" >&2; fail "SIGHUP then SIGINT: no line saying why"; }
! grep -q "did not end within" "$work/twice/run.log" || fail "the second signal waited for the bound"
echo "held window quit: one SIGTERM ended it after $(cat "$work/term/took") s (bound held ${held} ms), a second signal after $(cat "$work/twice/took") s"
