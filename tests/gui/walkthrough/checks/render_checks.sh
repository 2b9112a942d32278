#!/usr/bin/env bash
# Tasks through the walkthrough tool: a task file rendered along the pages
# with its report, the estimates and the render of a task at zooms 0-3 (its
# 2048 pixels of a degree read decimated far more than 16 times), a long render cancelled, the queue's limit on the fourth
# task file, a task saved as a copy, a saved task opened again, rendered and
# its result viewed, and a task file with a missing input.
# Usage: render_checks.sh WALKTHROUGH CASE
WALKTHROUGH=$(realpath "$1")
source "$(dirname "$0")/common.sh"

gdal_create -q -outsize 2048 2048 -bands 3 -burn 90 -a_srs EPSG:4326 -a_ullr 14 50 15 49 in.tif

# task FILE ZOOMS OUTPUT: a JPEG task of in.tif.
task() {
  printf -- '-f jpeg\n-zoom %s\n-o "%s/%s"\n"%s/in.tif"\n' "$2" "$work" "$3" "$work" > "$1"
}

case "$2" in
render)
  task t.vlp "5 10" out.mbtiles
  walk render t.vlp || fail "status $?"
  for status in Queued Processing Finished; do expect_line "status: out.mbtiles: $status"; done
  expect_line "report: out.mbtiles: - output tile format (compression): JPEG"
  expect_line "report: out.mbtiles: - global zoom levels: 5 - 10"
  expect_line "report: out.mbtiles: - output file name: out.mbtiles"
  zooms=$(sqlite3 out.mbtiles "select group_concat(z) from (select distinct zoom_level z from tiles order by z)")
  [[ $zooms == "5,6,7,8,9,10" ]] || fail "zoom levels $zooms"
  ;;
estimates)
  # One tile a zoom: a degree at 14-15 E, 49-50 N lies in one tile of each
  # of zooms 0-3; zoom 3 has 2^3 * 256 pixels round the equator.
  task t.vlp "0 3" out.mbtiles
  walk estimates t.vlp || fail "status $?"
  grep -q "^estimates: tiles=4 .* resolution=19567\.879241 " out.txt || { cat out.txt >&2; fail "other estimates"; }
  ;;
low-zooms)
  task t.vlp "0 3" out.mbtiles
  walk render t.vlp || fail "status $?"
  expect_line "status: out.mbtiles: Finished"
  zooms=$(sqlite3 out.mbtiles "select group_concat(z) from (select distinct zoom_level z from tiles order by z)")
  [[ $zooms == "0,1,2,3" ]] || fail "zoom levels $zooms"
  ;;
cancel)
  task long.vlp "5 16" long.mbtiles
  walk render --cancel long.vlp || fail "status $?"
  expect_line "status: long.mbtiles: Cancelled"
  ;;
limit)
  task first.vlp "5 16" first.mbtiles
  for i in 2 3 4; do task "t$i.vlp" "5 6" "t$i.mbtiles"; done
  walk render --cancel first.vlp t2.vlp t3.vlp t4.vlp || fail "status $?"
  expect_line "status: t3.mbtiles: Queued"
  expect_text "message: Queued tasks limit reached"
  ! grep -q "^status: t4.mbtiles" out.txt || fail "the fourth task was queued"
  ;;
save)
  task t.vlp "5 10" out.mbtiles
  walk save t.vlp copy.vlp || fail "status $?"
  grep -qxF -- "-zoom 5 10" copy.vlp || { cat copy.vlp >&2; fail "no zoom levels in the copy"; }
  grep -qxF -- "\"$work/in.tif\"" copy.vlp || { cat copy.vlp >&2; fail "no input in the copy"; }
  ;;
reopen)
  # A task the program saved (task files never name the output) opens
  # again, renders into the default GeoPackage, and its result is viewed
  # from the task list.
  gdal_create -q -outsize 512 512 -bands 3 -burn 200 -burn 40 -burn 160 -a_srs EPSG:4326 -a_ullr 14 50 15 49 pink.tif
  printf -- '-zoom 5 8\n-o "%s/first.mbtiles"\n"%s/pink.tif"\n' "$work" "$work" > t.vlp
  walk save t.vlp saved.vlp || fail "status $?"
  ! grep -q -- "^-o" saved.vlp || { cat saved.vlp >&2; fail "the saved task names an output"; }
  walk render --output again.gpkg --view "#c828a0" saved.vlp || fail "status $?"
  ! grep -qF "Output not specified" out.txt || fail "the saved task was refused"
  expect_line "status: again.gpkg: Finished"
  # The page of a file opens from the list and its map draws the tiles.
  expect_line "view: again.gpkg: CompletePagePackage: tiles shown"
  tiles=$(sqlite3 again.gpkg "select count(*) from gpkg_contents where data_type = 'tiles'")
  [[ $tiles == 1 ]] || fail "again.gpkg holds no tile set"
  ;;
missing)
  # One input of the task is gone: the rest loads, with the warning.
  printf -- '-zoom 5 7\n"%s/in.tif"\n"%s/gone.tif"\n' "$work" "$work" > m.vlp
  walk render --output m.gpkg m.vlp || fail "status $?"
  expect_text "message: Some files were not loaded: This task contains input file(s) with invalid paths"
  expect_text "details: $work/gone.tif"
  expect_line "status: m.gpkg: Finished"
  grep -q "^report: m.gpkg: .*$work/in.tif" out.txt || { cat out.txt >&2; fail "in.tif was not rendered"; }
  ;;
*) fail "unknown case $2" ;;
esac
echo "ok: render $2"
