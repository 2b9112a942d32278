/*
 * Reads and writes the tiles of an SQLite store, where map rows give each address a tile id and
 * images rows hold the data by id, so several addresses can share one image. Opening checks the
 * file, makes or repairs the tables, notes which of them exist and then prepares the statements
 * its mode bits call for. Further handles can be opened on the same connection; they share its
 * mutex, transaction, table flags and cached metadata. Row writes run between beginWrite and
 * endWrite, and the owning handle adds the indexes and views when it closes with flush.
 */
#include "render/sqlite/tile_store.h"

#include <mutex>

#include "render/sqlite/store_connection.h"
#include "render/sqlite/store_file_facts.h"
#include "render/sqlite/tile_store_schema.h"

namespace sql = tile_store_sql;

namespace {

constexpr char kTableQuery[] = "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?;";
constexpr char kTileIdByAddress[] =
    "SELECT tile_id FROM map WHERE zoom_level = ? AND tile_column = ? AND tile_row = ?;";

// Only real tables match, not views of the same name. A query that cannot be prepared also counts
// as no table, so false does not prove that the schema was readable.
bool tableExists(SqliteDatabase& database, const char* name)
{
    SqliteStatement query;
    if (query.prepare(database.get(), kTableQuery) != SQLITE_OK) return false;
    query.bind(1, std::string(name));
    return query.step() == SQLITE_ROW;
}

// Fills three parameters in a row, starting at first. Look-ups by address start at 1; the map
// writes start at 2, because the tile id takes parameter 1, so there z goes to 2, x to 3 and y to
// 4.
void bindAddress(SqliteStatement& statement, int first, int z, int x, int y)
{
    statement.bind(first, z);
    statement.bind(first + 1, x);
    statement.bind(first + 2, y);
}

}  // namespace

// The connection is held by shared pointer, so the object outlives the owner if another handle
// still refers to it. The shared flag marks a handle that must not finish, commit or close the
// database.
TileStore::TileStore(std::shared_ptr<StoreConnection> connection, int mode, int kind, bool shared)
    : shared_(std::move(connection)), mode_(mode), kind_(kind), isShared_(shared)
{
}

TileStore::~TileStore() = default;

const std::string& TileStore::path() const
{
    return shared_->path();
}

// Takes no lock. The pointer belongs to the shared connection and must not be used once the owning
// handle has closed the database.
sqlite3* TileStore::connection() const
{
    return shared_->database().get();
}

void TileStore::setBusyTimeout(std::chrono::milliseconds timeout)
{
    std::lock_guard lock(shared_->mutex());
    shared_->setBusyTimeout(timeout);
}

// --- opening -----------------------------------------------------------------

int TileStore::open(std::unique_ptr<TileStore>* out, const std::string& path, int mode, int kind, ErrorInfo* error)
{
    if (refuseWaitingStoreFiles(path, error) != 0) return -1;
    auto connection = std::make_shared<StoreConnection>(path);
    // Only a mode of exactly kTileStoreRead opens read-only; reading combined with any other bit
    // opens for writing. Without the create bit, a missing file makes the open fail instead of
    // leaving a new empty database.
    int flags = SQLITE_OPEN_READONLY;
    if (mode != kTileStoreRead) flags = SQLITE_OPEN_READWRITE | ((mode & kTileStoreCreate) ? SQLITE_OPEN_CREATE : 0);
    const int opened = connection->database().open(path, flags);
    if (opened != SQLITE_OK) {
        setError(error, 15, 0, path);
        appendErrorDetail(error, path, sqlite3_errstr(opened));
        return -1;
    }
    // Set before the first statement runs, so that opening a store that another process has locked
    // waits for it instead of failing at once.
    connection->setBusyTimeout(StoreConnection::kDefaultBusyTimeout);
    std::unique_ptr<TileStore> store(new TileStore(std::move(connection), mode, kind, false));
    // The steps below expect the mutex to be held and do not take it themselves. The lock is
    // declared after store, so on failure the mutex is released before the store that keeps it
    // alive is destroyed.
    std::lock_guard lock(store->shared_->mutex());
    // The order matters. The foreign-store check must pass before prepareSchema writes settings,
    // and it also sets startOver_ for createSchema; prepareStatements relies on the table flags
    // that prepareSchema has filled in.
    if (((mode & kTileStoreReuse) && store->refuseForeignStore(error) != 0) || store->prepareSchema(error) != 0 ||
        store->prepareStatements(error) != 0) {
        // Most of the texts name neither the file nor SQLite's reason (a file
        // that is no database, a read-only one).
        store->shared_->nameFailure(error);
        return -1;
    }
    *out = std::move(store);
    return 0;
}

// Makes another handle on the owner's connection, with its own prepared statements. No file check
// or schema step runs here: the table flags found when the owner was opened are used as they are.
// A mode or kind of 0 takes over the owner's.
int TileStore::openShared(std::unique_ptr<TileStore>* out, TileStore& owner, int mode, int kind, ErrorInfo* error)
{
    std::unique_ptr<TileStore> store(
        new TileStore(owner.shared_, mode != 0 ? mode : owner.mode_, kind != 0 ? kind : owner.kind_, true));
    // Derived from the kind alone, since detectTables, which also looks for a contents table, does
    // not run for a shared handle.
    store->isMbtiles_ = (store->kind_ & kTileStoreMbtiles) != 0;
    std::lock_guard lock(store->shared_->mutex());
    if (store->prepareStatements(error) != 0) return -1;
    *out = std::move(store);
    return 0;
}

// A file to resume must be one of ours, or empty: another program's tile set
// is refused before anything, a setting included, is written into it. One of
// ours that holds nothing yet is made anew.
int TileStore::refuseForeignStore(ErrorInfo* error)
{
    const StoreFileFacts facts = inspectStoreFile(shared_->database());
    startOver_ = facts.isUnstarted;
    // An empty file passes, as does a database without tables. A file holding only another
    // program's tiles table has hasTables set and hasOwnLayout clear, so it ends in error 15, 26.
    if (!facts.isDatabase || !facts.hasTables || facts.hasOwnLayout || facts.isUnstarted) return 0;
    setError(error, 15, 26, shared_->path());
    return -1;
}

// Each step builds on the one before. detectTables has to follow createTables to see the tables
// just made, and repairForResume reads the flags that detectTables sets. The settings are applied
// before createTables starts its transaction.
int TileStore::prepareSchema(ErrorInfo* error)
{
    if (applySettings(error) != 0) return -1;
    if (hasMode(kTileStoreCreate) && createTables(error) != 0) return -1;
    if (detectTables(error) != 0) return -1;
    if (hasMode(kTileStoreReuse) && repairForResume(error) != 0) return -1;
    return 0;
}

int TileStore::applySettings(ErrorInfo* error)
{
    if (shared_->database().execute(sql::kConnectionSettings) == SQLITE_OK) return 0;
    setError(error, 15, 2);
    return -1;
}

// Tables, identity and default rows land together: a process killed while
// it makes them leaves the file as it was, never a part of the layout.
int TileStore::createTables(ErrorInfo* error)
{
    return shared_->inTransaction([&] { return createSchema(error); }, 7, error);
}

int TileStore::createSchema(ErrorInfo* error)
{
    SqliteDatabase& database = shared_->database();
    // startOver_ is set only by refuseForeignStore, so only when a store is resumed. The drop
    // shares the transaction of createTables, so the old tables do not vanish unless the new ones
    // arrive.
    if (startOver_ && dropUnstartedStore(database) != SQLITE_OK) {
        setError(error, 15, 3, database.errorMessage());
        return -1;
    }
    // While this holds, a failed table statement is passed over; detectTables looks afterwards at
    // which tables are really there. The identity statements below get no such leave and must
    // succeed.
    const bool reuse = keepsExistingTables();
    if (database.execute(sql::kCommonTables) != SQLITE_OK && !reuse) {
        setError(error, 15, 3, database.errorMessage());
        return -1;
    }
    if (database.execute(sql::kTransparencyTable) != SQLITE_OK && !reuse) {
        setError(error, 15, 7);
        return -1;
    }
    if (kind_ & kTileStoreMbtiles) {
        if (database.execute(sql::kMbtilesIdentity) != SQLITE_OK) {
            setError(error, 15, 25, database.errorMessage());
            return -1;
        }
    }
    // A kind may carry both the MBTiles and the GeoPackage bit; both identity steps then run, the
    // GeoPackage one last.
    if (kind_ & kTileStoreGeoPackage) return createGeoPackageTables(error);
    return 0;
}

int TileStore::createGeoPackageTables(ErrorInfo* error)
{
    SqliteDatabase& database = shared_->database();
    if (database.execute(sql::kGeoPackageIdentity) != SQLITE_OK) {
        setError(error, 15, 25, database.errorMessage());
        return -1;
    }
    const int created = database.execute(sql::kGeoPackageCoreTables);
    if (created != SQLITE_OK && !keepsExistingTables()) {
        setError(error, 15, 8, created, database.errorMessage());
        return -1;
    }
    // The rows need the core tables, so this comes after them. Unlike the table statement above, a
    // failure here ends the open even when existing tables are kept.
    if (sql::insertDefaultSpatialReferenceSystems(database) != SQLITE_OK) {
        setError(error, 15, 43, database.errorMessage());
        return -1;
    }
    return (kind_ & kTileStoreVector) ? createVectorExtension(error) : 0;
}

int TileStore::createVectorExtension(ErrorInfo* error)
{
    SqliteDatabase& database = shared_->database();
    // Each statement is paired with its own failure number, so the error tells which of the three
    // tables could not be made.
    const std::pair<const char*, int> tables[] = {
        {sql::kVectorExtensionTable, 4}, {sql::kVectorLayersTable, 5}, {sql::kVectorFieldsTable, 6}};
    for (const auto& [statement, failure] : tables) {
        if (database.execute(statement) != SQLITE_OK) {
            setError(error, 15, failure);
            return -1;
        }
    }
    if (sql::insertVectorExtensionRows(database) != SQLITE_OK) {
        setError(error, 15, 14);
        return -1;
    }
    return 0;
}

// Records what the file really holds after creation. The flags live on the shared connection, so
// handles from openShared see them too, and later steps choose their statements by them.
int TileStore::detectTables(ErrorInfo* error)
{
    SqliteDatabase& database = shared_->database();
    shared_->hasTransparencyTable = tableExists(database, "images_transparency");
    shared_->hasMapTable = tableExists(database, "map");
    shared_->hasContentsTable = tableExists(database, "gpkg_contents");
    // A store to resume needs its map table, because resumeLookup_ and the writes work on it
    // directly.
    if (hasMode(kTileStoreReuse) && !shared_->hasMapTable) {
        setError(error, 15, 26, shared_->path());
        return -1;
    }
    if ((kind_ & kTileStoreGeoPackage) && !shared_->hasContentsTable) {
        setError(error, 15, 29);
        return -1;
    }
    // A file with a gpkg_contents table is not treated as MBTiles, even when the caller asked for
    // that kind.
    isMbtiles_ = (kind_ & kTileStoreMbtiles) && !shared_->hasContentsTable;
    return 0;
}

// A resumed store loses its views until the finishing close. Its rows are
// made consistent and indexed now, so that a tile left half-written by a
// stopped run is written again and every look-up of the run uses an index.
int TileStore::repairForResume(ErrorInfo* error)
{
    SqliteDatabase& database = shared_->database();
    database.execute(sql::kResumeDropViews);
    // isMbtiles_ comes from detectTables, so this cannot run earlier.
    if (!isMbtiles_) database.execute(sql::kResumeDropGeoPackageView);
    return shared_->inTransaction(
        [&] {
            // The transparency repair runs only when its table exists; otherwise the statement
            // would fail and take the whole resume with it.
            if (database.execute(sql::kResumeRepair) != SQLITE_OK ||
                (shared_->hasTransparencyTable && database.execute(sql::kResumeTransparencyRepair) != SQLITE_OK)) {
                setError(error, 15, 13, database.errorMessage());
                return -1;
            }
            return 0;
        },
        13, error);
}

// Failure 33 is given SQLite's message as its only argument, the other numbers the result code and
// the message. A new number has to fit one of these two argument lists.
int TileStore::prepare(SqliteStatement& statement, const char* text, int failure, ErrorInfo* error)
{
    const int result = statement.prepare(shared_->database().get(), text);
    if (result == SQLITE_OK) return 0;
    if (failure == 33) setError(error, 15, failure, shared_->database().errorMessage());
    else setError(error, 15, failure, result, shared_->database().errorMessage());
    return -1;
}

// Each mode bit brings its own statements, and the rest stay unprepared. Users test for that:
// hasTile then answers 0, readMergeTile returns SQLITE_MISUSE and writeStep reports an error.
int TileStore::prepareStatements(ErrorInfo* error)
{
    if (hasMode(kTileStoreRead) && prepareReadStatements(error) != 0) return -1;
    if (hasMode(kTileStoreMerge)) {
        if (!shared_->hasMapTable) {
            setError(error, 15, 27);
            return -1;
        }
        // The id 'background' is special: its row comes back with NULL for both id and data. For
        // other ids the join needs an images row, so an address whose image is missing yields no
        // row at all.
        if (prepare(mergeRead_,
                    "SELECT   NULLIF(m.tile_id, 'background'),    CASE       WHEN m.tile_id = 'background' THEN "
                    "NULL       ELSE i.tile_data   END FROM map m JOIN images i ON m.tile_id = i.tile_id WHERE "
                    "m.zoom_level = ? AND m.tile_column = ? AND m.tile_row = ?;",
                    32, error) != 0)
            return -1;
    }
    if (hasMode(kTileStoreWrite) && prepareWriteStatements(error) != 0) return -1;
    if (hasMode(kTileStoreReuse) && prepare(resumeLookup_, kTileIdByAddress, 32, error) != 0) return -1;
    return 0;
}

// Prepares the scan over all tiles and, as far as the tables allow, the look-ups by id and
// transparency. A store with tiles but no map table can still be scanned.
int TileStore::prepareReadStatements(ErrorInfo* error)
{
    if (!isGeoPackage()) {
        if (prepare(readAll_, "SELECT zoom_level, tile_column, tile_row, tile_data FROM tiles;", 30, error) != 0)
            return -1;
    } else {
        // A GeoPackage names its tile table in gpkg_contents. Only the first row of type 'tiles'
        // is used, and without one the open fails.
        SqliteStatement tilesTable;
        if (prepare(tilesTable, "SELECT table_name FROM gpkg_contents WHERE data_type = 'tiles';", 31, error) != 0)
            return -1;
        if (tilesTable.step() != SQLITE_ROW) {
            setError(error, 15, 42);
            return -1;
        }
        // %w doubles any double quote inside the name, so a table called a"b is written as "a""b"
        // and cannot end the quoted identifier early.
        const SqliteText query(sqlite3_mprintf("SELECT zoom_level, tile_column, tile_row, tile_data, id FROM \"%w\";",
                                               tilesTable.columnText(0).value_or("").c_str()));
        if (prepare(readAll_, query.get(), 31, error) != 0) return -1;
    }
    if (!shared_->hasMapTable) return 0;
    if (prepare(tileIdLookup_, kTileIdByAddress, 32, error) != 0) return -1;
    if (!shared_->hasTransparencyTable) return 0;
    // Transparency is stored by tile id, not by address, so the query by address has to go through
    // map first.
    if (prepare(transparencyById_, "SELECT transparency FROM images_transparency WHERE tile_id = ?;", 32, error) != 0 ||
        prepare(transparencyByAddress_,
                "SELECT transparency FROM images_transparency t JOIN map m on t.tile_id = m.tile_id WHERE "
                "zoom_level = ? AND tile_column = ? AND tile_row = ?;",
                32, error) != 0 ||
        prepare(allTransparencies_,
                "SELECT t.tile_id, t.transparency, m.zoom_level, m.tile_column, m.tile_row FROM images_transparency "
                "t JOIN map m ON t.tile_id = m.tile_id;",
                32, error) != 0)
        return -1;
    return 0;
}

// Images are written with INSERT OR REPLACE: a resumed store has its unique
// index on tile_id, and an image row left behind by a stopped run is then
// replaced instead of failing the write.
int TileStore::prepareWriteStatements(ErrorInfo* error)
{
    // Writes go to the map and images tables themselves, never through the tiles view, so a store
    // that offers only the view cannot be written.
    if (!shared_->hasMapTable) {
        setError(error, 15, 28);
        return -1;
    }
    // Insert and update take their parameters in the same order: the map statements the tile id
    // and then the address, the image statements the data and then the id. The binding code
    // depends on this.
    if (prepare(insertMap_, "INSERT INTO map (tile_id, zoom_level, tile_column, tile_row) VALUES (?, ?, ?, ?);", 32,
                error) != 0 ||
        prepare(insertImage_, "INSERT OR REPLACE INTO images (tile_data, tile_id) VALUES (?,?);", 32, error) != 0 ||
        prepare(imageExists_, "SELECT tile_id FROM images WHERE tile_id = ?;", 33, error) != 0 ||
        prepare(updateMap_, "UPDATE map SET tile_id = ? WHERE zoom_level = ? AND tile_column = ? AND tile_row = ?;",
                32, error) != 0 ||
        prepare(updateImage_, "UPDATE images SET tile_data = ? WHERE tile_id = ?;", 32, error) != 0)
        return -1;
    // Without the table this statement stays unprepared; setTransparencyLocked returns before it
    // would use it.
    if (shared_->hasTransparencyTable &&
        prepare(upsertTransparency_,
                "INSERT OR REPLACE INTO images_transparency (tile_id, transparency) VALUES (?, ?);", 32, error) != 0)
        return -1;
    return 0;
}

// --- closing -----------------------------------------------------------------

int TileStore::close(std::unique_ptr<TileStore>& store, bool flush, ErrorInfo* error)
{
    // An empty pointer counts as closed, so closing twice succeeds. When closeHandle fails, the
    // handle stays with the caller; it is destroyed only after success.
    if (!store) return 0;
    if (store->closeHandle(flush, error) != 0) return -1;
    store.reset();
    return 0;
}

// The owner finishes the schema, commits, finalizes its statements and closes the database, in
// that order. A shared handle only finalizes its own statements and leaves the rest to the owner.
int TileStore::closeHandle(bool flush, ErrorInfo* error)
{
    std::lock_guard lock(shared_->mutex());
    if (!isShared_) {
        if (flush && hasMode(kTileStoreCreate) && finishSchema(error) != 0) return -1;
        if (shared_->commit(error) != 0) return -1;
    }
    // SQLite does not fully close a connection while prepared statements remain on it. For the
    // same reason shared handles should be closed before their owner.
    for (SqliteStatement* statement :
         {&readAll_, &resumeLookup_, &imageExists_, &mergeRead_, &tileIdLookup_, &transparencyById_,
          &transparencyByAddress_, &allTransparencies_, &insertMap_, &insertImage_, &updateMap_, &updateImage_,
          &upsertTransparency_})
        statement->finalize();
    if (isShared_) return 0;
    // Dropped only now, because insertContentsRow, called from finishSchema, still needs the
    // record.
    shared_->metadata.reset();
    const int result = shared_->database().close();
    if (result != SQLITE_OK) {
        setError(error, 15, 1, shared_->path(), result, shared_->database().errorMessage());
        return -1;
    }
    return 0;
}

// Adds what the store needs once its rows are in: the indexes, then either the MBTiles view or the
// GeoPackage view and its contents row. All of it shares one transaction, so a failure does not
// leave half of it behind.
int TileStore::finishSchema(ErrorInfo* error)
{
    SqliteDatabase& database = shared_->database();
    return shared_->inTransaction(
        [&] {
            if (database.execute(sql::kBasicIndexes) != SQLITE_OK) {
                setError(error, 15, 13, database.errorMessage());
                return -1;
            }
            if (!isGeoPackage() && database.execute(sql::kMbtilesView) != SQLITE_OK) {
                setError(error, 15, 11);
                return -1;
            }
            if (!isGeoPackage()) return 0;
            if (database.execute(sql::kGeoPackageView) != SQLITE_OK) {
                setError(error, 15, 10, sql::kGeoPackageTilesTable);
                return -1;
            }
            insertContentsRow(error);  // reported, not fatal
            return 0;
        },
        13, error);
}

int TileStore::insertContentsRow(ErrorInfo* error)
{
    const std::shared_ptr<TilesetMetadata> record = shared_->metadata;
    // With no cached metadata there is nothing to describe: no row is written, and that counts as
    // success.
    if (!record) return 0;
    SqliteStatement insert;
    if (insert.prepare(shared_->database().get(), sql::kContentsRow) != SQLITE_OK) {
        setError(error, 15, 15, shared_->database().errorMessage());
        return -1;
    }
    // The tile set's own extent, else the grid's; none when neither is known.
    const Bounds& extent = !record->extent.isEmpty() ? record->extent : record->tileMatrixSetBounds;
    insert.bind(1, std::string(sql::kGeoPackageTilesTable));
    insert.bind(2, std::string((kind_ & kTileStoreVector) ? "vector-tiles" : "tiles"));
    insert.bind(3, std::string(sql::kGeoPackageTilesTable));
    insert.bind(4, record->name);
    // Parameters that are never bound read as NULL in SQLite, so an unknown extent is passed on as
    // NULL rather than as a box of zeros.
    if (!extent.isEmpty()) {
        insert.bind(5, extent.minX);
        insert.bind(6, extent.minY);
        insert.bind(7, extent.maxX);
        insert.bind(8, extent.maxY);
    }
    insert.bind(9, record->srsId);
    if (insert.step() == SQLITE_DONE) return 0;
    setError(error, 15, 15, shared_->database().errorMessage());
    return -1;
}

int TileStore::commit(ErrorInfo* error)
{
    std::lock_guard lock(shared_->mutex());
    return shared_->commit(error);
}

// An SQLite transaction belongs to the connection, so the hold also covers writes made through
// other handles on it. The mutex is released on return, and those writes can fall between this
// call and endAtomicWrites.
int TileStore::beginAtomicWrites(ErrorInfo* error)
{
    std::lock_guard lock(shared_->mutex());
    return shared_->holdTransaction(error);
}

int TileStore::endAtomicWrites(bool keep, ErrorInfo* error)
{
    std::lock_guard lock(shared_->mutex());
    const int result = shared_->releaseHeldTransaction(keep, error);
    // Undone writes may have changed the metadata: it is read again.
    if (!keep || result != 0) shared_->metadata.reset();
    return result;
}

int TileStore::createMbtilesCompatibleView(ErrorInfo* error)
{
    // A shared handle, one opened without the write or create bit, and a store that is not a
    // GeoPackage have nothing to do here, and that is a success.
    if (isShared_ || !(hasMode(kTileStoreWrite) || hasMode(kTileStoreCreate)) || !isGeoPackage()) return 0;
    std::lock_guard lock(shared_->mutex());
    SqliteDatabase& database = shared_->database();
    return shared_->inTransaction(
        [&] {
            // The drop comes before the snapshot so that the call can be repeated on the same
            // store. The view and the index follow in the same transaction.
            if (database.execute(sql::kMbmapDrop) != SQLITE_OK || database.execute(sql::kMbmapSnapshot) != SQLITE_OK) {
                setError(error, 15, 9);
                return -1;
            }
            if (database.execute(sql::kMbmapView) != SQLITE_OK) {
                setError(error, 15, 11);
                return -1;
            }
            if (database.execute(sql::kMbmapIndex) != SQLITE_OK) {
                setError(error, 15, 12);
                return -1;
            }
            return 0;
        },
        9, error);
}

// --- row writes --------------------------------------------------------------

int TileStore::storedRow(const TileRecord& record, int flip) const
{
    // Only a pure MBTiles store is flipped, and only when flip is 1; a kind that also has the
    // GeoPackage bit keeps its rows. At zoom 3, row 2 becomes 8 - 1 - 2 = 5, and flipping 5 gives
    // 2 again.
    const bool flipped = flip == 1 && (kind_ & kTileStoreMbtiles) && !(kind_ & kTileStoreGeoPackage);
    return flipped ? (1 << record.zoom) - 1 - record.row : record.row;
}

// Runs one bound write statement; anything but SQLITE_DONE is a failure. The result is kept before
// the reset, and the reset happens on success and failure alike, so the statement can be bound
// again for the next row.
int TileStore::writeStep(SqliteStatement& statement, int failure, ErrorInfo* error)
{
    if (!statement.isPrepared()) {
        setError(error, 15, failure);
        return -1;
    }
    const int result = shared_->stepBounded(statement);
    statement.reset();
    if (result == SQLITE_DONE) return 0;
    shared_->reportFailure(error, result, failure);
    return -1;
}

// Like the other methods ending in Locked, this expects the caller to hold the mutex and to have
// called beginWrite.
int TileStore::insertImageLocked(const TileRecord& record, ErrorInfo* error)
{
    insertImage_.bind(1, record.data);
    insertImage_.bind(2, record.tileId);
    return writeStep(insertImage_, 20, error);
}

int TileStore::insertMapLocked(const TileRecord& record, int flip, ErrorInfo* error)
{
    insertMap_.bind(1, record.tileId);
    bindAddress(insertMap_, 2, record.zoom, record.column, storedRow(record, flip));
    return writeStep(insertMap_, 21, error);
}

int TileStore::setTransparencyLocked(const TileRecord& record, ErrorInfo* error)
{
    // 2 stands for "not known" and is not stored; transparency() gives 2 back when it finds no row
    // for a tile.
    if (record.transparency == 2 || !shared_->hasTransparencyTable) return 0;
    upsertTransparency_.bind(1, record.tileId);
    upsertTransparency_.bind(2, record.transparency);
    return writeStep(upsertTransparency_, 22, error);
}

int TileStore::insertTile(const TileRecord& record, int flip, ErrorInfo* error)
{
    std::lock_guard lock(shared_->mutex());
    if (shared_->beginWrite(20, error) != 0) return -1;
    // The image goes in before the map row that refers to it, so a stop between the two leaves an
    // unused image, not an address without data.
    if (insertImageLocked(record, error) != 0 || insertMapLocked(record, flip, error) != 0 ||
        setTransparencyLocked(record, error) != 0)
        return -1;
    return shared_->endWrite(error);
}

int TileStore::writeImage(const TileRecord& record, int update, ErrorInfo* error)
{
    std::lock_guard lock(shared_->mutex());
    if (shared_->beginWrite(20, error) != 0) return -1;
    // An update replaces the data under an existing id and so changes every address that shares
    // it. If no row has the id, SQLite changes nothing and still reports SQLITE_DONE.
    if (update == 1) {
        updateImage_.bind(1, record.data);
        updateImage_.bind(2, record.tileId);
        if (writeStep(updateImage_, 20, error) != 0) return -1;
    } else if (insertImageLocked(record, error) != 0) {
        return -1;
    }
    return shared_->endWrite(error);
}

int TileStore::writeMapRow(const TileRecord& record, int update, int flip, ErrorInfo* error)
{
    std::lock_guard lock(shared_->mutex());
    if (shared_->beginWrite(21, error) != 0) return -1;
    // An update points an existing address at another tile id. The stored row is part of the
    // condition, so flip must be the same as when the row was inserted.
    if (update == 1) {
        updateMap_.bind(1, record.tileId);
        bindAddress(updateMap_, 2, record.zoom, record.column, storedRow(record, flip));
        if (writeStep(updateMap_, 21, error) != 0) return -1;
    } else if (insertMapLocked(record, flip, error) != 0) {
        return -1;
    }
    return shared_->endWrite(error);
}

int TileStore::setTransparency(const TileRecord& record, ErrorInfo* error)
{
    // Tested before beginWrite, so a call with nothing to store starts no write.
    // setTransparencyLocked tests again because insertTile calls it directly.
    if (record.transparency == 2 || !shared_->hasTransparencyTable) return 0;
    std::lock_guard lock(shared_->mutex());
    if (shared_->beginWrite(22, error) != 0 || setTransparencyLocked(record, error) != 0) return -1;
    return shared_->endWrite(error);
}

// --- look-ups ------------------------------------------------------------------

int TileStore::imageExists(const std::string& tileId)
{
    std::lock_guard lock(shared_->mutex());
    if (!imageExists_.isPrepared()) return 0;
    imageExists_.bind(1, tileId);
    const int result = shared_->stepBounded(imageExists_);
    imageExists_.reset();
    // Only a found row gives 1; an error while stepping gives 0, the same as a missing image.
    return result == SQLITE_ROW ? 1 : 0;
}

// Answers only for a resumed store, and 0 otherwise. y is compared with tile_row as it stands, so
// the caller passes the row as stored, already flipped where that applies.
int TileStore::hasTile(int z, int x, int y)
{
    if (!hasMode(kTileStoreReuse)) return 0;
    std::lock_guard lock(shared_->mutex());
    if (!resumeLookup_.isPrepared()) return 0;
    bindAddress(resumeLookup_, 1, z, x, y);
    const int result = shared_->stepBounded(resumeLookup_);
    resumeLookup_.reset();
    return result == SQLITE_ROW ? 1 : 0;
}

int TileStore::transparency(const TileRecord& record)
{
    if (!shared_->hasTransparencyTable) return 0;
    std::lock_guard lock(shared_->mutex());
    // A tile id takes precedence over the address. The address is used without a flip, so its row
    // must be the stored one.
    SqliteStatement& query = record.tileId ? transparencyById_ : transparencyByAddress_;
    if (!query.isPrepared()) return -1;
    if (record.tileId) query.bind(1, *record.tileId);
    else bindAddress(query, 1, record.zoom, record.column, record.row);
    const int result = shared_->stepBounded(query);
    // A row gives its value, no row gives 2 and any other result -1. The column is read before the
    // reset below, which ends the current row.
    const int value = result == SQLITE_ROW ? query.columnInt(0) : (result == SQLITE_DONE ? 2 : -1);
    query.reset();
    return value;
}

// Returns SQLite's own code: SQLITE_ROW with the tile filled in, SQLITE_DONE when the address has
// none, SQLITE_MISUSE when the handle was not opened for merging. Unless a row is found, out stays
// untouched.
int TileStore::readMergeTile(MergeTile* out, int z, int x, int y)
{
    std::lock_guard lock(shared_->mutex());
    if (!mergeRead_.isPrepared()) return SQLITE_MISUSE;
    bindAddress(mergeRead_, 1, z, x, y);
    const int result = shared_->stepBounded(mergeRead_);
    if (result == SQLITE_ROW) {
        *out = MergeTile{mergeRead_.columnText(0), z, x, y, {}, 0};
        // The span points into memory that SQLite owns and may free at the reset, so the bytes are
        // copied first.
        const std::span<const uint8_t> data = mergeRead_.columnBlob(1);
        out->data.assign(data.begin(), data.end());
    }
    mergeRead_.reset();
    return result;
}

// Works as a cursor: the statement is not reset after a row, so the next call goes on to the next
// tile. Callers using the same handle share this position. The query has no ORDER BY, so no order
// may be relied on, and the tile id is left unset.
int TileStore::readNextTile(MergeTile* out)
{
    std::lock_guard lock(shared_->mutex());
    if (!readAll_.isPrepared()) return SQLITE_MISUSE;
    const int result = shared_->stepBounded(readAll_);
    if (result == SQLITE_ROW) {
        *out = MergeTile{std::nullopt, readAll_.columnInt(0), readAll_.columnInt(1), readAll_.columnInt(2), {}, 0};
        const std::span<const uint8_t> data = readAll_.columnBlob(3);
        out->data.assign(data.begin(), data.end());
    } else {
        // Reset at the end or after an error, so that the next call starts the scan again and the
        // finished read no longer holds its lock on the database.
        sqlite3_reset(readAll_.get());
    }
    return result;
}
