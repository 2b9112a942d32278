/*
 * Writes one worker's tiles as rows through a shared handle on the main store. A normal tile is
 * inserted with its image; the background image is stored under kBackgroundTileId, and a gap tile
 * then adds just a map row naming that id. The job is held by reference and must outlive the sink.
 */
#include "render/store/sqlite_tile_sink.h"

#include "job/options/option_types.h"
#include "job/tiling_job.h"

std::unique_ptr<SqliteTileSink> SqliteTileSink::open(const TilingJob& job, int storeKind, TileStore& mainStore,
                                                     ErrorInfo* error)
{
    std::unique_ptr<TileStore> shared;
    if (TileStore::openShared(&shared, mainStore, 0, 0, error) != 0) return nullptr;
    return std::unique_ptr<SqliteTileSink>(new SqliteTileSink(job, storeKind, std::move(shared)));
}

SqliteTileSink::SqliteTileSink(const TilingJob& job, int storeKind, std::unique_ptr<TileStore> store)
    : job_(job), storeKind_(storeKind), store_(std::move(store))
{
}

SqliteTileSink::~SqliteTileSink()
{
    // A destructor has no way to report a failure, so no error is asked for.
    TileStore::close(store_, false, nullptr);
}

int SqliteTileSink::writeTile(std::span<const uint8_t> bytes, int z, int x, int y, const std::string& extension,
                              bool opaque, ErrorInfo* error)
{
    const TileRecord record{tileIdText(z, x, y), z, x, y, bytes, opaque ? 2 : 0};
    return store_->insertTile(record, 1, error);
}

bool SqliteTileSink::hasTile(int z, int x, int y, const std::string& extension)
{
    // For the mbtiles kind the lookup counts rows from the opposite edge: at zoom 3, row 1 is
    // looked up as 8 - 1 - 1 = 6. Other kinds use the row as given.
    const int storedRow = storeKind_ == kStoreMbtiles ? (1 << z) - 1 - y : y;
    return store_->hasTile(z, x, storedRow) == 1;
}

int SqliteTileSink::storeBackground(std::span<const uint8_t> bytes, const std::string& extension, ErrorInfo* error)
{
    // A resumed run keeps the background image it finds, which gap rows from the earlier run may
    // already name. Any answer but 1 leads to writing it again.
    if (job_.runFlags().resume != 0 && store_->imageExists(kBackgroundTileId) == 1) return 0;
    const TileRecord background{kBackgroundTileId, 0, 0, 0, bytes, 1};
    if (store_->writeImage(background, 0, error) != 0) return -1;
    return store_->setTransparency(background, error);
}

int SqliteTileSink::writeBackgroundAt(int z, int x, int y, std::span<const uint8_t> background,
                                      const std::string& extension, uint64_t* storedBytes, ErrorInfo* error)
{
    // The record carries no bytes and the background argument is not used: the image is reached by
    // its id, which is why the gap reports 0 stored bytes.
    const TileRecord gap{kBackgroundTileId, z, x, y, {}, 2};
    if (store_->writeMapRow(gap, 0, 1, error) != 0) return -1;
    *storedBytes = 0;
    return 0;
}

int SqliteTileSink::writeFile(std::span<const uint8_t> bytes, const std::string& name, ErrorInfo* error)
{
    setError(error, 1, 0, store_->path() + ": " + name + " cannot be written into a tile store.");
    return -1;
}
