// The metadata of a tile store: the metadata table's rows, and for a
// GeoPackage its coordinate system, tile matrix set and tile matrices.

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "job/schemes/tiling_preset.h"
#include "render/sqlite/description_rows.h"
#include "render/sqlite/description_values.h"
#include "render/sqlite/store_connection.h"
#include "render/sqlite/tile_store.h"
#include "render/sqlite/tile_store_schema.h"

namespace {

// SQLite's own printf: "." as the decimal point whatever the locale.
template <class... Args>
std::string sqliteFormat(const char* format, Args... args)
{
    // sqlite3_mprintf gives null when it runs out of memory. That case becomes an empty string,
    // because building a std::string from null is undefined.
    const SqliteText text(sqlite3_mprintf(format, args...));
    return text ? std::string(text.get()) : std::string();
}

// Writes the corners in the order parseBounds reads them back: minX, minY, maxX, maxY. With
// "%f,%f,%f,%f" the bounds -180, -85.5, 180, 85.5 become
// "-180.000000,-85.500000,180.000000,85.500000".
std::string boundsText(const char* format, const Bounds& bounds)
{
    return sqliteFormat(format, bounds.minX, bounds.minY, bounds.maxX, bounds.maxY);
}

// The file name without its folder and extension.
std::string baseNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    // Only the last extension goes, so "/a/world.v2.mbtiles" gives "world.v2". A dot in first
    // place is part of the name: "/a/.tiles" stays ".tiles".
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

// Four numbers, each read from the character after the end of the one before.
Bounds parseBounds(const std::string& text)
{
    // A number that is missing or can't be read stays 0, so the caller gets four values whatever
    // the text holds.
    double values[4] = {0, 0, 0, 0};
    const char* cursor = text.data();
    const char* const end = text.data() + text.size();
    for (double& value : values) {
        while (cursor < end && std::isspace(static_cast<unsigned char>(*cursor))) ++cursor;
        // std::from_chars takes a leading minus but no leading plus, so the plus is stepped over
        // here.
        if (cursor < end && *cursor == '+') ++cursor;
        const auto [stop, code] = std::from_chars(cursor, end, value);
        // The extra 1 skips the separator, whatever character it is. In "1,2,3,4" the first read
        // stops at the comma and the cursor lands on the 2. When nothing could be read, the cursor
        // moves one character on, so in "x5,6" the first value stays 0 and the second becomes 5.
        cursor = (code == std::errc() ? stop : cursor) + 1;
        // After the last number the step over the separator passes the end of the text. The cursor
        // is put back so that any further reads see an empty range.
        if (cursor > end) cursor = end;
    }
    return {values[0], values[1], values[2], values[3]};
}

double parseDouble(const std::string& text)
{
    double value = 0.0;
    const char* start = text.data();
    while (start < text.data() + text.size() && std::isspace(static_cast<unsigned char>(*start))) ++start;
    // The result is ignored on purpose of the default: text without a number leaves 0, and text
    // after the number is not looked at, so "2.5x" gives 2.5.
    std::from_chars(start, text.data() + text.size(), value);
    return value;
}

// Sets the field the row names, if any. 0, or -1 with (15, 47) naming the
// store for a zoom level beyond any a tile set can have.
int applyMetadataRow(TilesetMetadata& record, const std::string& name, const OptionalText& value,
                     const std::string& path, ErrorInfo* error)
{
    // These fields take the row's value unchanged, so a plain text row needs only an entry here to
    // be read. To be written as well, it needs one in metadataRows.
    const std::pair<const char*, OptionalText TilesetMetadata::*> texts[] = {
        {"name", &TilesetMetadata::name},
        {"description", &TilesetMetadata::description},
        {"legend", &TilesetMetadata::legend},
        {"attribution", &TilesetMetadata::attribution},
        {"type", &TilesetMetadata::type},
        {"version", &TilesetMetadata::version},
        {"format", &TilesetMetadata::format},
        {"format_arguments", &TilesetMetadata::formatArguments},
        {"profile", &TilesetMetadata::profile},
        {"center", &TilesetMetadata::center},
        {"color", &TilesetMetadata::color},
        {"json", &TilesetMetadata::json},
        {"generator", &TilesetMetadata::generator},
        {"crs", &TilesetMetadata::crs},
        {"tile_matrix", &TilesetMetadata::tileMatrix},
        {"proj4", &TilesetMetadata::proj4},
        {"job", &TilesetMetadata::jobRecord},
    };
    for (const auto& [key, field] : texts) {
        if (name == key) {
            // An absent value is stored too. The defaults loadMetadata sets for format and profile
            // therefore last only while no row names them.
            record.*field = value;
            return 0;
        }
    }
    // For the numeric rows an absent value counts as empty text, which makes scale 0 and bounds or
    // extent four zeros.
    const std::string text = value.value_or("");
    if (name == "minzoom" || name == "maxzoom")
        return readDescriptionZoom(path, name, text, name == "minzoom" ? &record.minZoom : &record.maxZoom, error);
    else if (name == "scale") record.scale = parseDouble(text);
    else if (name == "bounds") record.bounds = parseBounds(text);
    else if (name == "extent") record.extent = parseBounds(text);
    // An unknown name is success, not an error, so rows added by other programs don't stop the
    // read.
    return 0;
}

}  // namespace

// Builds the rows writeMetadataRows inserts, in insertion order. The entries of the first list are
// there for every record, with an absent value where the field is unset; the rows after it appear
// only when they have something to say.
std::vector<std::pair<const char*, OptionalText>> metadataRows(const TilesetMetadata& record)
{
    std::vector<std::pair<const char*, OptionalText>> rows{
        {"name", record.name},
        {"description", record.description},
        {"legend", record.legend},
        {"attribution", record.attribution},
        {"type", record.type},
        {"version", record.version},
        {"format", record.format},
        {"format_arguments", record.formatArguments},
        {"minzoom", sqliteFormat("%d", record.minZoom)},
        {"maxzoom", sqliteFormat("%d", record.maxZoom)},
        {"bounds", boundsText("%f,%f,%f,%f", record.bounds)},
        {"scale", sqliteFormat("%f", record.scale)},
        {"profile", record.profile},
    };
    const std::pair<const char*, const OptionalText*> optional[] = {
        {"scheme", &record.scheme}, {"center", &record.center}, {"color", &record.color},
        {"json", &record.json},     {"generator", &record.generator},
    };
    for (const auto& [key, value] : optional) {
        if (*value) rows.emplace_back(key, *value);
    }
    // The three rows describe one tiling together, so a crs without a tile matrix, or the reverse,
    // writes none of them. The extent gets eight decimals where the bounds get six.
    if (record.crs && record.tileMatrix) {
        rows.emplace_back("crs", record.crs);
        rows.emplace_back("tile_matrix", record.tileMatrix);
        rows.emplace_back("extent", boundsText("%.8f,%.8f,%.8f,%.8f", record.extent));
    }
    if (record.proj4) rows.emplace_back("proj4", record.proj4);
    if (record.jobRecord) rows.emplace_back("job", record.jobRecord);
    return rows;
}

namespace {

// "EPSG:2193" gives "epsg" and 2193. Without ":" the code is -1, or 0 for a
// text of at most one character.
void splitCrs(const std::string& crs, std::string* organization, int* code)
{
    // Without a colon, substr(0, npos) takes the whole text as the organization.
    const size_t colon = crs.find(':');
    *organization = crs.substr(0, colon);
    std::transform(organization->begin(), organization->end(), organization->begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Both fallback codes are ids in the default reference rows of tile_store_schema.cpp: -1 is
    // the undefined Cartesian system and 0 the undefined geographic one. atoi also gives 0 when no
    // digits follow the colon, as in "EPSG:".
    if (colon == std::string::npos) *code = crs.size() <= 1 ? 0 : -1;
    else *code = std::atoi(crs.c_str() + colon + 1);
}

}  // namespace

std::shared_ptr<const TilesetMetadata> TileStore::readMetadata(ErrorInfo* error)
{
    // loadMetadata takes no lock of its own, so the mutex must be held across the call. It guards
    // the record that all handles on the connection share.
    std::lock_guard lock(shared_->mutex());
    std::shared_ptr<const TilesetMetadata> record = loadMetadata(error);
    if (!record) shared_->nameFailure(error);
    return record;
}

// Applies every row to the record, within the bound of a description.
// 0, or -1 with the store named.
int TileStore::readMetadataRows(SqliteStatement& rows, TilesetMetadata& record, ErrorInfo* error)
{
    // readDescriptionRows does the walking; this method lends it two callbacks, one to step the
    // query on this connection and one to put a row's name and value into the record.
    const std::string& path = shared_->path();
    const auto step = [this](SqliteStatement& statement) { return shared_->stepBounded(statement); };
    const auto apply = [&](const std::string& name, const OptionalText& value) {
        return applyMetadataRow(record, name, value, path, error);
    };
    return readDescriptionRows(rows, shared_->database().get(), path, step, apply, error);
}

// The caller holds the connection's mutex. The record starts from defaults, the stored rows
// override them, missing zoom levels come from the tile addresses, and the bounds are checked
// last. It is cached only when complete, so a failed load leaves no half-read record and the next
// call tries again.
std::shared_ptr<TilesetMetadata> TileStore::loadMetadata(ErrorInfo* error)
{
    if (shared_->metadata) return shared_->metadata;
    auto record = std::make_shared<TilesetMetadata>();
    record->basename = baseNameOf(shared_->path());
    record->format = "png";
    record->profile = "mercator";
    record->scheme = isGeoPackage() ? "xyz" : "tms";

    SqliteDatabase& database = shared_->database();
    SqliteStatement rows;
    if (rows.prepare(database.get(), "SELECT name, value FROM metadata;") != SQLITE_OK) {
        // A GeoPackage may lack the metadata table. Its defaults are then cached and returned as
        // they are, without the zoom and bounds checks below; for the other kinds the same failure
        // is an error.
        if (isGeoPackage()) return shared_->metadata = record;
        setError(error, 15, 36);
        return nullptr;
    }
    const OptionalText scheme = record->scheme;  // a stored "scheme" row is never read back
    if (readMetadataRows(rows, *record, error) != 0) return nullptr;
    record->scheme = scheme;

    // -1 marks a zoom level no row has set, and only the missing end is filled in. With a minzoom
    // row of 3, no maxzoom row and tiles on levels 2 to 9, the record gets 3 and 9.
    if (record->minZoom == -1 || record->maxZoom == -1) {
        SqliteStatement zooms;
        const char* query = shared_->hasMapTable ? "SELECT min(zoom_level), max(zoom_level) FROM map;"
                                                 : "SELECT min(zoom_level), max(zoom_level) FROM tiles;";
        if (zooms.prepare(database.get(), query) != SQLITE_OK) {
            setError(error, 15, 37);
            return nullptr;
        }
        // min() and max() over an empty table still return one row, holding NULL. Without the null
        // test an empty store would pass as one with zoom level 0.
        if (shared_->stepBounded(zooms) != SQLITE_ROW || zooms.isNull(0)) {
            setError(error, 15, 44, shared_->path());
            return nullptr;
        }
        if (record->minZoom == -1) record->minZoom = zooms.columnInt(0);
        if (record->maxZoom == -1) record->maxZoom = zooms.columnInt(1);
    }
    // The minX of emptyBounds() stands for bounds that were never set. A store without usable
    // bounds is refused rather than cached.
    if (record->bounds.minX == emptyBounds().minX) {
        setError(error, 15, 45, shared_->path());
        return nullptr;
    }
    return shared_->metadata = record;
}

int TileStore::tileCount(ErrorInfo* error)
{
    std::lock_guard lock(shared_->mutex());
    const std::shared_ptr<TilesetMetadata> record = loadMetadata(error);
    if (!record) {
        shared_->nameFailure(error);
        // A failure also returns 0, so only the filled error tells it from an empty store.
        return 0;
    }
    // A recorded 0 means "not counted yet", so an empty store is counted again on each call. Any
    // other count is kept in the shared record and serves every handle without a query.
    if (record->tileCount != 0 || !hasMode(kTileStoreRead)) return record->tileCount;
    SqliteStatement count;
    const char* query = shared_->hasMapTable ? "SELECT count(1) AS count FROM map;" : "SELECT count(1) AS count FROM tiles;";
    if (count.prepare(shared_->database().get(), query) != SQLITE_OK) {
        setError(error, 15, 40);
        shared_->nameFailure(error);
        return 0;
    }
    if (shared_->stepBounded(count) == SQLITE_ROW) record->tileCount = count.columnInt(0);
    return record->tileCount;
}

int TileStore::writeMetadata(const TilesetMetadata& record, ErrorInfo* error)
{
    std::lock_guard lock(shared_->mutex());
    // Lives outside the transaction body because writeGeoPackageSrs may change it and the kept
    // record needs the result. Without a GeoPackage or a crs it stays the record's own id.
    int srsId = record.srsId;
    const int result = shared_->inTransaction(
        [&] {
            if (writeMetadataRows(record, error) != 0) return -1;
            // writeGeoPackageSrs dereferences record.crs, so this test has to come before it.
            if (!isGeoPackage() || !record.crs) return 0;
            // The reference system goes first: it settles srsId, and the tile matrix set refers to
            // its row by that id.
            if (writeGeoPackageSrs(record, &srsId, error) != 0) return -1;
            return writeTileMatrices(record, srsId, error);
        },
        24, error);
    if (result != 0) {
        shared_->nameFailure(error);
        return -1;
    }
    // A caller may pass the store's own cached record, which then needs no copy. Any other record
    // is copied, but its basename is replaced, since that belongs to this store's file and not to
    // the one the record came from.
    if (shared_->metadata.get() != &record) {
        auto kept = std::make_shared<TilesetMetadata>(record);
        kept->basename = shared_->metadata ? shared_->metadata->basename : baseNameOf(shared_->path());
        shared_->metadata = std::move(kept);
    }
    // Set only after the transaction succeeded, so a failed write leaves the cached record as it
    // was.
    shared_->metadata->srsId = srsId;
    return 0;
}

int TileStore::writeMetadataRows(const TilesetMetadata& record, ErrorInfo* error)
{
    SqliteDatabase& database = shared_->database();
    // Clearing the table first removes rows the new record leaves out, such as an old "center".
    // This relies on the transaction writeMetadata opens: a later failed insert must bring the old
    // rows back.
    if (database.execute("DELETE FROM metadata;") != SQLITE_OK) {
        setError(error, 15, 23, database.errorMessage());
        return -1;
    }
    SqliteStatement insert;
    if (insert.prepare(database.get(), "INSERT INTO metadata (name, value) VALUES (?, ?);") != SQLITE_OK) {
        setError(error, 15, 24, database.errorMessage());
        return -1;
    }
    for (const auto& [name, value] : metadataRows(record)) {
        insert.bind(1, std::string(name));
        insert.bind(2, value);
        const int result = shared_->stepBounded(insert);
        // SQLite refuses new bindings on a statement that has been stepped but not reset. The
        // outcome is already in result, so the reset can come before the test.
        insert.reset();
        if (result != SQLITE_DONE) {
            shared_->reportFailure(error, result, 24, database.errorMessage());
            return -1;
        }
    }
    return 0;
}

int TileStore::writeGeoPackageSrs(const TilesetMetadata& record, int* srsId, ErrorInfo* error)
{
    SqliteDatabase& database = shared_->database();
    std::string organization;
    splitCrs(*record.crs, &organization, srsId);
    SqliteStatement known;
    if (known.prepare(database.get(), "SELECT srs_id FROM gpkg_spatial_ref_sys WHERE srs_id = ?;") != SQLITE_OK) {
        setError(error, 15, 31, database.errorCode(), database.errorMessage());
        return -1;
    }
    known.bind(1, *srsId);
    // A system that is already there is left untouched, definition included, and srsId keeps the
    // code taken from the crs.
    if (shared_->stepBounded(known) == SQLITE_ROW) return 0;

    std::string definition = record.crsWkt;
    // The definition column is NOT NULL, so there is a last resort: the record's own WKT, then the
    // text webMercatorSrsText has for this crs, then "undefined".
    if (definition.empty()) definition = webMercatorSrsText(*record.crs).value_or("undefined");
    SqliteStatement insert;
    if (insert.prepare(database.get(),
                       "INSERT INTO gpkg_spatial_ref_sys (srs_name, srs_id, organization, organization_coordsys_id, "
                       "definition, description) VALUES (?, ?, ?, ?, ?, NULL);") != SQLITE_OK) {
        setError(error, 15, 31, database.errorCode(), database.errorMessage());
        return -1;
    }
    insert.bind(1, *record.crs);
    insert.bind(2, *srsId);
    insert.bind(3, organization);
    // One code fills both id columns: "EPSG:2193" is stored with srs_id 2193, organization "epsg"
    // and organization_coordsys_id 2193.
    insert.bind(4, *srsId);
    insert.bind(5, definition);
    const int result = shared_->stepBounded(insert);
    if (result == SQLITE_DONE) return 0;
    shared_->reportFailure(error, result, 18, database.errorMessage());
    return -1;
}

// Pixel sizes are stored positive, as GeoPackage readers expect, whichever
// way the job counts its rows.
int TileStore::writeTileMatrices(const TilesetMetadata& record, int srsId, ErrorInfo* error)
{
    SqliteDatabase& database = shared_->database();
    SqliteStatement matrixSet;
    // table_name is the primary key here, so writing the metadata again replaces the row instead
    // of failing on it.
    if (matrixSet.prepare(database.get(),
                          "INSERT OR REPLACE INTO gpkg_tile_matrix_set (table_name, srs_id, min_x, min_y, max_x, "
                          "max_y) VALUES (?, ?, ?, ?, ?, ?);") != SQLITE_OK) {
        setError(error, 15, 31, database.errorCode(), database.errorMessage());
        return -1;
    }
    const Bounds& bounds = record.tileMatrixSetBounds;
    matrixSet.bind(1, std::string(tile_store_sql::kGeoPackageTilesTable));
    matrixSet.bind(2, srsId);
    matrixSet.bind(3, bounds.minX);
    matrixSet.bind(4, bounds.minY);
    matrixSet.bind(5, bounds.maxX);
    matrixSet.bind(6, bounds.maxY);
    int result = shared_->stepBounded(matrixSet);
    if (result != SQLITE_DONE) {
        shared_->reportFailure(error, result, 24, database.errorMessage());
        return -1;
    }
    SqliteStatement matrix;
    if (matrix.prepare(database.get(),
                       "INSERT OR REPLACE INTO gpkg_tile_matrix (table_name, zoom_level, matrix_width, "
                       "matrix_height, tile_width, tile_height, pixel_x_size, pixel_y_size) VALUES (?, ?, ?, ?, ?, ?, "
                       "?, ?);") != SQLITE_OK) {
        setError(error, 15, 31, database.errorCode(), database.errorMessage());
        return -1;
    }
    // The key is the table name with the zoom level, so each level has one row and a second write
    // of the same level replaces it.
    for (const TilingJob::TileMatrixDescription& level : record.tileMatrices) {
        matrix.bind(1, std::string(tile_store_sql::kGeoPackageTilesTable));
        matrix.bind(2, level.zoom);
        matrix.bind(3, level.matrixWidth);
        matrix.bind(4, level.matrixHeight);
        matrix.bind(5, level.tileWidth);
        matrix.bind(6, level.tileHeight);
        matrix.bind(7, std::fabs(level.resolution));
        matrix.bind(8, std::fabs(level.verticalResolution));
        result = shared_->stepBounded(matrix);
        matrix.reset();
        if (result != SQLITE_DONE) {
            if (isBusy(result)) shared_->reportBusy(error);
            else setError(error, 15, 19, result, database.errorMessage());
            return -1;
        }
    }
    return 0;
}

int TileStore::createWithMetadataOf(std::unique_ptr<TileStore>* out, TileStore& source, const std::string& path,
                                    ErrorInfo* error)
{
    std::unique_ptr<TileStore> target;
    // The target is held locally until the copy is done, so *out is untouched on every failure.
    if (open(&target, path, kTileStoreWrite | kTileStoreCreate, source.kind_, error) != 0) return -1;
    const int copied = source.copyMetadataInto(*target, error);
    if (copied != 0) {
        // The null error keeps the reason copyMetadataInto has left in error from being
        // overwritten by the closing.
        close(target, false, nullptr);
        return copied;
    }
    *out = std::move(target);
    return 0;
}

// The rows are read as every reader of a description reads them, within its
// bound: a store whose description is past it is refused naming it, and
// nothing of it reaches the target.
int TileStore::copyMetadataInto(TileStore& target, ErrorInfo* error)
{
    // Both mutexes are taken together. std::scoped_lock avoids deadlock, so two copies running in
    // opposite directions between the same stores can't block each other.
    std::scoped_lock lock(shared_->mutex(), target.shared_->mutex());
    SqliteStatement rows;
    if (rows.prepare(connection(), "SELECT name, value FROM metadata;") != SQLITE_OK) {
        setError(error, 15, 34);
        return -1;
    }
    SqliteStatement insert;
    if (insert.prepare(target.connection(), "INSERT INTO metadata(name, value) VALUES (?,?);") != SQLITE_OK) {
        setError(error, 15, 35);
        return -1;
    }
    // Kept apart from error, which inTransaction may fill with its own report. The code after the
    // transaction can then tell a refused description (-1) from a failed copy (-5).
    ErrorInfo refusal;
    // Remembers the last step of the source query. The copy counts as complete only if that step
    // was SQLITE_DONE, so a read that broke off early is not committed as a whole description.
    int stepped = SQLITE_DONE;
    const auto step = [&](SqliteStatement& statement) { return stepped = shared_->stepBounded(statement); };
    const auto copy = [&](const std::string& name, const OptionalText& value) {
        insert.bind(1, name);
        insert.bind(2, value);
        const int inserted = target.shared_->stepBounded(insert);
        insert.reset();
        return inserted == SQLITE_DONE ? 0 : -1;
    };
    const int copied = target.shared_->inTransaction(
        [&] {
            if (readDescriptionRows(rows, connection(), path(), step, copy, &refusal) != 0) return -1;
            return stepped == SQLITE_DONE ? 0 : -1;
        },
        41, error);
    if (copied == 0) return 0;
    if (hasError(&refusal)) {
        // The refusal names the real cause, so it takes the place of whatever the failed
        // transaction reported.
        clearError(error);
        swapError(error, &refusal);
        return -1;
    }
    setError(error, 15, 41);
    return -5;
}
