#pragma once
// The GeoPackage tables a merge keeps current beside the metadata table:
// the tile matrices (GeoPackage readers see only zooms that have one) and
// the contents row's extent.

#include "job/base/error_info.h"
#include "render/sqlite/tileset_metadata.h"

class TileStore;

// Adds the detail's tile matrices of zooms the base has none for, and
// widens the extent of the base's contents row by the detail's. 0, or -1
// with the error filled.
int mergeGeoPackageGrid(TileStore& base, TileStore& detail, ErrorInfo* error);

// Reads the base's tile matrix set bounds and tile matrices into the
// record, so that writing the record (which rewrites them for a record with
// a crs) keeps them. 0, or -1 with the error filled.
int readGeoPackageGrid(TileStore& base, TilesetMetadata& record, ErrorInfo* error);
