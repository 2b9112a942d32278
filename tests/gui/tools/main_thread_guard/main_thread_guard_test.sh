#!/usr/bin/env bash
# The main-thread guard on its probe: exactly the calls the probe's main
# thread makes on the watched folder's files, reads and writes, are reported, each with its
# stack; those of the other thread, of the spared folder and entries, of the driver's
# scope and outside the folder are not.
# Usage: main_thread_guard_test.sh GUARD_LIBRARY PROBE
set -euo pipefail
guard=$(realpath "$1")
probe=$(realpath "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-guard-XXXXXX")
[[ -n "${GUARD_KEEP:-}" ]] || trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; cat "$work/report.txt" >&2 2>/dev/null || true; exit 1; }

user="$work/user"
mkdir -p "$user/own"
for name in worker main-open main-stream handed handed-stream handed-write handed-write-stream driver own/spared .hidden at; do echo "some text" > "$user/$name.txt"; done
for name in worker main; do gdal_create -q -outsize 8 8 -a_srs EPSG:4326 -a_ullr 0 1 1 0 "$user/$name.tif"; done
sqlite3 "$user/worker.db" "CREATE TABLE t (v); INSERT INTO t VALUES (1);"

LD_PRELOAD="$guard" VELMORA_GUARD_REPORT="$work/report.txt" VELMORA_GUARD_WATCH="$user" \
  VELMORA_GUARD_SPARE="$user/own:$user/.*" VELMORA_GUARD_PROCESS="$(basename "$probe")" "$probe" "$user" \
  || fail "the probe failed"

# The calls of the main thread, by file: libc's, then GDAL's and SQLite's
# (their functions are theirs to choose, the file is not).
reported() { grep "^main-thread call: " "$work/report.txt" | sed 's/ (a stack shown before)$//' | sort -u; }
for expected in "open $user/main-open.txt" "read $user/main-open.txt" "fopen $user/main-stream.txt" \
                "fgets $user/main-stream.txt" "pread $user/handed.txt" "fread $user/handed-stream.txt" \
                "write $user/handed-write.txt" "fwrite $user/handed-write-stream.txt" "openat $user/at.txt"; do
  reported | grep -qxF "main-thread call: $expected" || fail "no report of $expected"
done
reported | grep -q " $user/main\.tif$" || fail "no report of GDALOpen of main.tif"
reported | grep -qx "main-thread call: open $user/\?" || fail "no report of the unnamed file made in the folder"
reported | grep -Eq "^main-thread call: pread(64)? $user/worker\.db$" || fail "no report of the query of worker.db"
for spared in worker.txt worker.tif driver.txt spared.txt .hidden.txt /dev/null "openat $user/\?\$"; do
  ! reported | grep -q -- "$spared" || fail "$spared reported"
done
# Each report names its stack: the probe's own functions among the frames.
grep -q "main_thread_guard_probe" "$work/report.txt" || fail "no stack in the report"
echo "ok: main-thread guard"
