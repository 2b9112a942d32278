# The report and feedback commands against the loopback support endpoint,
# which checks the signature with the program's default key.
# report_checks.sh WALKTHROUGH ENDPOINT KEY_ID SIGNING_KEY CHECK
# CHECK: sent (the ticket goes out signed: "Report sent"), saved (a refused
# ticket is saved as a file with the server's error), feedback (anonymous
# feedback goes out signed), inputs-sent and inputs-saved (sent and saved
# for a raster task of a GeoTIFF and an Int16 DEM, and for a vector task of
# a Shapefile: the inputs' descriptions, the DEM's statistics among them,
# are made while the window's thread reads none of the files, as the guard
# over every walk sees), many-saved (saved for a task of six copies of the
# DEM and the GeoTIFF, made one after another: each copy's section has the
# DEM's statistics).
WALKTHROUGH=$1
ENDPOINT=$2
KEY_ID=$3
SIGNING_KEY=$4
CHECK=$5
source "$(dirname "$0")/common.sh"

# serve [OPTION]...: starts the endpoint and points the program's cloud site at it.
serve() {
  "$ENDPOINT" "$KEY_ID" "$SIGNING_KEY" "$@" > "$work/endpoint.txt" &
  await_file "$work/endpoint.txt"
  local origin
  origin=$(head -n 1 "$work/endpoint.txt")
  [[ "$origin" == http://127.0.0.1:* ]] || fail "the endpoint did not start"
  setting services/cloudSite "$origin"
}

# expect_request LINE: the endpoint printed that request line.
expect_request() {
  grep -qxF -- "$1" "$work/endpoint.txt" || { cat "$work/endpoint.txt" "$work/err.txt" >&2; fail "no request \"$1\""; }
}

# The inputs of the two tasks: raster_inputs (the DEM, then a GeoTIFF) and
# vector_inputs (a Shapefile). The DEM (Int16, DEFLATE, in strips of six
# rows) holds (37 x + 101 y) mod 2000 - 500 at column x, row y; its
# statistics line, worked out here from that formula, is left in
# dem_statistics.
make_inputs() {
  gdal_create -q -outsize 64 64 -bands 3 -burn 200 -a_srs EPSG:4326 -a_ullr 14 51 15 50 world.tif
  local dem='function v(x, y) { return (37 * x + 101 * y) % 2000 - 500 }'
  awk -v w=640 -v h=480 "$dem"' BEGIN {
      printf "ncols %d\nnrows %d\nxllcorner 14\nyllcorner 49\ncellsize 0.001\n", w, h
      for (y = 0; y < h; y++) { for (x = 0; x < w; x++) printf "%d%s", v(x, y), (x < w - 1 ? " " : "\n") } }' > dem.asc
  gdal_translate -q -ot Int16 -a_srs EPSG:4326 -co COMPRESS=DEFLATE dem.asc dem.tif
  rm -f dem.asc dem.prj
  dem_statistics=$(awk -v w=640 -v h=480 "$dem"' BEGIN {
      for (y = 0; y < h; y++) for (x = 0; x < w; x++) {
        value = v(x, y); n++; sum += value; squares += value * value
        if (n == 1 || value < low) low = value; if (n == 1 || value > high) high = value }
      mean = sum / n
      printf "Minimum=%.2f, Maximum=%.2f, Mean=%.2f, StdDev=%.2f", low, high, mean, sqrt(squares / n - mean * mean) }')
  cat > roads.geojson <<'JSON'
{"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"name": "main"},
  "geometry": {"type": "LineString", "coordinates": [[14, 50], [15, 50.5]]}}]}
JSON
  ogr2ogr -f "ESRI Shapefile" roads.shp roads.geojson
  # The newest input is the first row, which the window describes (without
  # statistics) when it opens: the DEM comes first, below the GeoTIFF.
  raster_inputs=("$work/dem.tif" "$work/world.tif")
  vector_inputs=("$work/roads.shp")
}

# section REPORT NAME: the saved report's section of the input file NAME.
section() {
  awk -v name="$2" '/^[0-9]+\. file: / { inside = ($0 ~ ("^[0-9]+\\. file: " name "$")) } inside' "$1"
}

# expect_section REPORT NAME LINE: that section of the saved report has LINE.
expect_section() {
  section "$1" "$2" | grep -qxF -- "$3" || { cat "$1" >&2; fail "the section of $2 has no line \"$3\""; }
}

case "$CHECK" in
  sent)
    serve
    walk report --title "Crash at start" --message "It crashed." --email me@example.org || fail "report failed"
    expect_text "Report sent"
    expect_request "ticket signature=ok token=bad"
    ;;
  saved)
    serve --fail-ticket "Mailbox <full>"
    walk report --title "Crash" --message "It crashed." --email me@example.org --save "$work/report.log" \
      || fail "report failed"
    # The server's text arrives escaped inside the italics, markup kept as held.
    expect_text "There was an error while submitting a report: <i>Mailbox &lt;full&gt;</i>.<br><br>"
    expect_line "message: File saved: Thank you for your report!"
    head -n 1 "$work/report.log" | grep -qxF "Title: Crash" || fail "the saved report starts otherwise"
    tail -n 3 "$work/report.log" | grep -qxF "Report couldn't be submitted, because of the error: Mailbox <full>" \
      || fail "the saved report lacks the error"
    ! grep -q $'\r' "$work/report.log" || fail "the saved report has CR line ends"
    ;;
  inputs-sent)
    make_inputs
    serve
    for task in raster vector; do
      declare -n task_inputs="${task}_inputs"
      walk report --title "Crash" --message "It crashed." --email me@example.org "${task_inputs[@]}" \
        || fail "the $task task's report failed"
      expect_text "Report sent"
    done
    [[ $(grep -cxF "ticket signature=ok token=bad" "$work/endpoint.txt") == 2 ]] || fail "not two tickets"
    ;;
  inputs-saved)
    make_inputs
    serve --fail-ticket "Mailbox full"
    for task in raster vector; do
      declare -n task_inputs="${task}_inputs"
      walk report --title "Crash" --message "It crashed." --email me@example.org --save "$work/$task.log" \
        "${task_inputs[@]}" || fail "the $task task's report failed"
      expect_line "message: File saved: Thank you for your report!"
    done
    grep -qxF "Total input maps: 2" raster.log || fail "the raster report counts other inputs"
    expect_section raster.log world.tif "Driver: GTiff/GeoTIFF"
    expect_section raster.log dem.tif "Band 1 Block=640x6 Type=Int16 ColorInterpret=Gray"
    expect_section raster.log dem.tif "$dem_statistics"
    grep -qxF "Total input maps: 1" vector.log || fail "the vector report counts other inputs"
    expect_section vector.log roads.shp "Driver: ESRI Shapefile/ESRI Shapefile"
    expect_section vector.log roads.shp "Layer 1: roads"
    ;;
  many-saved)
    make_inputs
    serve --fail-ticket "Mailbox full"
    copies=()
    for i in 1 2 3 4 5 6; do cp dem.tif "dem$i.tif"; copies+=("$work/dem$i.tif"); done
    walk report --title "Crash" --message "It crashed." --email me@example.org --save "$work/many.log" \
      "${copies[@]}" "$work/world.tif" || fail "the report failed"
    expect_line "message: File saved: Thank you for your report!"
    grep -qxF "Total input maps: 7" many.log || fail "the report counts other inputs"
    for i in 1 2 3 4 5 6; do expect_section many.log "dem$i.tif" "$dem_statistics"; done
    expect_section many.log world.tif "Driver: GTiff/GeoTIFF"
    ;;
  feedback)
    serve
    walk feedback --message "Nice tool" --name Ann --email ann@example.org || fail "feedback failed"
    expect_text "Thank you for your feedback."
    expect_request "feedback signature=ok token=bad"
    ;;
  *) fail "unknown check $CHECK" ;;
esac
echo "report check $CHECK passed"
