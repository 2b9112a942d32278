/*
 * Turns a finished temporary MBTiles file into the output file and describes it.
 * placeVectorMbtiles moves the file to the output path when nothing is there; otherwise it
 * attaches it to the existing output and inserts only the tiles that output lacks.
 * writeVectorMbtilesMetadata replaces the metadata rows in one transaction. It needs the output in
 * place first, since connections here are opened without permission to create a file. Both open
 * their own connection and report failure as -1 with the error set.
 */
#include "render/vector_mbtiles_output.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <utility>
#include <vector>

#include "job/tiling_job.h"
#include "render/description_files.h"

namespace {

constexpr int kBusyTimeoutMs = 5000;

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementOwner = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

class Database {
public:
    explicit Database(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        } else {
            // SQLite can hand out a handle even when opening fails, and it must be closed; null
            // then marks the database as not open.
            sqlite3_close(db_);
            db_ = nullptr;
        }
    }
    ~Database() { sqlite3_close(db_); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool isOpen() const { return db_ != nullptr; }
    const char* message() const { return db_ ? sqlite3_errmsg(db_) : "out of memory"; }
    bool execute(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    StatementOwner prepare(const char* sql)
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
        // Null when the SQL can't be prepared, for example because a table is missing. The
        // statement must go before its Database: callers declare it later, so it is destroyed
        // first.
        return StatementOwner(statement);
    }

private:
    sqlite3* db_ = nullptr;
};

bool exists(const std::string& path)
{
    struct stat facts;
    return stat(path.c_str(), &facts) == 0;
}

// The tiles (and their bytes) a statement of one row with two columns counts.
bool countTiles(Database& db, const char* sql, uint64_t* tiles, uint64_t* bytes)
{
    // A count yields a row even over an empty table, so no row means the query failed. The results
    // are then left as they were.
    const StatementOwner statement = db.prepare(sql);
    if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW) return false;
    *tiles = static_cast<uint64_t>(sqlite3_column_int64(statement.get(), 0));
    *bytes = static_cast<uint64_t>(sqlite3_column_double(statement.get(), 1));
    return true;
}

int moveIntoPlace(const std::string& from, const std::string& to, ErrorInfo* error)
{
    std::error_code failure;
    std::filesystem::rename(from, to, failure);
    if (!failure) return 0;
    // A rename can't cross file systems, so a copy is tried when it fails. The copy leaves the
    // temporary file where it is, and the error reported is the copy's.
    std::filesystem::copy_file(from, to, failure);  // another file system
    if (!failure) return 0;
    errno = failure.value();
    setErrorWithSystemMessage(error, 1, 11, to);
    return -1;
}

int addMissingTiles(const std::string& temporaryPath, const std::string& outputPath, uint64_t* tiles,
                    uint64_t* bytes, ErrorInfo* error)
{
    Database db(outputPath);
    if (!db.isOpen()) {
        setError(error, 15, 0, outputPath);
        return -1;
    }
    // The path is bound rather than pasted into the SQL, so a quote in it can't end the literal.
    const StatementOwner attach = db.prepare("ATTACH DATABASE ?1 AS fresh");
    if (!attach || sqlite3_bind_text(attach.get(), 1, temporaryPath.c_str(), -1, SQLITE_TRANSIENT) != SQLITE_OK ||
        sqlite3_step(attach.get()) != SQLITE_DONE) {
        setError(error, 15, 0, temporaryPath);
        return -1;
    }
    // Counted before the insert, as afterwards nothing is missing. If the output holds 100 tiles
    // and the fresh file 120, 90 of them shared, the count is 30. For no rows total gives 0.0,
    // where sum would give NULL.
    const char* missing =
        "SELECT count(*), total(length(f.tile_data)) FROM fresh.tiles AS f WHERE NOT EXISTS (SELECT 1 FROM "
        "main.tiles AS m WHERE m.zoom_level = f.zoom_level AND m.tile_column = f.tile_column AND m.tile_row = "
        "f.tile_row)";
    if (!countTiles(db, missing, tiles, bytes)) {
        setError(error, 15, 26);  // no tiles table: not a tile set this program wrote
        return -1;
    }
    // The same condition as in the count, so tiles already present keep their data. A failed
    // insert adds none, though both counts are already set by then.
    const char* insert =
        "INSERT INTO main.tiles (zoom_level, tile_column, tile_row, tile_data) SELECT f.zoom_level, "
        "f.tile_column, f.tile_row, f.tile_data FROM fresh.tiles AS f WHERE NOT EXISTS (SELECT 1 FROM main.tiles "
        "AS m WHERE m.zoom_level = f.zoom_level AND m.tile_column = f.tile_column AND m.tile_row = f.tile_row)";
    if (!db.execute(insert)) {
        setError(error, 15, 26);
        return -1;
    }
    db.execute("DETACH DATABASE fresh");
    return 0;
}

std::string boundsText(const Bounds& bounds)
{
    return formatText("%f,%f,%f,%f", bounds.minX, bounds.minY, bounds.maxX, bounds.maxY);
}

std::vector<std::pair<std::string, std::string>> metadataRows(const TilingJob& job, const TilesetFacts& facts)
{
    std::vector<std::pair<std::string, std::string>> rows = {
        {"name", facts.name},
        {"description", facts.description},
        {"legend", facts.legend},
        {"attribution", facts.attribution},
        {"type", facts.isBaselayer ? "baselayer" : "overlay"},
        {"version", "1"},
        {"format", facts.format},
        {"format_arguments", facts.formatArguments},
        {"minzoom", std::to_string(facts.minZoom)},
        {"maxzoom", std::to_string(facts.maxZoom)},
        {"bounds", boundsText(facts.wgs84Bounds)},
        {"scale", formatText("%f", facts.scale)},
        {"profile", metadataProfileName(job)},
        {"scheme", "tms"},
        {"json", "{\"vector_layers\":" + facts.vectorLayers + "}"},
        {"generator", facts.generator},
    };
    // Without a center no row is made, and writeVectorMbtilesMetadata then leaves a center already
    // in the table as it is.
    if (!facts.center.empty()) rows.emplace_back("center", facts.center);
    return rows;
}

}  // namespace

int placeVectorMbtiles(const std::string& temporaryPath, const std::string& outputPath, uint64_t* tiles,
                       uint64_t* bytes, ErrorInfo* error)
{
    *tiles = 0;
    *bytes = 0;
    if (exists(outputPath)) return addMissingTiles(temporaryPath, outputPath, tiles, bytes, error);
    if (moveIntoPlace(temporaryPath, outputPath, error) != 0) return -1;
    Database db(outputPath);
    if (!db.isOpen() || !countTiles(db, "SELECT count(*), total(length(tile_data)) FROM tiles", tiles, bytes)) {
        setError(error, 15, 0, outputPath);
        return -1;
    }
    return 0;
}

int writeVectorMbtilesMetadata(const std::string& outputPath, const TilingJob& job, const TilesetFacts& facts,
                               ErrorInfo* error)
{
    Database db(outputPath);
    if (!db.isOpen()) {
        setError(error, 15, 0, outputPath);
        return -1;
    }
    // Deleting and then inserting replaces a row without relying on a unique index on the name;
    // rows with other names stay.
    const StatementOwner remove = db.prepare("DELETE FROM metadata WHERE name = ?1");
    const StatementOwner insert = db.prepare("INSERT INTO metadata (name, value) VALUES (?1, ?2)");
    if (!remove || !insert || !db.execute("BEGIN")) {
        setError(error, 15, 24, db.message());
        return -1;
    }
    for (const auto& [name, value] : metadataRows(job, facts)) {
        // A statement that has been stepped must be reset before SQLite accepts new bindings.
        sqlite3_reset(remove.get());
        sqlite3_reset(insert.get());
        sqlite3_bind_text(remove.get(), 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert.get(), 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert.get(), 2, value.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(remove.get()) != SQLITE_DONE || sqlite3_step(insert.get()) != SQLITE_DONE) {
            setError(error, 15, 24, db.message());
            db.execute("ROLLBACK");
            return -1;
        }
    }
    if (!db.execute("COMMIT")) {
        setError(error, 15, 24, db.message());
        return -1;
    }
    return 0;
}
