#pragma once
// An SQLite tile store: an MBTiles file, a GeoPackage or the plain layout,
// all with the deduplicating `images` and `map` tables, a `metadata` table
// and an `images_transparency` table (see tile_store_schema.h).
//
// A store is opened by one owner handle, which holds the file's single
// connection. Render workers take shared handles on it (openShared): each
// prepares its own statements, and every use of the connection is ordered
// by the connection's mutex. Only the owner finishes the file (indexes,
// views, GeoPackage contents row) and closes the connection, after every
// shared handle is closed.

#include <chrono>
#include <memory>
#include <span>
#include <string>

#include <sqlite3.h>

#include "job/base/error_info.h"
#include "render/sqlite/sqlite_handle.h"
#include "render/sqlite/tileset_metadata.h"

class StoreConnection;
class VectorLayer;

// Flavour bits of a store.
enum TileStoreKind : int {
    kTileStoreMbtiles = 1,     // MBTiles: map rows counted from the bottom (TMS)
    kTileStoreGeoPackage = 2,  // GeoPackage: map rows counted from the top
    kTileStorePlain = 4,       // only the shared tables, rows counted from the top
    kTileStoreVector = 8,      // vector tiles, added to one of the three above
};

// Open-mode bits.
enum TileStoreMode : int {
    kTileStoreRead = 1,
    kTileStoreWrite = 2,
    kTileStoreCreate = 4,
    kTileStoreMerge = 8,
    kTileStoreReuse = 16,  // resume an existing store
};

class TileStore {
public:
    // Opens or creates the file. 0, or -1 with the error filled and *out untouched.
    static int open(std::unique_ptr<TileStore>* out, const std::string& path, int mode, int kind,
                    ErrorInfo* error);
    // A second handle on the owner's connection, with its own statements;
    // mode 0 or kind 0 take the owner's. 0 or -1.
    static int openShared(std::unique_ptr<TileStore>* out, TileStore& owner, int mode, int kind,
                          ErrorInfo* error);
    // Closes the handle; the owner first finishes a created store when
    // flushing, commits the written rows and closes the connection. Sets the
    // pointer to null on success; a null store gives 0. 0, or -1 with the
    // store left open.
    static int close(std::unique_ptr<TileStore>& store, bool flush, ErrorInfo* error);
    // Creates `path` with mode write and create and the source's kind, and
    // copies every metadata row of the source. 0, -1, or -5 when copying
    // failed (the new store is then closed).
    static int createWithMetadataOf(std::unique_ptr<TileStore>* out, TileStore& source, const std::string& path,
                                    ErrorInfo* error);

    // Closes without flushing and without reporting: shared handles drop
    // their statements, the owner commits and closes the connection once no
    // shared handle needs it any more.
    ~TileStore();
    TileStore(const TileStore&) = delete;
    TileStore& operator=(const TileStore&) = delete;

    // The store's metadata, read once (then shared by every handle), or
    // null with the error filled.
    std::shared_ptr<const TilesetMetadata> readMetadata(ErrorInfo* error);
    // Replaces the metadata table in one transaction (and, for a
    // GeoPackage with a crs, its SRS, tile matrix set and tile matrices);
    // the record becomes the store's metadata. 0 or -1.
    int writeMetadata(const TilesetMetadata& record, ErrorInfo* error);
    // For a vector GeoPackage: the layer rows (ids 1.. in the given order,
    // with name, description and zoom range) and the field rows of each
    // output layer and its links, one per distinct field name, replacing
    // the rows an earlier run of the same tile table left. 0, or -1 with the
    // error filled; a field row that fails is reported and skipped.
    int insertVectorLayers(std::span<const VectorLayer* const> layers, ErrorInfo* error);
    // The number of tiles, counted once in read mode; without the read bit
    // the recorded count (0 until counted).
    int tileCount(ErrorInfo* error);

    // Image row, map row (row flipped for MBTiles when flip is 1) and
    // transparency row of one tile. 0 or -1.
    int insertTile(const TileRecord& record, int flip, ErrorInfo* error);
    // Inserts the image row, or with update 1 replaces the bytes of the
    // record's tile_id. 0 or -1.
    int writeImage(const TileRecord& record, int update, ErrorInfo* error);
    // Inserts the map row, or with update 1 points the existing address at
    // the record's tile_id. 0 or -1.
    int writeMapRow(const TileRecord& record, int update, int flip, ErrorInfo* error);
    // Records the transparency marker, unless it is 2 or the store has no
    // transparency table. 0 or -1.
    int setTransparency(const TileRecord& record, ErrorInfo* error);

    // 1 when an image row has this tile_id, else 0.
    int imageExists(const std::string& tileId);
    // 1 when the stored address (z, x, y) has a map row; answers only for a
    // store opened to resume (else 0).
    int hasTile(int z, int x, int y);
    // The stored transparency (0 or 1), 2 without a row, -1 on an SQLite
    // error, 0 when the store has no transparency table; by the record's
    // tile_id when it has one, else by its address.
    int transparency(const TileRecord& record);
    // SQLITE_ROW with the tile (no id and no bytes for the shared
    // background), SQLITE_DONE when there is none, else SQLite's error.
    int readMergeTile(MergeTile* out, int z, int x, int y);
    // The next tile of the read-all query in read mode: SQLITE_ROW,
    // SQLITE_DONE at the end, else SQLite's error.
    int readNextTile(MergeTile* out);

    // For an owner GeoPackage opened to write: (re)builds the snapshot table
    // mbmap with MBTiles row numbers and the view `tiles` over it. 0 or -1.
    int createMbtilesCompatibleView(ErrorInfo* error);
    // Commits the rows written so far. 0 or -1.
    int commit(ErrorInfo* error);
    // Holds one transaction on the store's connection: every write of every
    // handle on it, metadata included, is kept or undone together by
    // endAtomicWrites; nothing is committed in between. 0 or -1.
    int beginAtomicWrites(ErrorInfo* error);
    // Commits (keep) or rolls back the held transaction; after a rollback the
    // metadata is read from the file again. 0 or -1.
    int endAtomicWrites(bool keep, ErrorInfo* error);

    bool isMbtiles() const { return isMbtiles_; }
    bool isGeoPackage() const { return (kind_ & kTileStoreGeoPackage) != 0; }
    bool isShared() const { return isShared_; }
    int mode() const { return mode_; }
    int kind() const { return kind_; }
    const std::string& path() const;
    sqlite3* connection() const;

    // How long one attempt of a write waits for another program's lock
    // (5000 ms unless changed); writes make a few attempts, then fail with
    // an error naming the file.
    void setBusyTimeout(std::chrono::milliseconds timeout);

private:
    TileStore(std::shared_ptr<StoreConnection> connection, int mode, int kind, bool shared);

    bool hasMode(int bit) const { return (mode_ & bit) != 0; }
    // Whether creation keeps the tables a resumed store has already.
    bool keepsExistingTables() const { return hasMode(kTileStoreReuse) && !startOver_; }
    int storedRow(const TileRecord& record, int flip) const;

    int refuseForeignStore(ErrorInfo* error);
    int prepareSchema(ErrorInfo* error);
    int applySettings(ErrorInfo* error);
    int createTables(ErrorInfo* error);
    int createSchema(ErrorInfo* error);
    int createGeoPackageTables(ErrorInfo* error);
    int createVectorExtension(ErrorInfo* error);
    int detectTables(ErrorInfo* error);
    int repairForResume(ErrorInfo* error);
    int prepareStatements(ErrorInfo* error);
    int prepareReadStatements(ErrorInfo* error);
    int prepareWriteStatements(ErrorInfo* error);
    int prepare(SqliteStatement& statement, const char* sql, int failure, ErrorInfo* error);
    int finishSchema(ErrorInfo* error);
    int insertContentsRow(ErrorInfo* error);
    int closeHandle(bool flush, ErrorInfo* error);

    int writeStep(SqliteStatement& statement, int failure, ErrorInfo* error);
    int insertImageLocked(const TileRecord& record, ErrorInfo* error);
    int insertMapLocked(const TileRecord& record, int flip, ErrorInfo* error);
    int setTransparencyLocked(const TileRecord& record, ErrorInfo* error);

    std::shared_ptr<TilesetMetadata> loadMetadata(ErrorInfo* error);
    int readMetadataRows(SqliteStatement& rows, TilesetMetadata& record, ErrorInfo* error);
    int writeMetadataRows(const TilesetMetadata& record, ErrorInfo* error);
    int writeGeoPackageSrs(const TilesetMetadata& record, int* srsId, ErrorInfo* error);
    int writeTileMatrices(const TilesetMetadata& record, int srsId, ErrorInfo* error);
    int copyMetadataInto(TileStore& target, ErrorInfo* error);
    int writeVectorLayerRows(std::span<const VectorLayer* const> layers, ErrorInfo* error);

    // Declared first: the statements below are finalised before the
    // connection may close.
    std::shared_ptr<StoreConnection> shared_;
    int mode_ = 0;
    int kind_ = 0;
    bool isShared_ = false;
    bool isMbtiles_ = false;
    // Resuming an unstarted store: it is made anew (StoreFileFacts).
    bool startOver_ = false;

    SqliteStatement readAll_;
    SqliteStatement resumeLookup_;
    SqliteStatement imageExists_;
    SqliteStatement mergeRead_;
    SqliteStatement tileIdLookup_;
    SqliteStatement transparencyById_;
    SqliteStatement transparencyByAddress_;
    SqliteStatement allTransparencies_;
    SqliteStatement insertMap_;
    SqliteStatement insertImage_;
    SqliteStatement updateMap_;
    SqliteStatement updateImage_;
    SqliteStatement upsertTransparency_;
};
