/*
 * Copies one GeoPackage's tile grid description into another and reads a grid back into a metadata
 * record. Both stores are queried for the same tiles table name, so the detail's rows land under
 * the base's table. The merge adds tile matrices first and widens the contents extent second, and
 * stops at the first step that reports an error. The helpers return 0 or -1 and leave the SQLite
 * reason in the error, except the bounds reader, which just yields nothing.
 */
#include "render/merge/tile_merge_geopackage.h"

#include <optional>
#include <vector>

#include "render/sqlite/sqlite_handle.h"
#include "render/sqlite/tile_store.h"
#include "render/sqlite/tile_store_schema.h"

namespace {

constexpr char kMatrixRows[] =
    "SELECT zoom_level, matrix_width, matrix_height, tile_width, tile_height, pixel_x_size, pixel_y_size FROM "
    "gpkg_tile_matrix WHERE table_name = ? ORDER BY zoom_level;";
// OR IGNORE relies on the GeoPackage key of table name and zoom level: a zoom the base already
// describes keeps its row, and the insert still ends with SQLITE_DONE.
constexpr char kMatrixInsert[] =
    "INSERT OR IGNORE INTO gpkg_tile_matrix (table_name, zoom_level, matrix_width, matrix_height, tile_width, "
    "tile_height, pixel_x_size, pixel_y_size) VALUES (?, ?, ?, ?, ?, ?, ?, ?);";
constexpr char kContentsExtent[] = "SELECT min_x, min_y, max_x, max_y FROM gpkg_contents WHERE table_name = ?;";
constexpr char kContentsUpdate[] =
    "UPDATE gpkg_contents SET min_x = ?, min_y = ?, max_x = ?, max_y = ? WHERE table_name = ?;";
constexpr char kMatrixSetBounds[] = "SELECT min_x, min_y, max_x, max_y FROM gpkg_tile_matrix_set WHERE table_name = ?;";

const std::string kTilesTable = tile_store_sql::kGeoPackageTilesTable;

// The code and message belong to the connection's latest call, so this has to run before anything
// else uses that connection.
int prepareFailure(sqlite3* connection, ErrorInfo* error)
{
    setError(error, 15, 31, sqlite3_errcode(connection), std::string(sqlite3_errmsg(connection)));
    return -1;
}

int readMatrices(sqlite3* connection, std::vector<TilingJob::TileMatrixDescription>* out, ErrorInfo* error)
{
    SqliteStatement rows;
    if (rows.prepare(connection, kMatrixRows) != SQLITE_OK) return prepareFailure(connection, error);
    rows.bind(1, kTilesTable);
    // Cleared only once the query is prepared, so a failed prepare leaves the caller's matrices as
    // they were.
    out->clear();
    while (rows.step() == SQLITE_ROW) {
        TilingJob::TileMatrixDescription matrix;
        matrix.zoom = rows.columnInt(0);
        matrix.matrixWidth = rows.columnInt(1);
        matrix.matrixHeight = rows.columnInt(2);
        matrix.tileWidth = rows.columnInt(3);
        matrix.tileHeight = rows.columnInt(4);
        matrix.resolution = rows.columnDouble(5);
        matrix.verticalResolution = rows.columnDouble(6);
        out->push_back(matrix);
    }
    return 0;
}

// The four numbers of a bounds query; none when there is no row or a value is NULL.
std::optional<Bounds> readBounds(sqlite3* connection, const char* query)
{
    SqliteStatement row;
    // A query that cannot be prepared also counts as no bounds; the caller gets no error from
    // here.
    if (row.prepare(connection, query) != SQLITE_OK) return std::nullopt;
    row.bind(1, kTilesTable);
    if (row.step() != SQLITE_ROW) return std::nullopt;
    for (int column = 0; column < 4; ++column) {
        // SQLite reads NULL as 0.0 when asked for a double, which would pass for a real
        // coordinate.
        if (row.isNull(column)) return std::nullopt;
    }
    return Bounds{row.columnDouble(0), row.columnDouble(1), row.columnDouble(2), row.columnDouble(3)};
}

int addMissingMatrices(sqlite3* base, sqlite3* detail, ErrorInfo* error)
{
    std::vector<TilingJob::TileMatrixDescription> matrices;
    // The whole list is read from the detail before the first insert, so no read is open on it
    // while the base is written.
    if (readMatrices(detail, &matrices, error) != 0) return -1;
    SqliteStatement insert;
    if (insert.prepare(base, kMatrixInsert) != SQLITE_OK) return prepareFailure(base, error);
    for (const TilingJob::TileMatrixDescription& matrix : matrices) {
        insert.bind(1, kTilesTable);
        insert.bind(2, matrix.zoom);
        insert.bind(3, matrix.matrixWidth);
        insert.bind(4, matrix.matrixHeight);
        insert.bind(5, matrix.tileWidth);
        insert.bind(6, matrix.tileHeight);
        insert.bind(7, matrix.resolution);
        insert.bind(8, matrix.verticalResolution);
        const int result = insert.step();
        // The statement must be reset before the next matrix can be bound. The step's result is
        // kept first because the check below needs it.
        insert.reset();
        if (result != SQLITE_DONE) {
            setError(error, 15, 19, result, std::string(sqlite3_errmsg(base)));
            return -1;
        }
    }
    return 0;
}

int widenContentsExtent(sqlite3* base, sqlite3* detail, ErrorInfo* error)
{
    const std::optional<Bounds> added = readBounds(detail, kContentsExtent);
    if (!added) return 0;
    // A base without a usable extent starts from the detail's, so the result is then exactly the
    // detail's extent.
    Bounds extent = readBounds(base, kContentsExtent).value_or(*added);
    extent.extend(*added);
    SqliteStatement update;
    if (update.prepare(base, kContentsUpdate) != SQLITE_OK) return prepareFailure(base, error);
    update.bind(1, extent.minX);
    update.bind(2, extent.minY);
    update.bind(3, extent.maxX);
    update.bind(4, extent.maxY);
    update.bind(5, kTilesTable);
    // An update that matches no contents row also ends with SQLITE_DONE and counts as success.
    if (update.step() == SQLITE_DONE) return 0;
    setError(error, 15, 15, std::string(sqlite3_errmsg(base)));
    return -1;
}

}  // namespace

int mergeGeoPackageGrid(TileStore& base, TileStore& detail, ErrorInfo* error)
{
    if (addMissingMatrices(base.connection(), detail.connection(), error) != 0) return -1;
    return widenContentsExtent(base.connection(), detail.connection(), error);
}

int readGeoPackageGrid(TileStore& base, TilesetMetadata& record, ErrorInfo* error)
{
    // Without recorded bounds the record keeps the ones it came with, whereas its tile matrices
    // are replaced below.
    if (const std::optional<Bounds> bounds = readBounds(base.connection(), kMatrixSetBounds))
        record.tileMatrixSetBounds = *bounds;
    return readMatrices(base.connection(), &record.tileMatrices, error);
}
