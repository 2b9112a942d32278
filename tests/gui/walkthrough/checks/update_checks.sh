#!/usr/bin/env bash
# The update check through the walkthrough tool, against a loopback download
# server whose feed offers 14.1.3: the start-up check reads the release feed
# and opens the update dialog; INSTALL UPDATE starts the updater beside the
# program with the version and the installer address and the program quits;
# without an updater the program stays and shows an error. With usage events
# on (no RUNNING_AUTOTEST), the events go to the configured measurement
# address with the installation's client id, and nowhere without one.
# Automated runs (RUNNING_AUTOTEST=yes) skip the start-up check, so every
# case runs without it; no measurement address is set unless told.
# Usage: update_checks.sh WALKTHROUGH SITE_PROGRAM CASE
WALKTHROUGH=$(realpath "$1")
site_program=$(realpath "$2")
source "$(dirname "$0")/common.sh"

"$site_program" 14.1.3 > "$work/site.log" &
await_file "$work/site.log"
origin=$(head -1 "$work/site.log")
[[ "$origin" == http://127.0.0.1:* ]] || fail "the download server did not start: $origin"
setting services/updates "$origin"
installer="$origin/engine/release/velmora-setup.exe?src=app"
offer="dialog: Velmora Engine 14.1.3 is available - you have 14.1.2. Would you like to download it now?"

# The tool from a folder of its own (a hard link, or a copy across file
# systems), so that the updater beside it is the one of the case.
program_folder() {
  mkdir -p "$work/bin"
  ln "$WALKTHROUGH" "$work/bin/" 2>/dev/null || cp "$WALKTHROUGH" "$work/bin/"
  WALKTHROUGH="$work/bin/$(basename "$WALKTHROUGH")"
}

case "$3" in
dialog)
  WALK_AUTOTEST= walk update || fail "status $?"
  expect_line "$offer"
  grep -qxF "GET /engine/release/appcast.xml" "$work/site.log" || fail "no feed request: $(cat "$work/site.log")"
  ;;
install)
  program_folder
  printf '#!/bin/sh\nprintf "%%s\\n" "$@" > "%s/updater.args"\n' "$work" > "$work/bin/velmora-engine-updater"
  chmod +x "$work/bin/velmora-engine-updater"
  WALK_AUTOTEST= walk update --install || fail "status $?"
  expect_line "$offer"
  expect_line "quit"
  await_file "$work/updater.args"
  [[ "$(cat "$work/updater.args" 2>/dev/null)" == "$(printf '14.1.3\n%s' "$installer")" ]] \
    || fail "updater arguments: $(cat "$work/updater.args" 2>/dev/null)"
  ;;
missing)
  program_folder
  WALK_AUTOTEST= walk update --install || fail "status $?"
  expect_line "$offer"
  expect_line "message: Update error: The updater could not be started: $work/bin/velmora-engine-updater"
  ! grep -qx "quit" "$work/out.txt" || fail "the program quit without an updater"
  ;;
autotest)
  walk update --startup || fail "status $?"
  expect_line "start-up over"
  ! grep -q "^dialog:" "$work/out.txt" || fail "the start-up check ran under RUNNING_AUTOTEST"
  ! grep -q "appcast" "$work/site.log" || fail "the feed was read under RUNNING_AUTOTEST"
  ;;
events)
  setting services/measurement "$origin"
  WALK_AUTOTEST= walk update || fail "status $?"
  expect_line "$offer"
  conf="$work/config/Velmora AG/Velmora Engine.conf"
  id=$(sed -n 's/^AnalyticsCID_v2="\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' "$conf")
  [[ -n "$id" ]] || fail "no client id stored: $(cat "$conf")"
  for name in engine-start engine-dialog-autoupdate; do
    grep "^POST /mp/collect " "$work/site.log" | grep -F "\"name\": \"$name\"" | grep -qF "\"client_id\": \"$id\"" \
      || fail "no $name event with client id $id: $(cat "$work/site.log")"
  done
  ;;
quiet)
  WALK_AUTOTEST= walk update || fail "status $?"
  expect_line "$offer"
  ! grep -q "^POST" "$work/site.log" || fail "events posted without a measurement address: $(cat "$work/site.log")"
  ;;
*) fail "unknown case $3" ;;
esac
echo "ok: update $3"
