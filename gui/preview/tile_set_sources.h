#pragma once
// The previews of existing tile sets: an MBTiles file and a GeoPackage.

#include "preview/geopackage_source.h"
#include "preview/mbtiles_source.h"
