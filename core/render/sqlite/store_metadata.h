#pragma once
// The metadata record that a run writes into its SQLite tile store.

#include "render/describe/tileset_facts.h"
#include "render/sqlite/tileset_metadata.h"

class TilingJob;

// The record of the prepared job's tile set for a store of the writer's
// kind (sqlite, mbtiles or geopackage): the facts of the tile set, the
// profile name, for custom grids the coordinate system, native extent and
// tile-matrix JSON, and for a GeoPackage the grid's bounds and tile matrices.
TilesetMetadata storeMetadataOf(const TilingJob& job, const TilesetFacts& facts, int storeKind);

// "mercator" for the Mercator profile, "geodetic" for the custom profile
// with the geodetic preset, "custom" for every other grid.
std::string storeProfileName(const TilingJob& job);
