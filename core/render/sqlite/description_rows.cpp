#include "render/sqlite/description_rows.h"

#include <cpl_conv.h>
#include <cpl_port.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "render/sqlite/store_file_facts.h"

int readDescriptionRows(SqliteStatement& rows, sqlite3* connection, const std::string& path,
                        const std::function<int(SqliteStatement&)>& step,
                        const std::function<int(const std::string& name, const OptionalText& value)>& apply,
                        ErrorInfo* error)
{
    const int limit = static_cast<int>(kDescriptionByteLimit);
    const int previousLimit = sqlite3_limit(connection, SQLITE_LIMIT_LENGTH, limit);
    uint64_t bytes = 0;
    int result = 0;
    int stepped = SQLITE_ROW;
    while (result == 0 && bytes <= kDescriptionByteLimit && (stepped = step(rows)) == SQLITE_ROW) {
        const OptionalText name = rows.columnText(0);
        const OptionalText value = rows.columnText(1);
        bytes += name.value_or("").size() + value.value_or("").size();
        result = apply(name.value_or(""), value);
    }
    sqlite3_limit(connection, SQLITE_LIMIT_LENGTH, previousLimit);
    if (result != 0) return -1;
    if (stepped != SQLITE_TOOBIG && bytes <= kDescriptionByteLimit) return 0;
    setError(error, 15, 46, path, limit / (1024 * 1024));
    return -1;
}

namespace {

// Read-only, waiting for a writer's lock as long as a reader through Qt's
// driver does.
bool openReadOnly(SqliteDatabase& database, const std::string& path)
{
    if (database.open(path, SQLITE_OPEN_READONLY) != SQLITE_OK) return false;
    database.setBusyTimeout(std::chrono::seconds(5));
    return true;
}

// No rows when the statement does not prepare (no metadata table, no database).
int readOpenedRows(SqliteDatabase& database, const std::string& path, const char* sql,
                   const std::function<int(const std::string& name, const OptionalText& value)>& apply,
                   ErrorInfo* error)
{
    SqliteStatement rows;
    if (rows.prepare(database.get(), sql) != SQLITE_OK) return 0;
    return readDescriptionRows(
        rows, database.get(), path, [](SqliteStatement& statement) { return statement.step(); }, apply, error);
}

// A regular file (links followed) whose first bytes are SQLite's header.
bool beginsAsDatabase(const std::string& path)
{
    std::error_code failure;
    if (!std::filesystem::is_regular_file(path, failure)) return false;
    constexpr char kHeader[] = "SQLite format 3";  // with its terminating zero
    char start[sizeof(kHeader)] = {};
    std::ifstream file(path, std::ios::binary);
    return file.read(start, sizeof(start)) && std::memcmp(start, kHeader, sizeof(kHeader)) == 0;
}

// The first step of the query, when it prepares: a row, done, or an error.
std::optional<int> firstStep(SqliteDatabase& database, const char* sql)
{
    SqliteStatement query;
    if (query.prepare(database.get(), sql) != SQLITE_OK) return std::nullopt;
    return query.step();
}

// Whether GDAL's MBTiles driver takes the file for its own: its name ends in
// ".mbtiles" in any case, or holds ".mbtiles" anywhere (a folder's name too).
bool isMbtilesName(const std::string& name)
{
    return EQUAL(CPLGetExtension(name.c_str()), "mbtiles") || name.find(".mbtiles") != std::string::npos;
}

}  // namespace

bool isDescribedTileSet(SqliteDatabase& database, const std::string& name)
{
    const std::optional<int> tiles =
        firstStep(database, "SELECT 1 FROM sqlite_master WHERE type IN ('table', 'view') AND name = 'tiles' "
                            "COLLATE NOCASE;");
    // A data type longer than any is not loaded.
    const int limit = static_cast<int>(kDescriptionByteLimit);
    const int previousLimit = sqlite3_limit(database.get(), SQLITE_LIMIT_LENGTH, limit);
    const std::optional<int> contents = firstStep(
        database, "SELECT 1 FROM gpkg_contents WHERE lower(data_type) IN ('tiles', 'vector-tiles') LIMIT 1;");
    sqlite3_limit(database.get(), SQLITE_LIMIT_LENGTH, previousLimit);
    if (contents && *contents != SQLITE_DONE) return true;
    // A GeoPackage says what it holds: a layer of features named tiles
    // beside a table of its own named metadata is no tile set, unless GDAL's
    // MBTiles driver takes the file by its name.
    if (contents && !isMbtilesName(name)) return false;
    return tiles && *tiles != SQLITE_DONE;
}

int readStoreDescriptionRows(const std::string& path, const char* sql,
                             const std::function<int(const std::string& name, const OptionalText& value)>& apply,
                             ErrorInfo* error)
{
    SqliteDatabase database;
    if (!openReadOnly(database, path)) {
        setError(error, 15, 0, path);
        return -1;
    }
    return readOpenedRows(database, path, sql, apply, error);
}

int checkStoreDescriptionBound(const std::string& path, ErrorInfo* error)
{
    if (!beginsAsDatabase(path)) return 0;
    if (refuseWaitingStoreFiles(path, error) != 0) return -1;
    SqliteDatabase database;
    if (!openReadOnly(database, path) || !isDescribedTileSet(database, path)) return 0;
    return readOpenedRows(
        database, path, "SELECT name, value FROM metadata;", [](const std::string&, const OptionalText&) { return 0; },
        error);
}
