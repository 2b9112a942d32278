#!/usr/bin/env bash
# The watermark of the settings window through the walkthrough tool.
# choose: on a fresh profile, Image with the file dialog cancelled keeps None;
#   Image with a file that reads turns the image watermark on at once, its
#   path shown; CHANGE cancelled keeps it; saving stores both.
# gone: a configured image deleted before the start is switched off, and the
#   user is told once, naming the file and why.
# Usage: watermark_checks.sh WALKTHROUGH choose|gone
WALKTHROUGH=$(realpath "$1")
source "$(dirname "$0")/common.sh"

conf="$work/config/Velmora AG/Velmora Engine.conf"
case "$2" in
choose)
  gdal_create -of GTiff -outsize 64 32 -bands 3 -burn 200 mark.tif >/dev/null
  walk watermark mark.tif || fail "status $?"
  expect_line "watermark: opened: None"
  expect_line "watermark: image, dialog cancelled: None"
  expect_line "watermark: image, file chosen: Image $work/mark.tif"
  expect_line "watermark: change, dialog cancelled: Image $work/mark.tif"
  grep -qx 'use=1' "$conf" || { cat "$conf" >&2; fail "the image watermark is not saved"; }
  grep -qxF "path=$work/mark.tif" "$conf" || { cat "$conf" >&2; fail "the image's path is not saved"; }
  ! grep -q '^message: ' out.txt || fail "a message was shown"
  ;;
gone)
  setting watermark/use 1
  setting watermark/path "$work/gone.png"
  walk watermark || fail "status $?"
  expect_line "watermark: opened: None"
  expect_line "message: Watermark switched off: The watermark image $work/gone.png cannot be used, so tiles are rendered without a watermark.<br/>$work/gone.png: Cannot set this file for watermark."
  [[ $(grep -c '^message: ' out.txt) == 1 ]] || { cat out.txt >&2; fail "not told exactly once"; }
  # The store keeps the configured watermark for the next start.
  grep -qx 'use=1' "$conf" || { cat "$conf" >&2; fail "the configured watermark left the store"; }
  ;;
*) fail "unknown case $2" ;;
esac
echo "ok: watermark $2"
