#include "render/sqlite/named_store_bound.h"

#include <string_view>

#include "job/base/waiting_files.h"
#include "job/inputs/virtual_files.h"
#include "render/sqlite/description_rows.h"
#include "render/sqlite/vsi_sqlite_files.h"

namespace {

// SQLite's header with its terminating zero.
constexpr std::string_view kVsiDatabaseHeader{"SQLite format 3", 16};

int checkVirtualStore(const std::string& name, ErrorInfo* error)
{
    if (readVirtualHead(name, kVsiDatabaseHeader.size()) != kVsiDatabaseHeader) return 0;
    SqliteDatabase database;
    // One that does not open is no tile set GDAL reads either.
    if (database.open(vsiDatabaseUri(name), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI) != SQLITE_OK) return 0;
    if (!isDescribedTileSet(database, name)) return 0;
    SqliteStatement rows;
    if (rows.prepare(database.get(), "SELECT name, value FROM metadata;") != SQLITE_OK) return 0;
    return readDescriptionRows(
        rows, database.get(), name, [](SqliteStatement& statement) { return statement.step(); },
        [](const std::string&, const OptionalText&) { return 0; }, error);
}

}  // namespace

int checkNamedStoreDescriptionBound(const std::string& name, ErrorInfo* error)
{
    const VirtualName place = virtualNameOf(name);
    if (!place.isVirtual) return checkStoreDescriptionBound(name, error);
    if (!place.readable) return 0;
    // GDAL's first look at a member opens the archive.
    if (!place.diskFile.empty() && refuseWaitingFiles(place.diskFile, error) != 0) return -1;
    return checkVirtualStore(name, error);
}
