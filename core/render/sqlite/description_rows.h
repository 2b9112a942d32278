#pragma once
// The rows of a tile store's metadata table, read within the bound of a
// tile-set description: whoever reads a store's description reads it here.

#include <functional>
#include <string>

#include "job/base/error_info.h"
#include "render/sqlite/sqlite_handle.h"
#include "render/sqlite/tileset_metadata.h"

// Runs a prepared "SELECT name, value ..." statement of the store at path
// on connection: step runs it once (a store's own handles try again while
// another program holds the lock), and every row goes to apply, which gives
// 0, or -1 with the error filled to stop. No value, and not all of them
// together, may be larger than kDescriptionByteLimit: SQLite refuses to load
// a larger value, so a crafted row costs no memory. 0, or -1 with apply's
// error or with (15, 46) naming the store.
int readDescriptionRows(SqliteStatement& rows, sqlite3* connection, const std::string& path,
                        const std::function<int(SqliteStatement&)>& step,
                        const std::function<int(const std::string& name, const OptionalText& value)>& apply,
                        ErrorInfo* error);

// Opens the store at path read-only and runs sql (a "SELECT name, value
// ..." of its metadata table) through readDescriptionRows, for a reader that
// holds no connection of its own. A store without a metadata table reads no
// rows. 0, or -1 with (15, 0) naming the store when it does not open, or
// with the errors of readDescriptionRows.
int readStoreDescriptionRows(const std::string& path, const char* sql,
                             const std::function<int(const std::string& name, const OptionalText& value)>& apply,
                             ErrorInfo* error);

// Whether the database, opened from `name`, is a tile set, whose metadata
// table its readers take for its description: a GeoPackage (a database with
// contents) whose contents list tiles or vector tiles, or an MBTiles file (a
// tiles table or view beside it, as GDAL's driver and the preview tell one,
// in any case). A table named metadata among a user's own data is no
// description: a vector GeoPackage's, whatever its layers are named, is
// judged by its contents, unless GDAL's MBTiles driver takes the file by its
// name (".mbtiles" in it). A query that fails midway leaves the file to be
// judged by its metadata rows.
bool isDescribedTileSet(SqliteDatabase& database, const std::string& name);

// Whether a library that reads a store's description whole (GDAL's MBTiles
// driver) may open the file, asked before it does: a regular file that
// begins as an SQLite database and is a tile set (by isDescribedTileSet)
// is read here first, its metadata rows no further than the bound and none
// kept. 0 for any other file, a vector GeoPackage with a metadata table of
// its own included, for a tile set without a metadata table and for a
// database that does not open (its reader tells why); -1 with (1, 13)
// naming the store's journal when SQLite would wait on it, or with (15, 46)
// naming the tile set past the bound.
int checkStoreDescriptionBound(const std::string& path, ErrorInfo* error);
