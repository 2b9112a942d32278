/*
 * Runs one thread that merges its share of a detail tile set into the base. The coordinator
 * assigns a detail under the shared mutex and wakes the thread, which merges with the mutex
 * released and then reports through the shared active count. Each detail row is inserted, put in a
 * gap, written over the base image or composited with it, depending on what the base holds at that
 * address and on the tile's transparency. A failure ends the thread and leaves its reason, if one
 * was set, in the worker's error.
 */
#include "render/merge/tile_merge_worker.h"

#include <mutex>
#include <new>
#include <vector>

#include "job/tiling_job.h"
#include "render/merge/tile_merge_codec.h"
#include "render/pixels/tile_compositing.h"
#include "render/sqlite/sqlite_handle.h"
#include "render/sqlite/tile_store.h"

namespace {

// The doubled percent sign survives formatting as SQL's modulo: worker 1 of 4 takes columns 1, 5,
// 9 and so on. The inner join drops map rows whose image does not exist.
constexpr char kDetailRows[] =
    "SELECT    m.zoom_level,   m.tile_column,   m.tile_row,   m.tile_id,   i.tile_data FROM map m JOIN images i ON "
    "m.tile_id = i.tile_id WHERE m.tile_id != 'background' AND m.tile_column %% %d = %d AND %s";

}  // namespace

// One detail tile with its own copy of the bytes.
struct MergeWorker::DetailRow {
    int zoom = 0;
    int column = 0;
    int row = 0;
    std::string tileId;
    std::vector<uint8_t> data;
};

MergeWorker::MergeWorker(TilingJob& job, MergeCoordination& coordination, int index, int workerCount,
                         TileSize tileSize, std::string insideGrid)
    : job_(job),
      coordination_(coordination),
      index_(index),
      workerCount_(workerCount),
      tileSize_(tileSize),
      insideGrid_(std::move(insideGrid))
{
}

MergeWorker::~MergeWorker()
{
    // Blocks until run returns, which takes kStop or a failed merge; an idle thread must also be
    // woken to see the new state.
    join();
}

void MergeWorker::start()
{
    thread_ = std::thread([this] { run(); });
}

void MergeWorker::join()
{
    // The test allows a second join, or one on a worker that was never started.
    if (thread_.joinable()) thread_.join();
}

void MergeWorker::assign(TileStore& base, TileStore& detail, bool reencode)
{
    base_ = &base;
    detail_ = &detail;
    reencode_ = reencode;
    // Restarts the count for the new detail. Relaxed order is enough because the count guards no
    // other data.
    taken_.store(0, std::memory_order_relaxed);
    state_ = kWork;
}

bool MergeWorker::shouldStop() const
{
    return coordination_.abandon.load(std::memory_order_relaxed) || job_.isCancelled();
}

void MergeWorker::run()
{
    // The mutex is held throughout the loop except while merging, so the state is tested and
    // changed under it.
    std::unique_lock lock(coordination_.mutex);
    for (;;) {
        while (state_ == kIdle) coordination_.workReady.wait(0);
        if (state_ == kStop) return;
        // Released so that workers merge side by side. The merge reads base_, detail_ and
        // reencode_ without the lock, so no new detail may be assigned until this one is finished.
        lock.unlock();
        const int result = mergeTile();
        lock.lock();
        if (result != 0) {
            // The thread ends here and takes no further work; -1 tells the coordinator not to wait
            // for the rest.
            coordination_.activeCount = -1;
            coordination_.done.broadcast();
            return;
        }
        // The state may have become kStop during the merge; setting it to kIdle regardless would
        // lose the stop and leave the thread waiting.
        if (state_ == kWork) state_ = kIdle;
        // Three busy workers count 3, 2, 1, 0, and the last one wakes the coordinator. The test
        // keeps a -1 from a failed worker in place.
        if (coordination_.activeCount > 0) --coordination_.activeCount;
        if (coordination_.activeCount <= 0) coordination_.done.broadcast();
    }
}

int MergeWorker::mergeTile()
{
    std::unique_ptr<TileStore> base;
    std::unique_ptr<TileStore> detail;
    if (TileStore::openShared(&base, *base_, 0, 0, nullptr) != 0) {
        setError(&error_, 12, 3, base_->path());
        return -1;
    }
    if (TileStore::openShared(&detail, *detail_, 0, 0, nullptr) != 0) {
        setError(&error_, 12, 3, detail_->path());
        return -1;
    }
    int result = 0;
    try {
        // The codec lives inside the try block, so it is destroyed before the stores are closed.
        // The catch matters because an exception that leaves a thread's function ends the program.
        MergeTileCodec codec(job_, tileSize_, index_);
        result = mergeShare(*base, *detail, codec);
    } catch (const std::bad_alloc&) {
        setError(&error_, 12, 27, detail_->path());
        result = -1;
    }
    TileStore::close(detail, false, nullptr);
    TileStore::close(base, false, nullptr);
    return result;
}

int MergeWorker::mergeShare(TileStore& base, TileStore& detail, MergeTileCodec& codec)
{
    SqliteStatement rows;
    const std::string query = formatText(kDetailRows, workerCount_, index_, insideGrid_.c_str());
    if (rows.prepare(detail.connection(), query.c_str()) != SQLITE_OK) {
        setError(&error_, 12, 4, detail.path());
        return -1;
    }
    int step = SQLITE_ROW;
    DetailRow row;
    while ((step = rows.step()) == SQLITE_ROW) {
        // Stops with -1 but sets no error, so a cancelled merge carries no message from here.
        if (shouldStop()) return -1;
        taken_.fetch_add(1, std::memory_order_relaxed);
        row.zoom = rows.columnInt(0);
        row.column = rows.columnInt(1);
        row.row = rows.columnInt(2);
        row.tileId = rows.columnText(3).value_or("");
        const std::span<const uint8_t> bytes = rows.columnBlob(4);
        // SQLite's blob memory lasts only until the statement steps on, so the bytes are copied;
        // the vector's storage is reused from row to row.
        row.data.assign(bytes.begin(), bytes.end());
        if (mergeRow(row, base, detail, codec) != 0) return -1;
    }
    // The loop also ends on a read error, and only SQLITE_DONE means that the whole share was
    // seen.
    if (step != SQLITE_DONE) {
        setError(&error_, 12, 8, detail.path());
        return -1;
    }
    return 0;
}

int MergeWorker::mergeRow(DetailRow& row, TileStore& base, TileStore& detail, MergeTileCodec& codec)
{
    TileRecord record{row.tileId, row.zoom, row.column, row.row, row.data, 2};
    // Decides the path for an occupied address: 2 replaces the base image without decoding either
    // tile, other non-negative values lead to compositing, and a negative one is a failure.
    record.transparency = detail.transparency(record);
    if (record.transparency < 0) {
        setError(&error_, 12, 10, row.tileId);
        return -1;
    }
    MergeTile baseTile;
    const int found = base.readMergeTile(&baseTile, row.zoom, row.column, row.row);
    // SQLITE_DONE means the base has no row at this address. A row without a tile id is a gap,
    // handled further down.
    if (found == SQLITE_DONE) return insertNewTile(record, base, codec);
    if (found != SQLITE_ROW) {
        setError(&error_, 12, 9, row.tileId);
        return -1;
    }
    if (!baseTile.tileId) return fillGapTile(record, base, codec);
    if (record.transparency == 2) return replaceBaseImage(*baseTile.tileId, record, base, codec);
    return compositeOverBase(baseTile, record, base, codec);
}

// Both stores count their rows the same way: no flipping.
int MergeWorker::insertNewTile(TileRecord& record, TileStore& base, MergeTileCodec& codec)
{
    if (reencode_ && reencode(record, codec) != 0) return -1;
    return base.insertTile(record, 0, &error_);
}

// The base's address pointed at the shared background: the detail's image
// takes its place under the detail's own id, with its transparency row.
int MergeWorker::fillGapTile(TileRecord& record, TileStore& base, MergeTileCodec& codec)
{
    if (reencode_ && reencode(record, codec) != 0) return -1;
    // The image goes in before the map row, so the address is not pointed at an id whose image
    // failed to be written.
    if (base.writeImage(record, 0, &error_) != 0 || base.writeMapRow(record, 1, 0, &error_) != 0) return -1;
    return base.setTransparency(record, &error_);
}

int MergeWorker::replaceBaseImage(const std::string& baseTileId, TileRecord& record, TileStore& base,
                                  MergeTileCodec& codec)
{
    if (reencode_ && reencode(record, codec) != 0) return -1;
    TileRecord replaced = record;
    // Only the image under the base's id changes; the address already points at that id, so no map
    // row is written. Working on a copy leaves the caller's record with its own id.
    replaced.tileId = baseTileId;
    return base.writeImage(replaced, 1, &error_);
}

int MergeWorker::reencode(TileRecord& record, MergeTileCodec& codec)
{
    if (reencodeTile(codec, record, &error_) == 0) return 0;
    appendErrorDetail(&error_, detail_->path(), codec.lastFailure());
    return -1;
}

int MergeWorker::failDecode(int code, const std::string& tileId, const TileStore& store,
                            const MergeTileCodec& codec)
{
    setError(&error_, 12, code, tileId);
    appendErrorDetail(&error_, store.path(), codec.lastFailure());
    return -1;
}

int MergeWorker::compositeOverBase(const MergeTile& baseTile, TileRecord& record, TileStore& base,
                                   MergeTileCodec& codec)
{
    TileBufferPtr upper = codec.acquire();
    TileBufferPtr lower = codec.acquire();
    // The work sits in a function of its own so that its many early returns all come back here and
    // both buffers go back to the codec.
    const int result = compositeDecoded(baseTile, record, base, codec, *upper, *lower);
    codec.release(std::move(upper));
    codec.release(std::move(lower));
    // Reached only after the buffers are released; the detail tile is then handled like one with
    // transparency 2.
    if (result == 1) return replaceBaseImage(*baseTile.tileId, record, base, codec);
    return result;
}

// 0 once the composite is written, 1 when the detail has no alpha band and
// replaces the base image, -1 on failure.
int MergeWorker::compositeDecoded(const MergeTile& baseTile, const TileRecord& record, TileStore& base,
                                  MergeTileCodec& codec, TileBuffer& upper, TileBuffer& lower)
{
    const std::string id = record.tileId.value_or("");
    const int detailBands = codec.decode(MergeTileCodec::kDetail, record.data, upper);
    if (detailBands == MergeTileCodec::kNotAnImage) return failDecode(0, id, *detail_, codec);
    if (detailBands < 0) return failDecode(1, id, *detail_, codec);
    // Three bands leave nothing of the base to show through, so the base tile is not even decoded.
    if (detailBands == 3) return 1;
    const int baseBands = codec.decode(MergeTileCodec::kMaster, baseTile.data, lower);
    // The error carries the detail's tile id here too; the store passed along tells that the
    // base's image was the one that failed.
    if (baseBands == MergeTileCodec::kNotAnImage) return failDecode(11, id, *base_, codec);
    if (baseBands < 0) return failDecode(12, id, *base_, codec);
    // The result ends up in lower, the buffer encoded next. This encoding happens whether or not
    // reencode_ is set.
    compositeTileOver(job_, upper, lower);
    bool opaque = false;
    if (codec.encode(lower, &opaque) != 0) {
        setError(&error_, 12, 13);
        appendErrorDetail(&error_, base_->path(), codec.lastFailure());
        return -1;
    }
    // Keeps the base's tile id, so the composite takes the place of the image that the address
    // already uses.
    const TileRecord merged{baseTile.tileId, record.zoom, record.column, record.row, codec.output(), 2};
    return base.writeImage(merged, 1, &error_);
}
