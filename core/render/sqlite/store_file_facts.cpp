/*
 * Works out what kind of tile store an SQLite file is from its table names, application id and row
 * presence, without trusting its file name. The path version first refuses files that would block,
 * then opens read-only and passes the connection to the inspection. tileStoreKindForPath builds on
 * those facts and falls back to the extension only when they settle nothing. dropUnstartedStore
 * does the opposite of inspecting: it empties a database, using the same test for SQLite's
 * internal names.
 */
#include "render/sqlite/store_file_facts.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <utility>
#include <vector>

#include "render/sqlite/tile_store.h"

namespace {

constexpr int kMbtilesApplicationId = 1297105496;
constexpr int kGeoPackageApplicationId = 1196444487;

int applicationId(SqliteDatabase& database)
{
    SqliteStatement query;
    // An id that cannot be read gives 0, the same as a file that never set one.
    if (query.prepare(database.get(), "PRAGMA application_id;") != SQLITE_OK || query.step() != SQLITE_ROW) return 0;
    return query.columnInt(0);
}

// The tables and views (type, name) that stores of this system hold.
const std::set<std::pair<std::string, std::string>>& ownSchemaObjects()
{
    // Built once, on first use; C++ makes the initialisation of a local static thread-safe.
    static const std::set<std::pair<std::string, std::string>> objects = [] {
        std::set<std::pair<std::string, std::string>> names;
        for (const char* table :
             {"images", "map", "metadata", "images_transparency", "mbmap", "gpkg_spatial_ref_sys", "gpkg_contents",
              "gpkg_geometry_columns", "gpkg_tile_matrix_set", "gpkg_tile_matrix", "gpkg_metadata",
              "gpkg_metadata_reference", "gpkg_extensions", "gpkgext_vt_layers", "gpkgext_vt_fields"})
            names.emplace("table", table);
        names.emplace("view", "tiles");
        names.emplace("view", "package_tiles");
        return names;
    }();
    return objects;
}

bool isInternal(const std::string& name)
{
    // Searching backwards from position 0 can match only at the start. SQLite reserves this prefix
    // for its own objects, such as sqlite_sequence.
    return name.rfind("sqlite_", 0) == 0;
}

bool holdsRows(SqliteDatabase& database, const char* table)
{
    // %w doubles any quote in the name, so it stays one quoted identifier.
    const SqliteText sql(sqlite3_mprintf("SELECT 1 FROM \"%w\" LIMIT 1;", table));
    SqliteStatement query;
    // A table that cannot be read counts as holding rows: it is kept.
    return !sql || query.prepare(database.get(), sql.get()) != SQLITE_OK || query.step() != SQLITE_DONE;
}

bool endsWithGpkg(const std::string& path)
{
    constexpr char kSuffix[] = ".gpkg";
    constexpr size_t kLength = sizeof kSuffix - 1;
    // A shorter path must leave here, since path.end() - kLength would point before its beginning.
    if (path.size() < kLength) return false;
    return std::equal(path.end() - kLength, path.end(), kSuffix,
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

}  // namespace

StoreFileFacts inspectStoreFile(SqliteDatabase& database)
{
    StoreFileFacts facts;
    SqliteStatement tables;
    if (tables.prepare(database.get(), "SELECT type, name FROM sqlite_master WHERE type IN ('table', 'view');") !=
        SQLITE_OK)
        return facts;
    bool images = false, map = false, metadata = false, contents = false, tiles = false, ownOnly = true;
    int step = SQLITE_ROW;
    while ((step = tables.step()) == SQLITE_ROW) {
        const std::string type = tables.columnText(0).value_or("");
        const std::string name = tables.columnText(1).value_or("");
        facts.hasTables = true;
        // Type and name are matched together: a view called "tiles" belongs to this system's
        // layout, a table of that name does not and makes the file foreign.
        ownOnly = ownOnly && (isInternal(name) || ownSchemaObjects().count({type, name}) != 0);
        images = images || name == "images";
        map = map || name == "map";
        metadata = metadata || name == "metadata";
        contents = contents || name == "gpkg_contents";
        tiles = tiles || name == "tiles";
    }
    // Any end other than SQLITE_DONE means the listing is incomplete, so neither isDatabase nor a
    // flavour is derived from it.
    if (step != SQLITE_DONE) return facts;
    facts.isDatabase = true;
    facts.hasOwnLayout = images && map && metadata;
    // A database without tables or views is valid but shows no flavour, which lets
    // tileStoreKindForPath go by the extension.
    if (!facts.hasTables) return facts;
    const int id = applicationId(database);
    // GeoPackage is tested first, so gpkg_contents decides even against an MBTiles id. With id 0,
    // "tiles" without "map" is taken as MBTiles, while "tiles" beside "map" is plain.
    if (id == kGeoPackageApplicationId || contents) facts.flavour = kTileStoreGeoPackage;
    else if (id == kMbtilesApplicationId || (tiles && !map)) facts.flavour = kTileStoreMbtiles;
    else facts.flavour = kTileStorePlain;
    const bool ownIdentity = id == 0 || id == kGeoPackageApplicationId || id == kMbtilesApplicationId;
    // Each condition guards against taking someone's data for an empty store: no foreign object,
    // an "images" table, a known or unset id, and no rows in the three main tables. As holdsRows
    // says yes when a table cannot be read, doubt makes this false.
    facts.isUnstarted = ownOnly && images && ownIdentity && !holdsRows(database, "images") &&
                        !(map && holdsRows(database, "map")) && !(metadata && holdsRows(database, "metadata"));
    return facts;
}

StoreFileFacts inspectStoreFile(const std::string& path)
{
    // This comes before the open because opening a pipe can block until another process writes to
    // it. The caller gets only default facts, so no error is recorded.
    if (refuseWaitingStoreFiles(path, nullptr) != 0) return {};
    SqliteDatabase database;
    if (database.open(path, SQLITE_OPEN_READONLY) != SQLITE_OK) return {};
    return inspectStoreFile(database);
}

int tileStoreKindForPath(const std::string& path)
{
    const StoreFileFacts facts = inspectStoreFile(path);
    // A plain store counts as MBTiles here, so the result is one of two kinds. A file with a
    // flavour keeps it whatever its name: an MBTiles file called "a.gpkg" is still MBTiles.
    if (facts.flavour != 0) return facts.flavour == kTileStoreGeoPackage ? kTileStoreGeoPackage : kTileStoreMbtiles;
    return endsWithGpkg(path) ? kTileStoreGeoPackage : kTileStoreMbtiles;
}

int refuseWaitingStoreFiles(const std::string& path, ErrorInfo* error)
{
    // The journal and WAL names are checked too, as SQLite may open them along with the database.
    // A missing file passes, and stat follows links, so a link to a pipe is refused like the pipe
    // itself.
    for (const std::string& file : {path, path + "-journal", path + "-wal"}) {
        struct stat facts;
        if (::stat(file.c_str(), &facts) != 0 || S_ISREG(facts.st_mode) || S_ISDIR(facts.st_mode)) continue;
        setError(error, 1, 13, file);
        return -1;
    }
    return 0;
}

// Drops every table and view outside SQLite's own without looking at their rows, so the caller
// must already know from isUnstarted that nothing is lost.
int dropUnstartedStore(SqliteDatabase& database)
{
    // Views first: they name the tables.
    std::vector<std::string> drops;
    {
        // The names are collected first and the query is finalised at the end of this block,
        // because SQLite refuses to drop a table while a statement is still reading on the same
        // connection.
        SqliteStatement objects;
        // The sort expression is 0 for a view and 1 for a table, which puts the views first.
        int result = objects.prepare(
            database.get(), "SELECT type, name FROM sqlite_master WHERE type IN ('table', 'view') ORDER BY type = 'table';");
        if (result != SQLITE_OK) return result;
        while ((result = objects.step()) == SQLITE_ROW) {
            const std::string name = objects.columnText(1).value_or("");
            // SQLite does not allow its internal tables to be dropped, and trying would end the
            // whole clearing with an error.
            if (isInternal(name)) continue;
            const char* type = objects.columnText(0).value_or("") == "view" ? "VIEW" : "TABLE";
            const SqliteText drop(sqlite3_mprintf("DROP %s IF EXISTS \"%w\";", type, name.c_str()));
            if (!drop) return SQLITE_NOMEM;
            drops.emplace_back(drop.get());
        }
        if (result != SQLITE_DONE) return result;
    }
    for (const std::string& drop : drops) {
        // The first failure stops the loop. Earlier drops stay done unless the caller has a
        // transaction around this call to roll back.
        if (const int result = database.execute(drop); result != SQLITE_OK) return result;
    }
    // Both numbers live in the file header and survive the drops. Without this reset an emptied
    // GeoPackage would still carry its old application id.
    return database.execute("PRAGMA application_id = 0; PRAGMA user_version = 0;");
}
