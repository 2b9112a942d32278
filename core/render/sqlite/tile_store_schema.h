#pragma once
// The SQL layout of the tile stores: the tables shared by every flavour, the
// MBTiles and GeoPackage additions, and the indexes and views made when a
// store is finished. Readers of these files (the merge, the graphical
// program's previews, other programs) rely on every name here.

#include "render/sqlite/sqlite_handle.h"

namespace tile_store_sql {

// Rollback journal and synchronous writes, so that a killed process leaves
// the file as of its last commit; 4096-byte pages, temporary data in memory.
inline constexpr char kConnectionSettings[] =
    "PRAGMA page_size = 4096;PRAGMA max_page_count = 1073741823;PRAGMA synchronous = FULL;"
    "PRAGMA journal_mode = DELETE;PRAGMA temp_store = MEMORY;";

inline constexpr char kCommonTables[] =
    "CREATE TABLE images (tile_id TEXT, tile_data BLOB);"
    "CREATE TABLE map (zoom_level INTEGER,tile_column INTEGER,tile_row INTEGER,tile_id TEXT);"
    "CREATE TABLE metadata (name TEXT, value TEXT);"
    "CREATE UNIQUE INDEX IF NOT EXISTS metadata_name ON metadata (name);";

inline constexpr char kTransparencyTable[] = "CREATE TABLE images_transparency(tile_id TEXT, transparency BOOL);";

inline constexpr char kMbtilesIdentity[] = "PRAGMA application_id = 1297105496; PRAGMA user_version = 13000; ";
inline constexpr char kGeoPackageIdentity[] = "PRAGMA application_id = 1196444487; PRAGMA user_version = 10200; ";

extern const char kGeoPackageCoreTables[];
extern const char kVectorExtensionTable[];
extern const char kVectorLayersTable[];
extern const char kVectorFieldsTable[];

inline constexpr char kBasicIndexes[] =
    "CREATE UNIQUE INDEX IF NOT EXISTS map_index ON map (zoom_level,tile_column,tile_row);"
    "CREATE UNIQUE INDEX IF NOT EXISTS images_index ON images (tile_id);"
    "CREATE UNIQUE INDEX IF NOT EXISTS images_transparency_index ON images_transparency (tile_id);";

inline constexpr char kMbtilesView[] =
    "CREATE VIEW IF NOT EXISTS tiles AS   SELECT map.zoom_level as zoom_level,    map.tile_column as tile_column,"
    "    map.tile_row as tile_row,    images.tile_data as tile_data   FROM map JOIN images ON map.tile_id = "
    "images.tile_id;";

inline constexpr char kGeoPackageView[] =
    "CREATE VIEW IF NOT EXISTS package_tiles AS   SELECT map.rowid as id,    map.zoom_level as zoom_level,"
    "    map.tile_column as tile_column,    map.tile_row as tile_row,    images.tile_data as tile_data   FROM map "
    "JOIN images ON map.tile_id = images.tile_id;";

inline constexpr char kGeoPackageTilesTable[] = "package_tiles";

inline constexpr char kMbmapDrop[] = "DROP TABLE IF EXISTS mbmap";
inline constexpr char kMbmapSnapshot[] =
    "CREATE TABLE mbmap AS  SELECT map.zoom_level as zoom_level,    map.tile_column as tile_column,"
    "    ((1 << map.zoom_level) - map.tile_row - 1) as tile_row,    map.tile_id as tile_id   FROM map;";
inline constexpr char kMbmapView[] =
    "CREATE VIEW IF NOT EXISTS tiles AS   SELECT mbmap.zoom_level as zoom_level,    mbmap.tile_column as "
    "tile_column,    mbmap.tile_row as tile_row,    images.tile_data as tile_data   FROM mbmap JOIN images ON "
    "mbmap.tile_id = images.tile_id;";
inline constexpr char kMbmapIndex[] =
    "CREATE UNIQUE INDEX IF NOT EXISTS mbmap_index ON mbmap (zoom_level,tile_column,tile_row);";

// What a resumed store drops at open; the finishing close makes them again.
inline constexpr char kResumeDropViews[] = "DROP VIEW IF EXISTS tiles; ";
inline constexpr char kResumeDropGeoPackageView[] = "DROP VIEW IF EXISTS package_tiles;";

// Repairs a store left by a run that stopped before its finishing close, so
// that the unique indexes can be made and a resumed run finds its tiles
// through them: keeps one row per tile_id and per address, drops map rows
// without an image, images without a map row and transparency rows without
// an image, then makes the indexes.
extern const char kResumeRepair[];
// The same for the transparency rows, when the store has that table.
extern const char kResumeTransparencyRepair[];

inline constexpr char kContentsRow[] =
    "REPLACE INTO gpkg_contents (table_name, data_type, identifier, description,     min_x, min_y, max_x, max_y, "
    "srs_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?);";

// The five rows every GeoPackage gets. SQLite's result code.
int insertDefaultSpatialReferenceSystems(SqliteDatabase& database);
// The three rows of the vector-tiles extension. SQLite's result code.
int insertVectorExtensionRows(SqliteDatabase& database);

}  // namespace tile_store_sql
