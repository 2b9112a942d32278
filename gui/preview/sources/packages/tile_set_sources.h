#pragma once
// The previews of existing tile sets: an MBTiles file and a GeoPackage.

#include "preview/sources/packages/geopackage_source.h"
#include "preview/sources/packages/mbtiles_source.h"
