#!/usr/bin/env bash
# The sample map of scripts/make-sample-data shows sea where there is sea and
# land where there is land, with the atlas fetched by npm and, when npm cannot
# fetch it, as the ocean and graticule only. The sea points lie where shapes
# that cross the antimeridian (Russia, Wrangel Island) would reach round the
# world if drawn flat; the land points include those shapes' own land on
# both sides of the antimeridian and Antarctica up to the pole.
#   sample_data_check.sh SOURCE_DIR ATLAS_CACHE
set -euo pipefail
source_dir=$1 atlas_cache=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

sea="170 211 232"
land="240 232 200"

# name, longitude, latitude: none on the graticule's lines.
sea_points=(
  "Norwegian Sea|3|65.5"
  "Norwegian Sea north of the Arctic Circle|3|71.25"
  "Labrador Sea|-52|57"
  "Hudson Bay|-86|61"
  "Davis Strait|-57|66"
  "Chukchi Sea|-170|68"
  "Beaufort Sea|-140|71.25"
  "Southern Ocean off Queen Maud Land|10|-65"
  "Ross Sea|-178|-74"
)
land_points=(
  "Kansas|-100|39"
  "Mato Grosso|-50|-12"
  "central Australia|133|-25"
  "Siberia|100|62"
  "Greenland|-40|73"
  "Alaska|-148|65"
  "Chukotka west of the antimeridian|175|67"
  "Chukotka east of the antimeridian|-176|66.5"
  "Wrangel Island west of the antimeridian|179.5|71.25"
  "Wrangel Island east of the antimeridian|-179.5|71.25"
  "East Antarctica|50|-80"
  "Antarctica by the antimeridian|179.5|-86"
  "Antarctica near the South Pole|10|-88"
)
# name, west, south, east, north: open sea across the latitudes of those
# shapes' edges at the antimeridian, where a flat drawing leaves strips of
# land and lines of borders.
sea_areas=(
  "Norwegian Sea|1|64|6|72"
  "Beaufort Sea|-149|72|-141|74"
)

# Checks that each named point of the map shows the expected colour. The
# points are read in one run: gdallocationinfo prints one line per band.
expect() {
  local map=$1 colour=$2 kind=$3 point name lon lat shown
  shift 3
  local -a values
  mapfile -t values < <(for point in "$@"; do
    IFS='|' read -r name lon lat <<<"$point"
    echo "$lon $lat"
  done | gdallocationinfo -valonly -wgs84 "$map")
  local i=0
  for point in "$@"; do
    IFS='|' read -r name lon lat <<<"$point"
    shown="${values[i]:-} ${values[i + 1]:-} ${values[i + 2]:-}"
    i=$((i + 3))
    [[ "$shown" == "$colour" ]] || fail "$map: $name ($lat, $lon) is $shown, not $kind ($colour)"
  done
}

# Checks that each named area of the map shows the one expected colour.
expect_areas() {
  local map=$1 colour=$2 kind=$3 area name west south east north shown
  shift 3
  for area in "$@"; do
    IFS='|' read -r name west south east north <<<"$area"
    shown=$(gdal_translate -q -of PNM -projwin "$west" "$north" "$east" "$south" "$map" "$work/area.ppm" &&
      ppmhist -noheader "$work/area.ppm" | awk '{ printf "%s%s %s %s: %s", sep, $1, $2, $3, $5; sep = ", " }') ||
      shown="unreadable"
    [[ "$shown" == "$colour: "* && "$shown" != *,* ]] ||
      fail "$map: $name ($south..$north, $west..$east) is not all $kind ($colour) but $shown"
  done
}

# With the atlas.
bash "$source_dir/scripts/make-sample-data" "$work/atlas/world.tif" 4096 2048 "$atlas_cache" \
  >/dev/null 2>"$work/atlas.err" || fail "make-sample-data failed: $(cat "$work/atlas.err")"
if grep -q 'graticule only' "$work/atlas.err"; then
  fail "world-atlas was not fetched with npm into $atlas_cache: $(cat "$work/atlas.err")"
else
  expect "$work/atlas/world.tif" "$sea" sea "${sea_points[@]}"
  expect "$work/atlas/world.tif" "$land" land "${land_points[@]}"
  expect_areas "$work/atlas/world.tif" "$sea" sea "${sea_areas[@]}"
fi

# Without it: an npm that cannot fetch anything, and an empty cache.
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "npm: no network" >&2\nexit 1\n' >"$work/bin/npm"
chmod +x "$work/bin/npm"
PATH="$work/bin:$PATH" bash "$source_dir/scripts/make-sample-data" "$work/plain/world.tif" 4096 2048 \
  "$work/plain-cache" >/dev/null 2>"$work/plain.err" || fail "make-sample-data without npm failed: $(cat "$work/plain.err")"
grep -q 'world-atlas not available, drawing the graticule only' "$work/plain.err" ||
  fail "make-sample-data without npm did not say it draws the graticule only"
expect "$work/plain/world.tif" "$sea" sea "${sea_points[@]}" "${land_points[@]}"
expect_areas "$work/plain/world.tif" "$sea" sea "${sea_areas[@]}"

((failures == 0)) || exit 1
echo "sample map: sea and land where they belong, with and without the atlas"
