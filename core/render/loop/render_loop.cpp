/*
 * Drives one raster job from the deepest zoom up, handing tile work to a set of threads. setUp
 * creates and starts the workers, renderPasses cuts each pass into chunks, and renderChunk
 * publishes a chunk in the shared RenderPass under its mutex, wakes the workers and waits until
 * they are done. Chunks therefore do not overlap in time, and a pass finds the spill files of the
 * pass below complete. While it waits, the loop reports progress and commits the database. finish
 * runs even after a failed set-up: it stops and joins the threads before it reads their errors,
 * links and counts.
 */
#include "render/loop/render_loop.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "job/tasks/task_file.h"
#include "job/tiling_job.h"
#include "render/describe/kml_overlay.h"
#include "render/describe/side_files.h"
#include "render/encode/tile_encoder.h"
#include "render/loop/render_worker.h"
#include "render/pixels/tile_compositing.h"
#include "render/plan/tile_range_ops.h"
#include "render/platform/platform.h"
#include "render/sqlite/tile_store.h"
#include "render/store/store_writer.h"
#include "render/store/tile_bitmap.h"
#include "render/store/tile_naming.h"

namespace {

constexpr int kRowUnitsPerChunk = 128;
// Has to equal kSlotRows of the workers, which turn a row unit back into tile rows with that
// constant.
constexpr int kRowsPerUnit = 4;
// Tile columns of a work item at a pass's top zoom: a multiple of 4, so that
// the third level of a pass still has whole tiles, and small enough that a
// pass of a few row units gives every worker work and a worker's tile slots
// stay few (8 x 4 tiles).
constexpr int kItemColumns = 8;

bool overlaps(const TileRange& a, const TileRange& b)
{
    return !isEmpty(a) && !isEmpty(b) && a.minColumn <= b.maxColumn && b.minColumn <= a.maxColumn &&
           a.minRow <= b.maxRow && b.minRow <= a.maxRow;
}

}  // namespace

// With groupBase 64, itemColumns 8 and column units 2 to 3, a row unit has 16 items; item 19 is
// the fourth of the second row unit and starts at column 2 * 64 + 3 * 8 = 152.
WorkItem RenderPass::itemAt(int index) const
{
    const int itemsPerUnit = groupBase / itemColumns;
    const int itemsPerRowUnit = (lastColumnUnit - firstColumnUnit + 1) * itemsPerUnit;
    return WorkItem{firstRowUnit + index / itemsPerRowUnit,
                    firstColumnUnit * groupBase + (index % itemsPerRowUnit) * itemColumns};
}

RenderLoop::RenderLoop(TilingJob& job, TileStore* mainStore) : job_(job), mainStore_(mainStore) {}

RenderLoop::~RenderLoop()
{
    // Never leave a thread behind, whatever path ended the run.
    {
        std::lock_guard lock(pass_.mutex);
        pass_.stopping = true;
        for (auto& worker : workers_) worker->setState(RenderWorker::kStop);
    }
    pass_.workReady.notify_all();
    for (auto& worker : workers_) worker->join();
}

int RenderLoop::run(ErrorInfo* error)
{
    int result = setUp(error);
    if (result == 0) result = renderPasses();
    return finish(result, error);
}

// --- set-up ---------------------------------------------------------------------------------------

int RenderLoop::setUp(ErrorInfo* error)
{
    pass_.groupBase = job_.groupBase();
    // The workers' constructor sizes its tile slots from itemColumns, so this comes before any
    // worker is made. The smaller of the two keeps an item within its work unit.
    pass_.itemColumns = std::min(pass_.groupBase, kItemColumns);
    crossesAntimeridian_ = job_.preparedGrid()->crossesAntimeridian;
    totalTiles_ = job_.plan().tileCount;
    if (job_.isCancelled()) return -1;

    const int workerCount = std::max(1, job_.plan().threadCount);
    for (int i = 0; i < workerCount; ++i) {
        std::unique_ptr<StoreWriter> writer = StoreWriter::create(job_, mainStore_, error);
        if (!writer) return -1;
        std::unique_ptr<KmlContext> kml;
        if (kmlEnabled(job_)) {
            kml = KmlContext::create(job_, error);
            if (!kml) return -1;
        }
        workers_.push_back(std::make_unique<RenderWorker>(job_, pass_, std::move(writer), std::move(kml)));
    }
    // Threads start once every worker exists, so a failed creation above leaves none running. They
    // wait for the first chunk, which leaves the first worker's writer, pool and encoder free for
    // the side files and the background below.
    for (auto& worker : workers_) worker->start();

    std::string formatArguments;
    TileFormatOptions::toArguments(formatArguments, job_);
    if (job_.storeKind() != kStoreSqlite &&
        writeSideFiles(job_, workers_.front()->writer(), formatArguments, error) != 0) {
        return -1;
    }
    if (!job_.sparse() && storeBackground(error) != 0) return -1;

    // A share of the physical memory in bytes: 10 percent of 8 GiB gives "858993459". The format
    // drops the fraction.
    const double ecwBytes = job_.ecwMaxMemoryPercent() * static_cast<double>(physicalMemorySize()) * 0.01;
    CPLSetConfigOption("ECW_CACHE_MAXMEM", formatText("%.0f", ecwBytes).c_str());
    return 0;
}

// Encodes one background tile with the first worker's own tools. outputTile asks its writer for
// this tile wherever a slot is empty.
int RenderLoop::storeBackground(ErrorInfo* error)
{
    RenderWorker& first = *workers_.front();
    TileBufferPtr background = first.pool().acquire();
    fillBackground(job_, *background);
    std::vector<uint8_t> encoded;
    if (first.encoder().encode(*background, &encoded, error) != 0) return -1;
    const char* extension = "";
    int opaque = 0;
    if (first.encoder().tileExtension(*background, &extension, &opaque) != 0) return -1;
    first.pool().release(std::move(background));
    // Every folder writer writes gap tiles itself; a database keeps one copy.
    const bool everyWriter = job_.storeKind() == kStoreFolder;
    for (auto& worker : workers_) {
        if (worker->writer().storeBackground(encoded, extension, error) != 0) return -1;
        if (!everyWriter) break;
    }
    return 0;
}

// --- passes and chunks --------------------------------------------------------------------------------

int RenderLoop::renderPasses()
{
    const TilingJob::Plan& plan = job_.plan();
    job_.reportProgress(kStageRendering, 0, totalTiles_);
    // Zooms 4 to 10 give the passes 10 to 8, 7 to 5, and 4 alone. Only the last pass can have
    // fewer than three levels, so each further pass starts right above the lowest level spilled by
    // the one before.
    for (int top = plan.maxZoom; top >= plan.minZoom; top -= 3) {
        const int levels = std::min(3, top - plan.minZoom + 1);
        const TileRange range = passRange(top, levels);
        if (isEmpty(range)) continue;
        // Across the antimeridian a planned range can run past the grid's last column, its tiles
        // wrapping to the first ones, so the pass covers every column of the world.
        const int firstColumn = crossesAntimeridian_ ? 0 : range.minColumn;
        const int lastColumn =
            crossesAntimeridian_ ? worldColumnCount(*job_.preparedGrid(), top) - 1 : range.maxColumn;
        {
            std::lock_guard lock(pass_.mutex);
            pass_.topZoom = top;
            pass_.levels = levels;
        }
        const int firstColumnUnit = firstColumn / pass_.groupBase;
        const int lastColumnUnit = lastColumn / pass_.groupBase;
        const int firstRowUnit = range.minRow / kRowsPerUnit;
        const int lastRowUnit = range.maxRow / kRowsPerUnit;
        const int increment = job_.groupIncrement();
        for (int rowUnit = firstRowUnit; rowUnit <= lastRowUnit; rowUnit += kRowUnitsPerChunk) {
            for (int columnUnit = firstColumnUnit; columnUnit <= lastColumnUnit; columnUnit += increment) {
                const int result = renderChunk(columnUnit, std::min(columnUnit + increment - 1, lastColumnUnit),
                                               rowUnit, std::min(rowUnit + kRowUnitsPerChunk - 1, lastRowUnit));
                if (result != 0) return result;
            }
        }
    }
    job_.reportProgress(kStageRendering, totalTiles_, totalTiles_);
    return 0;
}

// The tiles of a pass's levels, as tiles of its top zoom: a pass is skipped
// only when none of its levels holds a planned tile.
TileRange RenderLoop::passRange(int top, int levels) const
{
    const TilingJob::Plan& plan = job_.plan();
    TileRange range = kEmptyTileRange;
    for (int level = 0; level < levels; ++level) {
        const TileRange& at = plan.ranges[static_cast<size_t>(top - level)];
        if (isEmpty(at)) continue;
        // Level 2 columns 3 to 5 become top-zoom columns 12 to 23: the last one is the right edge
        // of column 5, (5 + 1) * 4 - 1.
        widenRange(range, TileRange{at.minColumn << level, at.minRow << level, ((at.maxColumn + 1) << level) - 1,
                                    ((at.maxRow + 1) << level) - 1});
    }
    return range;
}

int RenderLoop::renderChunk(int firstColumnUnit, int lastColumnUnit, int firstRowUnit, int lastRowUnit)
{
    double chunkTiles = 0.0;
    if (job_.sparse() && !crossesAntimeridian_ &&
        !chunkIsNeeded(firstColumnUnit, lastColumnUnit, firstRowUnit, lastRowUnit, &chunkTiles)) {
        // Skipped tiles count as progress, else the reported number would stay short of the total.
        skippedTiles_ += chunkTiles;
        return 0;
    }
    {
        std::lock_guard lock(pass_.mutex);
        pass_.firstColumnUnit = firstColumnUnit;
        pass_.lastColumnUnit = lastColumnUnit;
        pass_.firstRowUnit = firstRowUnit;
        pass_.lastRowUnit = lastRowUnit;
        pass_.cursor = 0;
        pass_.itemCount = (lastRowUnit - firstRowUnit + 1) * (lastColumnUnit - firstColumnUnit + 1) *
                          (pass_.groupBase / pass_.itemColumns);
        // Each worker counts down once when no item is left, also one that got none, so the count
        // starts at all of them.
        pass_.activeWorkers = static_cast<int>(workers_.size());
        // The previous chunk ended with every worker waiting, and none is set to work yet, so the
        // writers are idle while their bitmaps change.
        prepareWriters();
        for (auto& worker : workers_) worker->setState(RenderWorker::kWorking);
    }
    pass_.workReady.notify_all();
    return waitForChunk();
}

// Tells whether an input overlaps the chunk at one of the pass's levels. The tile count covers
// planned tiles only and is complete even when the answer is yes, since the loop over the levels
// does not stop early.
bool RenderLoop::chunkIsNeeded(int firstColumnUnit, int lastColumnUnit, int firstRowUnit, int lastRowUnit,
                               double* tileCount) const
{
    const TilingJob::Plan& plan = job_.plan();
    const int top = pass_.topZoom;
    bool needed = false;
    for (int level = 0; level < pass_.levels; ++level) {
        const int zoom = top - level;
        const int columnsPerUnit = pass_.groupBase >> level;
        const int rowsPerUnit = kRowsPerUnit >> level;
        // Unit 3 of 64 columns covers columns 96 to 127 at level 1.
        TileRange chunk{firstColumnUnit * columnsPerUnit, firstRowUnit * rowsPerUnit,
                        (lastColumnUnit + 1) * columnsPerUnit - 1, (lastRowUnit + 1) * rowsPerUnit - 1};
        const TileRange& zoomRange = plan.ranges[static_cast<size_t>(zoom)];
        chunk.minColumn = std::max(chunk.minColumn, zoomRange.minColumn);
        chunk.maxColumn = std::min(chunk.maxColumn, zoomRange.maxColumn);
        chunk.minRow = std::max(chunk.minRow, zoomRange.minRow);
        chunk.maxRow = std::min(chunk.maxRow, zoomRange.maxRow);
        if (isEmpty(chunk)) continue;
        *tileCount += (static_cast<double>(chunk.maxColumn) - chunk.minColumn + 1) *
                      (static_cast<double>(chunk.maxRow) - chunk.minRow + 1);
        for (int i = 0; i < job_.inputCount() && !needed; ++i) {
            const Input::Prepared& prepared = job_.input(i)->prepared();
            if (prepared.excluded || prepared.maxZoom < top - pass_.levels) continue;
            needed = overlaps(prepared.ranges[static_cast<size_t>(zoom)], chunk);
        }
    }
    return needed;
}

void RenderLoop::prepareWriters()
{
    const TilingJob::Plan& plan = job_.plan();
    const bool byRow = job_.tileNaming() == kTileNamingZyx;
    std::vector<BitmapRange> ranges;
    for (int level = 0; level < pass_.levels && pass_.topZoom - level >= plan.minZoom; ++level) {
        const int zoom = pass_.topZoom - level;
        const TileRange& range = plan.ranges[static_cast<size_t>(zoom)];
        if (crossesAntimeridian_) ranges.push_back(BitmapRange{0, worldColumnCount(*job_.preparedGrid(), zoom) - 1});
        else if (byRow) ranges.push_back(BitmapRange{range.minRow, range.maxRow});
        else ranges.push_back(BitmapRange{range.minColumn, range.maxColumn});
    }
    for (auto& worker : workers_) worker->writer().prepareBitmaps(pass_.topZoom, ranges);
}

int RenderLoop::waitForChunk()
{
    std::unique_lock lock(pass_.mutex);
    while (pass_.activeWorkers > 0) {
        if (job_.isCancelled()) return -1;
        // The worker that ends the chunk, or fails, notifies at once; otherwise the timeout brings
        // the check for cancelling, the progress and the commit round about once a second.
        pass_.chunkDone.wait_for(lock, std::chrono::milliseconds(1000));
        // Workers take the mutex for each item, so the slow work is done without it.
        lock.unlock();
        // One short of the finished count until the end; never below 0.
        job_.reportProgress(kStageRendering, std::max(0.0, skippedTiles_ + doneCount() - 1), totalTiles_);
        // Rows reach the file at least once a second, also while workers
        // spend long between tiles. A commit that fails (a full disk) took
        // that second's tiles with it: the run fails as if a worker had.
        ErrorInfo commitError;
        const bool committed = !mainStore_ || mainStore_->commit(&commitError) == 0;
        lock.lock();
        if (!committed) {
            // Takes its rank from the counter the workers use, so takeWorkerError can tell which
            // failure came first.
            commitFailureOrder_ = ++pass_.failures;
            swapError(&commitError, &commitError_);
            return -1;
        }
    }
    return pass_.activeWorkers == -1 ? -1 : 0;
}

// The root document lists the minimum zoom's tiles row by row, whichever
// worker wrote them, so that the same job always gives the same document.
std::string RenderLoop::kmlRootLinks() const
{
    // Pointers into the workers' own lists, valid because finish calls this after the join and
    // before it clears workers_.
    std::vector<const RenderWorker::KmlRootLink*> links;
    for (const auto& worker : workers_) {
        for (const RenderWorker::KmlRootLink& link : worker->kmlRootLinks()) links.push_back(&link);
    }
    std::sort(links.begin(), links.end(), [](const auto* a, const auto* b) {
        return std::pair(a->row, a->column) < std::pair(b->row, b->column);
    });
    std::string text;
    for (const RenderWorker::KmlRootLink* link : links) text += link->text;
    return text;
}

double RenderLoop::doneCount() const
{
    double done = 0.0;
    for (const auto& worker : workers_) done += static_cast<double>(worker->doneCount());
    return done;
}

// --- end of the run ---------------------------------------------------------------------------------

int RenderLoop::finish(int result, ErrorInfo* error)
{
    {
        // The state changes under the mutex: a worker that has just tested it and is about to wait
        // would otherwise miss the wake-up, and join would never return.
        std::lock_guard lock(pass_.mutex);
        pass_.stopping = true;
        for (auto& worker : workers_) worker->setState(RenderWorker::kStop);
    }
    pass_.workReady.notify_all();
    for (auto& worker : workers_) worker->join();

    takeWorkerError(result, error);
    // The root document needs the links of every worker, so it comes after the join, and only for
    // a run that succeeded.
    if (result == 0 && !workers_.empty() && kmlEnabled(job_)) {
        if (writeRootDocument(job_, workers_.back()->writer(), kmlRootLinks(), error) != 0) result = -1;
    }
    for (auto& worker : workers_) job_.addWrittenCounts(worker->writer().tileCount(), worker->writer().byteCount());
    workers_.clear();
    return result;
}

// The run reports the error of the worker that failed first: the others
// failed after it, or were stopped because of it. Without a failure, a
// failing top-tile GeoTIFF is reported without failing the run.
void RenderLoop::takeWorkerError(int& result, ErrorInfo* error)
{
    // The loop's own failed commit counts among the workers' failures.
    ErrorInfo* first = commitFailureOrder_ != 0 ? &commitError_ : nullptr;
    int firstOrder = commitFailureOrder_;
    for (auto& worker : workers_) {
        // Rank 0 means the worker never failed. One that failed without a message, as after a
        // cancel, has nothing to report.
        if (worker->failureOrder() == 0 || !hasError(worker->error())) continue;
        // With the commit ranked 2 and workers ranked 1 and 3, the worker ranked 1 is reported.
        if (!first || worker->failureOrder() < firstOrder) {
            first = worker->error();
            firstOrder = worker->failureOrder();
        }
    }
    if (first) {
        result = -1;
        swapError(first, error);
        return;
    }
    // No ranked failure has a message, so an error found here was noted without failing its
    // worker.
    for (auto& worker : workers_) {
        ErrorInfo* workerError = worker->error();
        if (!hasError(workerError)) continue;
        if (workerError->domain != 16) result = -1;
        swapError(workerError, error);
    }
}
