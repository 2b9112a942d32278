#pragma once
// SQLite reading a database through GDAL's virtual file access, as GDAL's
// own SQLite drivers do: a tile set that is a member of a zip or tar
// archive, a gzip'd file or a part of a file. Read only: nothing is
// written, locked or journaled (the database is opened as immutable).

#include <string>

// The URI that opens the database at a name of GDAL's virtual file systems
// with sqlite3_open_v2 and SQLITE_OPEN_URI, read-only and immutable.
std::string vsiDatabaseUri(const std::string& name);
