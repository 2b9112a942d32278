#include "render/sqlite/store_file_facts.h"

#include <algorithm>
#include <cctype>

#include "render/sqlite/tile_store.h"

namespace {

constexpr int kMbtilesApplicationId = 1297105496;
constexpr int kGeoPackageApplicationId = 1196444487;

int applicationId(SqliteDatabase& database)
{
    SqliteStatement query;
    if (query.prepare(database.get(), "PRAGMA application_id;") != SQLITE_OK || query.step() != SQLITE_ROW) return 0;
    return query.columnInt(0);
}

bool endsWithGpkg(const std::string& path)
{
    constexpr char kSuffix[] = ".gpkg";
    constexpr size_t kLength = sizeof kSuffix - 1;
    if (path.size() < kLength) return false;
    return std::equal(path.end() - kLength, path.end(), kSuffix,
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

}  // namespace

StoreFileFacts inspectStoreFile(SqliteDatabase& database)
{
    StoreFileFacts facts;
    SqliteStatement tables;
    if (tables.prepare(database.get(), "SELECT name FROM sqlite_master WHERE type IN ('table', 'view');") !=
        SQLITE_OK)
        return facts;
    bool images = false, map = false, metadata = false, contents = false, tiles = false;
    int step = SQLITE_ROW;
    while ((step = tables.step()) == SQLITE_ROW) {
        const std::string name = tables.columnText(0).value_or("");
        facts.hasTables = true;
        images = images || name == "images";
        map = map || name == "map";
        metadata = metadata || name == "metadata";
        contents = contents || name == "gpkg_contents";
        tiles = tiles || name == "tiles";
    }
    if (step != SQLITE_DONE) return facts;
    facts.isDatabase = true;
    facts.hasOwnLayout = images && map && metadata;
    if (!facts.hasTables) return facts;
    const int id = applicationId(database);
    if (id == kGeoPackageApplicationId || contents) facts.flavour = kTileStoreGeoPackage;
    else if (id == kMbtilesApplicationId || (tiles && !map)) facts.flavour = kTileStoreMbtiles;
    else facts.flavour = kTileStorePlain;
    return facts;
}

StoreFileFacts inspectStoreFile(const std::string& path)
{
    SqliteDatabase database;
    if (database.open(path, SQLITE_OPEN_READONLY) != SQLITE_OK) return {};
    return inspectStoreFile(database);
}

int tileStoreKindForPath(const std::string& path)
{
    const StoreFileFacts facts = inspectStoreFile(path);
    if (facts.flavour != 0) return facts.flavour == kTileStoreGeoPackage ? kTileStoreGeoPackage : kTileStoreMbtiles;
    return endsWithGpkg(path) ? kTileStoreGeoPackage : kTileStoreMbtiles;
}

std::map<std::string, std::string> storedMetadataRows(SqliteDatabase& database)
{
    std::map<std::string, std::string> rows;
    SqliteStatement query;
    if (query.prepare(database.get(), "SELECT name, value FROM metadata;") != SQLITE_OK) return rows;
    while (query.step() == SQLITE_ROW) {
        if (const std::optional<std::string> name = query.columnText(0)) rows[*name] = query.columnText(1).value_or("");
    }
    return rows;
}
