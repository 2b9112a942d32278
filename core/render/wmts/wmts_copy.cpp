/*
 * Downloads the tiles of a prepared plan and stores them as received. TilingJob::copyWmtsTiles
 * opens the main store if the output is no folder, runs a WmtsTileCopy and then closes the store
 * and settles the output. Within the copy, setUp creates the workers and copyTiles starts one
 * thread for each; the threads draw addresses from the shared WmtsTileSequence while the calling
 * thread reports progress and watches for a cancel. The mutex guards the sequence, the counters
 * and the first error, and the atomic stop flag ends both the loops and running transfers.
 */
#include "render/wmts/wmts_copy.h"

#include "render/sqlite/tile_store.h"
#include "render/store/main_store.h"
#include "render/store/run_output.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <span>

#include "job/base/utilities.h"
#include "job/schemes/tile_grid.h"
#include "job/tasks/task_file.h"
#include "job/tiling_job.h"
#include "render/describe/side_files.h"
#include "render/store/store_writer.h"
#include "render/wmts/wmts_capabilities.h"
#include "render/wmts/wmts_http.h"

namespace {

// Both ends of a range belong to it, so equal minimum and maximum still mean one column or row.
bool isEmpty(const TileRange& range)
{
    return range.minColumn > range.maxColumn || range.minRow > range.maxRow;
}

bool crossesAntimeridian(const TilingJob& job)
{
    const TileGrid* grid = job.preparedGrid();
    return grid && grid->crossesAntimeridian;
}

// The folder bitmap range of one zoom, as the raster loop gives it.
BitmapRange bitmapRangeOf(const TilingJob& job, int zoom)
{
    // The ranges are indexed by the zoom number itself, not by its distance from the minimum zoom.
    const TileRange& range = job.plan().ranges[static_cast<size_t>(zoom)];
    if (crossesAntimeridian(job)) return {0, worldColumnCount(*job.preparedGrid(), zoom) - 1};
    // With this naming the rows, not the columns, form the range handed to the writer.
    if (job.tileNaming() == kTileNamingZyx) return {range.minRow, range.maxRow};
    return {range.minColumn, range.maxColumn};
}

}  // namespace

// --- the tile sequence ------------------------------------------------------------------------------

WmtsTileSequence::WmtsTileSequence(const TilingJob& job) : job_(job), wholeRows_(crossesAntimeridian(job))
{
    // Starts at the deepest zoom that has tiles. If none has, zoom_ stays at -1 and next returns
    // false from the first call.
    for (int zoom = job.plan().maxZoom; zoom >= job.plan().minZoom; --zoom) {
        if (startZoom(zoom)) return;
    }
    zoom_ = -1;
}

// Puts the cursor on the first tile of the zoom. An empty range leaves the cursor untouched, so
// the caller can go on to try the next zoom.
bool WmtsTileSequence::startZoom(int zoom)
{
    const TileRange& range = job_.plan().ranges[static_cast<size_t>(zoom)];
    if (isEmpty(range)) return false;
    zoom_ = zoom;
    row_ = range.minRow;
    lastRow_ = range.maxRow;
    firstColumn_ = wholeRows_ ? 0 : range.minColumn;
    lastColumn_ = wholeRows_ ? worldColumnCount(*job_.preparedGrid(), zoom) - 1 : range.maxColumn;
    column_ = firstColumn_;
    return true;
}

// Hands out the tile under the cursor and moves on. Columns 3 to 4 and rows 7 to 8 come as (3,7),
// (4,7), (3,8), (4,8). It takes no lock itself, so concurrent callers must hold one.
bool WmtsTileSequence::next(TileAddress* tile)
{
    while (zoom_ >= 0) {
        if (column_ > lastColumn_) {
            column_ = firstColumn_;
            ++row_;
        }
        if (row_ <= lastRow_) {
            *tile = TileAddress{zoom_, column_++, row_};
            return true;
        }
        // startZoom sets zoom_ when it finds tiles, and the outer loop then serves them. Below the
        // minimum zoom, -1 marks the end, and later calls return false as well.
        int zoom = zoom_ - 1;
        while (zoom >= job_.plan().minZoom && !startZoom(zoom)) --zoom;
        if (zoom < job_.plan().minZoom) zoom_ = -1;
    }
    return false;
}

// --- the copy -------------------------------------------------------------------------------------------

struct WmtsTileCopy::Worker {
    std::unique_ptr<HttpFetcher> fetcher;
    std::unique_ptr<StoreWriter> writer;
    // Reused from tile to tile, so its memory need not be allocated anew for each download.
    std::vector<uint8_t> body;
    int currentZoom = -1;
    // Filled by the worker's thread without the lock, then swapped into firstError_ under the
    // mutex if it is the first failure.
    ErrorInfo error;
    std::thread thread;
};

WmtsTileCopy::WmtsTileCopy(TilingJob& job, TileStore* mainStore) : job_(job), mainStore_(mainStore), sequence_(job) {}

// Joins threads still running when run is left early; destroying a joinable std::thread would end
// the program.
WmtsTileCopy::~WmtsTileCopy()
{
    stopWorkers();
}

void WmtsTileCopy::stopWorkers()
{
    // The flag must be set before the joins, or they would wait for all remaining tiles. A second
    // call finds no joinable thread and does nothing.
    stop_ = true;
    for (auto& worker : workers_) {
        if (worker->thread.joinable()) worker->thread.join();
    }
}

int WmtsTileCopy::run(ErrorInfo* error)
{
    if (setUp(error) != 0) return -1;
    return copyTiles(error);
}

int WmtsTileCopy::setUp(ErrorInfo* error)
{
    std::string tileTemplate;
    job_.wmtsTileTemplate(&tileTemplate);
    address_ = WmtsTileAddress::parse(tileTemplate);
    if (!address_) {
        setError(error, 6, 6);
        return -1;
    }
    if (job_.wmtsTileExtension(&extension_) != 0) {
        setError(error, 6, 7, "tile extension");
        return -1;
    }
    opaque_ = isOpaqueTileExtension(extension_) ? 1 : 0;

    std::string output;
    job_.outputPath(&output);
    if (job_.storeKind() == kStoreFolder && makeOutputFolder(job_) != 0) {
        setErrorWithSystemMessage(error, 9, 7, output);
        return -1;
    }
    const double tileCount = job_.plan().tileCount;
    // No more workers than tiles, and at least one: 3 tiles with 8 threads give 3 workers, 0 tiles
    // give 1. The side files below rely on that first worker.
    const int workerCount = static_cast<int>(std::clamp<double>(tileCount, 1.0, std::max(1, job_.plan().threadCount)));
    for (int i = 0; i < workerCount; ++i) {
        auto worker = std::make_unique<Worker>();
        worker->writer = StoreWriter::create(job_, mainStore_, error);
        if (!worker->writer) return -1;
        worker->fetcher = HttpFetcher::create();
        if (!worker->fetcher) {
            setError(error, 6, 2);
            return -1;
        }
        worker->fetcher->setAbortFlag(&stop_);
        workers_.push_back(std::move(worker));
    }

    std::string formatArguments;
    TileFormatOptions::toArguments(formatArguments, job_);
    // No thread runs yet, so the first worker's writer can be borrowed here without a lock.
    if (job_.storeKind() != kStoreSqlite &&
        writeSideFiles(job_, *workers_.front()->writer, formatArguments, error) != 0) {
        return -1;
    }
    return 0;
}

int WmtsTileCopy::copyTiles(ErrorInfo* error)
{
    const double total = job_.plan().tileCount;
    job_.reportProgress(kStageRendering, 0, total);
    {
        // Must be set before the first thread starts: a worker that finishes at once counts it
        // down, and the wait loop below ends when it reaches 0.
        std::lock_guard lock(mutex_);
        running_ = static_cast<int>(workers_.size());
    }
    for (auto& worker : workers_) worker->thread = std::thread(&WmtsTileCopy::work, this, std::ref(*worker));

    bool cancelled = false;
    std::unique_lock lock(mutex_);
    while (running_ > 0) {
        // Workers signal each tile; the timeout makes sure a cancel is noticed even while every
        // download is slow.
        changed_.wait_for(lock, std::chrono::milliseconds(1000));
        const double done = done_;
        // The job's callbacks run without the mutex, so a slow one does not hold up the workers.
        lock.unlock();
        if (job_.isCancelled()) {
            cancelled = true;
            stop_ = true;
        }
        job_.reportProgress(kStageRendering, done, total);
        lock.lock();
    }
    lock.unlock();
    // Once the threads are joined, the writers' counts and failed_ can be read without a lock.
    stopWorkers();

    // Tiles written before a failure or a cancel are counted too.
    for (auto& worker : workers_) job_.addWrittenCounts(worker->writer->tileCount(), worker->writer->byteCount());
    if (failed_) {
        swapError(error, &firstError_);
        return -1;
    }
    if (cancelled) return -1;
    job_.reportProgress(kStageRendering, total, total);
    return 0;
}

void WmtsTileCopy::work(Worker& worker)
{
    for (;;) {
        TileAddress tile;
        {
            // Held only while a tile is taken, so downloads run side by side.
            std::lock_guard lock(mutex_);
            if (stop_ || !sequence_.next(&tile)) break;
        }
        const int result = copyTile(worker, tile);
        // Lasts to the end of this pass. The break below releases it before the lock after the
        // loop is taken; std::mutex cannot be locked twice by one thread.
        std::lock_guard lock(mutex_);
        if (result != 0) {
            // A transfer cut short by a stop is no failure of its own.
            if (!stop_) {
                // Reached once at most: stop_ is set under the same lock, so a worker that fails
                // later finds it set and keeps its error to itself.
                failed_ = true;
                swapError(&firstError_, &worker.error);
            }
            stop_ = true;
            break;
        }
        // Tiles already stored and tiles the service lacks count as done too, as copyTile returns
        // 0 for them.
        done_ += 1.0;
        changed_.notify_all();
    }
    std::lock_guard lock(mutex_);
    --running_;
    changed_.notify_all();
}

int WmtsTileCopy::copyTile(Worker& worker, const TileAddress& tile)
{
    // The sequence never returns to a deeper zoom, so each worker prepares a zoom once at most,
    // before its first lookup or write there.
    if (worker.currentZoom != tile.z) {
        const BitmapRange range = bitmapRangeOf(job_, tile.z);
        worker.writer->prepareBitmaps(tile.z, std::span(&range, 1));
        worker.currentZoom = tile.z;
    }
    // A resumed copy asks before it downloads.
    if (worker.writer->tileExists(tile.z, tile.x, tile.y, extension_) != 0) return 0;
    std::string failure;
    if (!worker.fetcher->fetch(address_->address(tile.z, tile.x, tile.y), wmtsTransferLimits().maxTileBytes,
                               &worker.body, &failure)) {
        setError(&worker.error, 6, 4, failure);
        return -1;
    }
    // An empty answer (204 No Content) means the service has no tile here.
    if (worker.body.empty()) return 0;
    return worker.writer->writeTile(worker.body, tile.z, tile.x, tile.y, extension_, opaque_, &worker.error);
}

// --- the job's entry point ---------------------------------------------------------------------------------

int TilingJob::copyWmtsTiles(ErrorInfo* error)
{
    std::unique_ptr<TileStore> mainStore;
    if (storeKind() != kStoreFolder) {
        mainStore = openMainStore(*this, error);
        if (!mainStore) return -1;
    }
    int result = 0;
    {
        // The inner scope destroys the workers and their writers before the store they were
        // created with is closed.
        WmtsTileCopy copy(*this, mainStore.get());
        result = copy.run(error);
    }
    if (mainStore) {
        ErrorInfo closeError;
        // The store is told to keep its content after a success, or after a failure if the run
        // flags ask for unfinished output.
        if (closeMainStore(std::move(mainStore), result == 0 || runFlags_.keepUnfinished, *this, &closeError) != 0) {
            // An error of the copy takes precedence over one from closing, but a failed close
            // still turns a good run into a failed one.
            if (!hasError(error)) swapError(&closeError, error);
            result = -1;
        }
    }
    if (result != 0 && isCancelled()) clearError(error);  // a cancelled run has no message
    // The copy spills nothing: its temporary folder is left empty.
    if (result == 0) removeTemporaryFolder();
    settleOutput(result);
    reportProgress(kStageFinished, 1, 1);
    return result;
}
