#pragma once
// Probes of SQLite tile-set files. They only read: the file is opened
// read-only, so a missing path is never created. Each call uses a connection
// of its own, so probes may run on several threads at once.

#include <QString>

namespace SqlUtils {

// The file holds the tables (or views) "metadata" and "tiles".
bool isMBTiles(const QString& path);
// The file holds the four GeoPackage core tables and a tiles or vector-tiles
// content row.
bool isGeoPackage(const QString& path);

}  // namespace SqlUtils
