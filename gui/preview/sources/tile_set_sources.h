#pragma once
// The previews of existing tile sets: an MBTiles file and a GeoPackage.

#include "preview/sources/geopackage_source.h"
#include "preview/sources/mbtiles_source.h"
