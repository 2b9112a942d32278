/*
 * Opens and closes the run's tile store. Opening settles the output path and the store kind before
 * it claims the output, so a job that fails either test leaves no claim behind.
 */
#include "render/store/main_store.h"

#include "job/options/option_types.h"
#include "job/tiling_job.h"
#include "render/store/run_output.h"

int tileStoreKindOf(const TilingJob& job)
{
    int kind = 0;
    switch (job.storeKind()) {
    case kStoreMbtiles:
    case kStoreCloud:
    case kStoreMobile: kind = kTileStoreMbtiles; break;
    case kStoreGeopackage: kind = kTileStoreGeoPackage; break;
    case kStoreSqlite: kind = kTileStorePlain; break;
    default: return 0;
    }
    return job.inputKind() == 2 ? kind | kTileStoreVector : kind;
}

std::unique_ptr<TileStore> openMainStore(TilingJob& job, ErrorInfo* error)
{
    std::string path;
    if (job.outputPath(&path) != 0) {
        setError(error, 2, 3);
        return nullptr;
    }
    const int kind = tileStoreKindOf(job);
    if (kind == 0) {
        setError(error, 1, 0, path + ": A folder output has no tile store.");
        return nullptr;
    }
    int mode = kTileStoreWrite | kTileStoreCreate;
    if (job.runFlags().resume != 0) mode |= kTileStoreReuse;
    // The claim has to come before the open: it judges whether the run owns the output by what
    // stands at the path, and the open may create a file there.
    claimRunOutput(job);
    std::unique_ptr<TileStore> store;
    if (TileStore::open(&store, path, mode, kind, error) != 0) return nullptr;
    return store;
}

int closeMainStore(std::unique_ptr<TileStore> store, bool flush, const TilingJob& job, ErrorInfo* error)
{
    if (!store) return 0;
    int result = 0;
    // A failed view is remembered instead of returned, so that the store below is still closed.
    if (flush && job.mbtilesCompatible() != 0 && store->createMbtilesCompatibleView(error) != 0) result = -1;
    if (TileStore::close(store, flush, error) != 0) return -1;
    return result;
}
