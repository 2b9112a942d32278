#pragma once
// What an existing tile-store file holds, read without changing it: whether
// it is an SQLite database at all, whether it has the layout this system
// writes, and which flavour its content says it is, whatever its name.

#include <string>

#include "job/base/error_info.h"
#include "render/sqlite/sqlite_handle.h"

struct StoreFileFacts {
    bool isDatabase = false;    // SQLite read its schema
    bool hasTables = false;     // at least one table
    bool hasOwnLayout = false;  // the images, map and metadata tables of this system's stores
    // kTileStoreGeoPackage for the GeoPackage application id or a
    // gpkg_contents table, kTileStoreMbtiles for the MBTiles application id
    // or another program's tiles table, kTileStorePlain for any other
    // database with tables; 0 for no database or one without tables.
    int flavour = 0;
    // Only tables and views this system's stores hold, an images table
    // among them, no application id of another program, and not one image,
    // map or metadata row: a store whose creation was cut short (by a run
    // killed in its first second, or by older versions that made the tables
    // one by one), or that stopped before its description was written.
    // Nothing in it is worth keeping; a resumed run makes it anew.
    bool isUnstarted = false;
};

StoreFileFacts inspectStoreFile(SqliteDatabase& database);
// Opens the file read-only; a missing file, and one that SQLite would wait
// on (see refuseWaitingStoreFiles), is no database.
StoreFileFacts inspectStoreFile(const std::string& path);

// The flavour to open a tile set with: its content's (GeoPackage, else
// MBTiles), or, when the content tells nothing (a missing, empty or
// unreadable file), its name's: a ".gpkg" suffix in any case gives a
// GeoPackage, any other an MBTiles file.
int tileStoreKindForPath(const std::string& path);

// Whether the store's file, or the "-journal" or "-wal" file beside it, is
// something SQLite would wait on for ever when it opens or reads it: a FIFO,
// a device or a socket (links followed). A folder in the store's place is
// left to the store's own open to report, and a missing file is fine. 0, or
// -1 with (1, 13) naming the first such file; asked before the store is
// opened.
int refuseWaitingStoreFiles(const std::string& path, ErrorInfo* error);

// Drops every table and view of an unstarted store and clears its
// application id, so that it can be made again. SQLite's result code.
int dropUnstartedStore(SqliteDatabase& database);
