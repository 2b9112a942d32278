#pragma once
// The one tile store of a run into an SQLite kind (sqlite, mbtiles, cloud,
// mobile, geopackage): opened by the render loop before the workers start,
// handed to every worker's StoreWriter, closed after the last writer is
// gone.

#include <memory>

#include "job/base/error_info.h"
#include "render/sqlite/tile_store.h"

class TilingJob;

// The tile-store flavour of a store kind: MBTiles for mbtiles, cloud and
// mobile, GeoPackage for geopackage, the plain layout for sqlite; 0 for the
// folder kind. Vector jobs add the vector bit.
int tileStoreKindOf(const TilingJob& job);

// Opens the job's output path with write and create, plus reuse when the
// job resumes; the output is claimed first (run_output.h). Null with the
// error filled: (2, 3) without an output path, else the store's own errors.
std::unique_ptr<TileStore> openMainStore(TilingJob& job, ErrorInfo* error);

// Closes the main store. With flush: first the MBTiles-compatible view of a
// GeoPackage when the job asks for MBTiles compatibility, then the finishing
// close (indexes, views, contents row). Without flush the rows written so
// far are kept, unindexed, for a later resume. A null store gives 0.
// 0, or -1 with the error filled (the store is closed all the same).
int closeMainStore(std::unique_ptr<TileStore> store, bool flush, const TilingJob& job, ErrorInfo* error);
