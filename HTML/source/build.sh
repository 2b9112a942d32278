#!/usr/bin/env bash
# Builds the map page's bundle (../mapcomponent.js, ../mapcomponent.css) and
# its licence file from this folder's script, with the pinned packages of
# package.json installed in a scratch folder outside the repository.
#   HTML/source/build.sh [SCRATCH_FOLDER]   (default /tmp/velmora-map-page)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
scratch=${1:-/tmp/velmora-map-page}
mkdir -p "$scratch"
cp "$here/package.json" "$here/package-lock.json" "$here/mapcomponent.mjs" "$scratch/"
cd "$scratch"
npm ci --no-audit --no-fund
./node_modules/.bin/esbuild mapcomponent.mjs --bundle --format=iife --target=chrome102 \
  --minify --legal-comments=none --metafile="$scratch/meta.json" \
  --banner:js="/* Velmora map page. Bundles OpenLayers and ol-mapbox-style; licences in mapcomponent.LICENSES.txt. */" \
  --outfile="$here/../mapcomponent.js"
cp node_modules/ol/ol.css "$here/../mapcomponent.css"
node "$here/licenses.mjs" "$scratch" > "$here/../mapcomponent.LICENSES.txt"
