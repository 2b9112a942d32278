#!/usr/bin/env bash
# A whole update from an installation of the built programs: a signed release
# archive served on loopback is installed beside "Velmora Engine 14.1.2", the
# old installation is removed through its uninstaller and the new graphical
# program starts; a tampered archive changes nothing and the window reports
# the error, and so does a signed archive offered under another version.
#   update_check.sh SOURCE_DIR BUILD_DIR ARCHIVE_SERVER
set -euo pipefail
source_dir=$1 build_dir=$2 archive_server=$3

work=$(mktemp -d)
server_pid=""
# Ends the programs started from the installations under the work folder.
stop_programs() {
  local pid args
  while read -r pid args; do
    [[ "$args" == "$work/apps/"* ]] && kill "$pid" 2>/dev/null || true
  done < <(ps -eo pid=,args=)
}
cleanup() {
  [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null || true
  stop_programs
  rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work/tmp"
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software QTWEBENGINE_DISABLE_SANDBOX=1
mkdir -p "$XDG_CONFIG_HOME/Velmora AG" "$XDG_RUNTIME_DIR" "$TMPDIR" && chmod 700 "$XDG_RUNTIME_DIR"

fail() { echo "FAIL: $*" >&2; exit 1; }
# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local limit=$(( $1 * 10 )); shift
  for ((i = 0; i < limit; i++)); do "$@" && return 0; sleep 0.1; done
  return 1
}
running_from() {  # a process was started from the given program file
  local list
  list=$'\n'"$(ps -eo args=)"
  [[ "$list" == *$'\n'"$1"* ]]
}
not_running_from() { ! running_from "$1"; }

records="$XDG_CONFIG_HOME/Velmora AG/Uninstall.conf"
apps="$work/apps"
old="$apps/Velmora Engine 14.1.2"
new="$apps/Velmora Engine 14.2.0"
archive_name=velmora-engine-14.2.0.3512-linux-x86_64.tar.gz

# The release archive of the build, signed, and its key in the settings.
openssl genpkey -algorithm ed25519 -out "$work/release.pem" 2>/dev/null
"$source_dir/scripts/make-release-archive" "$build_dir" 14.2.0.3512 "$work/serve" "$work/release.pem" >/dev/null
printf '[updates]\npublicKey=%s\n' "$("$source_dir/scripts/make-release-archive" --public-key "$work/release.pem")" \
  > "$XDG_CONFIG_HOME/Velmora AG/Velmora Engine.conf"

# The archive holds only the release's files, by name: unpacked into a
# private folder it leaves that folder as private as it was.
tar -tvzf "$work/serve/$archive_name" | grep -v '^-' \
  && fail "the archive holds entries that are no files: $(tar -tzf "$work/serve/$archive_name" | tr '\n' ' ')"
mkdir -m 700 "$work/private"
tar -xzf "$work/serve/$archive_name" -C "$work/private"
[[ "$(stat -c %a "$work/private")" == 700 ]] || fail "unpacking the archive made its folder $(stat -c %a "$work/private")"
rm -rf "$work/private"
echo "the archive unpacked into a private folder left it private"

install_old() {
  rm -rf "$apps" && mkdir -p "$old"
  tar -xzf "$work/serve/$archive_name" -C "$old"
  printf '[VelmoraEngine14.1.2_is1]\nUninstallString=%s/uninstall\n' "$old" > "$records"
}
serve() {
  [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null
  coproc SERVER { exec "$archive_server" "$1"; }
  server_pid=$SERVER_PID
  read -r _ port <&"${SERVER[0]}"
}

# A good update.
install_old
serve "$work/serve"
"$old/velmora-engine-updater" 14.2.0.3512 "http://127.0.0.1:$port/$archive_name" > "$work/install.log" 2>&1 \
  || fail "the updater ended with $? ($(cat "$work/install.log"))"
[[ -x "$new/velmora-engine-updater" ]] || fail "no new installation"
wait_for 120 running_from "$new/velmora-engine-gui" || fail "the new graphical program did not start"
wait_for 120 test ! -e "$old" || fail "the old installation is still there"
grep -q '^\[VelmoraEngine14.2.0_is1\]' "$records" || fail "the new installation is not recorded"
grep -q '14.1.2_is1' "$records" && fail "the old installation is still recorded"
wait_for 120 not_running_from "$new/velmora-engine-updater" || fail "the new updater did not end"
echo "installed: $(ls "$apps")"

# Runs the old updater on VERSION and the archive NAME served from FOLDER,
# waits for the error TEXT in its log and checks that nothing changed.
refused() {
  local version=$1 folder=$2 name=$3 text=$4 label=$5 log="$2.log" before
  serve "$folder"
  before=$(ls -lR "$apps"; cat "$records")
  "$old/velmora-engine-updater" "$version" "http://127.0.0.1:$port/$name" > "$log" 2>&1 &
  local updater_pid=$!
  wait_for 120 grep -qF "$text" "$log" || fail "no error for the $label ($(cat "$log"))"
  kill "$updater_pid"
  [[ "$before" == "$(ls -lR "$apps"; cat "$records")" ]] || fail "the $label changed the installation"
  echo "$label refused"
}

# A tampered archive: nothing changes, the window reports the error.
stop_programs
install_old
mkdir -p "$work/tampered"
cp "$work/serve/$archive_name.sig" "$work/tampered/"
{ cat "$work/serve/$archive_name"; printf 'x'; } > "$work/tampered/$archive_name"
refused 14.2.0.3512 "$work/tampered" "$archive_name" \
  "Updating to Velmora Engine 14.2.0 - Error! The downloaded update could not be verified" "tampered archive"

# A signed archive of this version offered as a newer one.
mkdir -p "$work/renamed"
newer_name=velmora-engine-14.3.0-linux-x86_64.tar.gz
cp "$work/serve/$archive_name" "$work/renamed/$newer_name"
cp "$work/serve/$archive_name.sig" "$work/renamed/$newer_name.sig"
refused 14.3.0 "$work/renamed" "$newer_name" \
  'Error! The downloaded update is version "14.2.0.3512", not the version "14.3.0"' "archive of another version"

# A user's folder at the new version's folder: the update names it and
# leaves it as it was.
mkdir -p "$new/maps"
printf 'my notes' > "$new/notes.txt"
printf 'my tiles' > "$new/maps/city.mbtiles"
refused 14.2.0.3512 "$work/serve" "$archive_name" \
  "Updating to Velmora Engine 14.2.0 - Error! $new already exists and holds files that no installation brought: move it away and update again" \
  "user's folder at the new version's folder"
rm -rf "$new"

# The release archive unpacked into a folder of programs beside a user's
# files, a folder and a link to a folder elsewhere: its uninstall removes the
# archive's files, leaves the user's as they were and says why the folder stays.
bin="$work/home/bin"
mkdir -p "$bin/notes" "$work/elsewhere"
printf '#!/bin/sh\necho mine\n' > "$bin/my-script" && chmod 755 "$bin/my-script"
printf 'notes' > "$bin/my-notes.txt"
printf 'more notes' > "$bin/notes/2026.txt"
printf 'a map' > "$work/elsewhere/map.tif"
ln -s "$work/elsewhere" "$bin/data"
users_files() {
  find "$bin" "$work/elsewhere" -printf '%p %y %m %l\n' | sort
  find "$bin" "$work/elsewhere" -type f -exec sha256sum {} + | sort
}
before=$(users_files)
tar -xzf "$work/serve/$archive_name" -C "$bin"
"$bin/uninstall" /VERYSILENT > "$work/uninstall.log" 2>&1 || fail "uninstall ended with $? ($(cat "$work/uninstall.log"))"
[[ "$before" == "$(users_files)" ]] || fail "uninstall changed the user's files: $(diff <(echo "$before") <(users_files))"
grep -qF "$bin stays: it holds data, my-notes.txt, my-script and 1 more" "$work/uninstall.log" \
  || fail "uninstall did not say why $bin stays ($(cat "$work/uninstall.log"))"
echo "uninstall beside a user's files left them"
