#!/usr/bin/env bash
# scripts/run-gui on a virtual screen saves its picture once the preview map
# shows the sample, also when the map is drawn well after the window: here
# the sample is an ocean-coloured world read through the tests' slow GDAL
# driver, whose tiles take seconds each. With a wait too short for the map it
# says so and fails.
#   run_gui_check.sh SOURCE_DIR GUI_PROGRAM SLOW_DRIVER_DIR
set -euo pipefail
source_dir=$1 program=$2 slow_driver_dir=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
export XDG_CACHE_HOME="$work/home/cache" XDG_RUNTIME_DIR="$work/home/runtime" TMPDIR="$work/tmp"
export RUNNING_AUTOTEST=yes GDAL_DRIVER_PATH="$slow_driver_dir"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 0700 "$XDG_RUNTIME_DIR"

# The world in the sample's shape, every pixel of the sample's ocean colour
# (170 211 232), each 1024-pixel row a read of 10 ms.
ocean=(170 211 232)
sample="$work/sample"
mkdir -p "$sample"
echo "1024 512 10 0" >"$sample/slow.slowread"
{
  echo '<VRTDataset rasterXSize="1024" rasterYSize="512">'
  echo '  <SRS>EPSG:4326</SRS>'
  echo '  <GeoTransform>-180, 0.3515625, 0, 90, 0, -0.3515625</GeoTransform>'
  names=(Red Green Blue)
  for band in 1 2 3; do
    echo "  <VRTRasterBand dataType=\"Byte\" band=\"$band\"><ColorInterp>${names[band - 1]}</ColorInterp>"
    echo "    <ComplexSource><SourceFilename relativeToVRT=\"1\">slow.slowread</SourceFilename>"
    echo "      <SourceBand>$band</SourceBand><LUT>0:0,90:${ocean[band - 1]},255:${ocean[band - 1]}</LUT></ComplexSource>"
    echo '  </VRTRasterBand>'
  done
  echo '</VRTDataset>'
} >"$sample/world.tif"

# Pixels of the ocean colour in a PNG picture.
ocean_pixels() {
  pngtopnm "$1" | ppmhist -noheader |
    awk -v colour="${ocean[*]}" '($1 " " $2 " " $3) == colour { sum += $5 } END { print sum + 0 }'
}

unset DISPLAY WAYLAND_DISPLAY
# The map is some 420 by 210 pixels: most of it must be in the picture.
if ! bash "$source_dir/scripts/run-gui" "$program" "$sample" >"$work/run.log" 2>&1; then
  cat "$work/run.log" >&2
  fail "run-gui failed"
fi
[[ -f "$sample/gui.png" ]] || fail "run-gui saved no picture"
shown=$(ocean_pixels "$sample/gui.png")
((shown >= 60000)) || fail "the picture shows $shown pixels of the map's colour, not the drawn map"
echo "run-gui: the picture shows the map ($shown pixels of its colour)"

# A wait that ends before the map is drawn.
rm -f "$sample/gui.png"
if VELMORA_GUI_MAP_WAIT=1 bash "$source_dir/scripts/run-gui" "$program" "$sample" >"$work/short.log" 2>&1; then
  fail "run-gui succeeded although the map could not be drawn in 1 s"
fi
grep -q 'run-gui: the preview map did not show the sample within 1 s' "$work/short.log" ||
  fail "run-gui did not say that the map was not shown: $(cat "$work/short.log")"
[[ -f "$sample/gui.png" ]] || fail "run-gui saved no picture of the screen as it was"
echo "run-gui: a wait too short for the map fails with a message"
