#!/bin/bash
# The console uploader and the updater reach the graphical side only through
# the public headers of the base they share with it: the identity, the
# settings store, the address check, the cloud network core and the
# usage-event library. Every quoted include under upload/ and updater/ that
# names a room of gui/ must name one of those headers; each other one is
# printed with their file and line. Their CMake files name no file or folder
# of gui/ and no folder of the build tree.
# Usage: base_includes_check.sh SOURCE_ROOT
set -u
root="$1"
base='^(app/identity/[a-z_]+\.h|app/settings/(settings_store|settings_keys|service_defaults|service_address)\.h|cloud/network/[a-z0-9_]+\.h|support/analytics/events/[a-z_]+\.h)$'
rooms='^(app|cloud|preview|sources|support|tasks)/'
status=0
while IFS=: read -r file line text; do
    header=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/' <<<"$text")
    if [[ "$header" =~ $rooms && ! "$header" =~ $base ]]; then
        echo "${file#"$root"/}:$line: includes $header, which is not a public header of the shared base"
        status=1
    fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$root/upload" "$root/updater" --include='*.cpp' --include='*.h')
while IFS=: read -r file line text; do
    echo "${file#"$root"/}:$line: names a part of gui/ or of the build tree: $text"
    status=1
done < <(grep -rnE 'gui/|PROJECT_BINARY_DIR|CMAKE_BINARY_DIR' "$root/upload" "$root/updater" --include='CMakeLists.txt' |
    grep -vE ':[0-9]+:[[:space:]]*#')
exit $status
