/*
 * Turns work items into finished tiles on one thread. threadBody takes items from the shared
 * RenderPass while it holds the mutex and renders them without it. For an item, the slots first
 * get overviews read from the spill files of the pass below; then, level by level, base tiles go
 * over them, the slots are output, and four at a time are reduced into one parent. The last level
 * of a pass is spilled for the next pass, or dropped at the minimum zoom. Buffers come from this
 * worker's own pool, and the slots are empty again between items.
 */
#include "render/loop/render_worker.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <locale.h>

#include "job/tiling_job.h"
#include "render/describe/kml_overlay.h"
#include "render/describe/top_tile_geotiff.h"
#include "render/encode/tile_encoder.h"
#include "render/loop/render_loop.h"
#include "render/loop/tile_spill.h"
#include "render/pixels/overview_tile.h"
#include "render/pixels/tile_compositing.h"
#include "render/pixels/tile_window.h"
#include "render/platform/thread_locale.h"
#include "render/store/store_writer.h"

namespace {

// Tile rows of a row unit; the loop's kRowsPerUnit has to be the same number, or items would name
// the wrong rows.
constexpr int kSlotRows = 4;

struct FileCloser {
    void operator()(FILE* file) const
    {
        if (file) std::fclose(file);
    }
};
using FileOwner = std::unique_ptr<FILE, FileCloser>;

// Closes the file and reports whether the close succeeded.
bool closeFile(FileOwner& file)
{
    // release() comes first, so the owner does not close the file a second time.
    return std::fclose(file.release()) == 0;
}


}  // namespace

// For 8 item columns there are 32 slots, all empty. The pool takes the grid's tile size, so the
// job has to be prepared by now. The KML texts share the slots' indexes.
RenderWorker::RenderWorker(TilingJob& job, RenderPass& pass, std::unique_ptr<StoreWriter> writer,
                           std::unique_ptr<KmlContext> kml)
    : job_(job),
      pass_(pass),
      warpedDatasets_([this] { return stopRequested(); }),
      pool_(job.preparedGrid()->tileWidth, job.preparedGrid()->tileHeight),
      slots_(static_cast<size_t>(pass.itemColumns) * kSlotRows),
      writer_(std::move(writer)),
      encoder_(TileEncoder::create(job)),
      kml_(std::move(kml))
{
    encoded_.reserve(16 * 1024);
    if (kml_) {
        kmlChildLinks_.resize(slots_.size());
        kmlOwnLinks_.resize(slots_.size());
    }
}

// Only waits: the thread ends on kStop or after a failure, so the owner has to set that state
// first.
RenderWorker::~RenderWorker()
{
    join();
}

void RenderWorker::start()
{
    thread_ = std::thread([this] { threadBody(); });
}

// Does nothing for a thread never started or already joined, so finish and both destructors may
// call it in turn.
void RenderWorker::join()
{
    if (thread_.joinable()) thread_.join();
}

// --- the thread -------------------------------------------------------------------------------

void RenderWorker::threadBody()
{
    const ThreadCLocale numericLocale;
    std::unique_lock lock(pass_.mutex);
    for (;;) {
        pass_.workReady.wait(lock, [&] { return state_ != kWaiting; });
        if (state_ == kStop) return;
        // A copy, so that processItem needs no lock to read the pass.
        const Chunk chunk{pass_.topZoom, pass_.levels, pass_.itemColumns};
        // The state is looked at again after each item, so a stop takes effect even while items
        // remain. Moving the cursor under the mutex gives each item to one worker.
        while (state_ == kWorking && pass_.cursor < pass_.itemCount) {
            const WorkItem item = pass_.itemAt(pass_.cursor++);
            lock.unlock();
            const int result = processItem(chunk, item);
            lock.lock();
            if (result != 0) {
                // The caller sees the failure, stops the others and takes the
                // error of the worker that failed first. A worker that was
                // already asked to stop failed because the run stops (its read
                // was cut short): that is no error of its own.
                if (state_ == kStop) clearError(&error_);
                else failureOrder_ = ++pass_.failures;
                pass_.activeWorkers = -1;
                pass_.chunkDone.notify_all();
                state_ = kStop;
                return;
            }
        }
        if (state_ == kStop) return;
        state_ = kWaiting;
        // After a failure the count is -1 and has to stay so: counted down to -2, it would look
        // like success to waitForChunk.
        if (pass_.activeWorkers > 0 && --pass_.activeWorkers == 0) pass_.chunkDone.notify_all();
    }
}

// Each level's tiles go out as soon as they are complete: the slots start
// with the overviews of the pass below (or the parents of the level above),
// the base tiles of the inputs whose deepest zoom is this level go over them
// in drawing order, and the result is written and reduced for the next level.
int RenderWorker::processItem(const Chunk& chunk, const WorkItem& item)
{
    int result = stopRequested() ? -1 : assembleTopTiles(chunk, item);
    for (int level = 0; level < chunk.levels && result == 0; ++level) {
        if (stopRequested() || renderBaseTiles(chunk, level, item) != 0 || outputLevel(chunk, level, item) != 0) {
            result = -1;
        }
    }
    // outputLevel empties the slots of a finished item; a failed one returns its buffers here.
    if (result != 0) releaseSlots();
    return result;
}

// --- base tiles ---------------------------------------------------------------------------------

int RenderWorker::renderBaseTiles(const Chunk& chunk, int level, const WorkItem& item)
{
    const int zoom = chunk.topZoom - level;
    // At level 1 an item of 8 x 4 tiles is 4 x 2: row unit 5 starts at row 10, and first column 24
    // becomes 12.
    const int columns = chunk.itemColumns >> level;
    const int rows = kSlotRows >> level;
    const int itemColumn = item.firstColumn >> level;
    const int itemRow = item.rowUnit * rows;
    const int worldColumns = worldColumnCount(*job_.preparedGrid(), zoom);
    for (int position = 0; position < job_.inputCount(); ++position) {
        const Input& input = *job_.inputAtDrawingPosition(position);
        const Input::Prepared& prepared = input.prepared();
        // An input is read only at its deepest zoom; its coarser tiles come from reducing these.
        if (prepared.excluded || prepared.maxZoom != zoom) continue;
        const TileRange& base = prepared.baseRange;
        const int firstRow = std::max(base.minRow, itemRow);
        const int lastRow = std::min(base.maxRow, itemRow + rows - 1);
        if (firstRow > lastRow) continue;
        const bool wraps = prepared.crossesAntimeridian;
        if (!wraps && (base.maxColumn < itemColumn || base.minColumn > itemColumn + columns - 1)) continue;

        GDALDataset* warped = warpedDatasets_.openWarped(input, &error_);
        if (!warped) return -1;
        for (int y = firstRow; y <= lastRow; ++y) {
            for (int x = itemColumn; x < itemColumn + columns; ++x) {
                // Across the antimeridian the base range runs past the grid's
                // last column: a grid column takes its own base tile and the
                // one a world further east, and no column past the grid is
                // written.
                if (wraps && x >= worldColumns) break;
                // With 8 columns in the world and a base range of 6 to 9, column 1 takes base
                // column 9, and column 6 takes base column 6.
                for (int world = 0; world < (wraps ? 2 : 1); ++world) {
                    const int baseColumn = x + world * worldColumns;
                    if (baseColumn < base.minColumn || baseColumn > base.maxColumn) continue;
                    TileBufferPtr tile;
                    ErrorInfo readError;
                    // The window is counted from the first tile of the input's base range, not
                    // from the grid's origin.
                    if (readTileWindow(job_, input, *warped, pool_, baseColumn - base.minColumn, y - base.minRow,
                                       &tile, &readError) != 0) {
                        setError(&error_, 1, 1, input.path(), errorMessage(&readError) ?: "");
                        return -1;
                    }
                    if (tile) placeBaseTile(slot(x - itemColumn, y - itemRow), std::move(tile));
                }
            }
        }
    }
    return 0;
}

// An opaque tile replaces what the slot holds; a transparent one is blended
// over it.
void RenderWorker::placeBaseTile(TileBufferPtr& target, TileBufferPtr tile)
{
    if (!target || !tile->hasTransparency) {
        pool_.release(std::move(target));
        target = std::move(tile);
        return;
    }
    compositeTileOver(job_, *tile, *target);
    pool_.release(std::move(tile));
}

// --- overviews --------------------------------------------------------------------------------------

int RenderWorker::assembleTopTiles(const Chunk& chunk, const WorkItem& item)
{
    // The deepest pass has nothing below it; the slots stay empty for the base tiles.
    if (chunk.topZoom == job_.plan().maxZoom) return 0;
    const int childZoom = chunk.topZoom + 1;
    for (int row = 0; row < kSlotRows; ++row) {
        for (int column = 0; column < chunk.itemColumns; ++column) {
            const int x = item.firstColumn + column;
            const int y = item.rowUnit * kSlotRows + row;
            TileBufferPtr children[4];
            // Tile column 11, row 9 is built from columns 22 and 23 and rows 18 and 19. The order
            // is column by column, as in buildParents, since both feed buildOverviewTile.
            const int offsets[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
            for (int i = 0; i < 4; ++i) {
                // The pass below is over before this one starts, so no spill file is still being
                // written.
                if (readOverviewSpill(childZoom, 2 * x + offsets[i][0], 2 * y + offsets[i][1], &children[i]) != 0) {
                    for (TileBufferPtr& child : children) pool_.release(std::move(child));
                    return -1;
                }
            }
            if (kml_) {
                std::string& links = kmlChildLinks_[slotIndex(column, row)];
                for (int i = 0; i < 4; ++i) {
                    if (children[i] && kml_->appendChildLink(childZoom, 2 * x + offsets[i][0], 2 * y + offsets[i][1],
                                                             links, &error_) != 0) {
                        for (TileBufferPtr& child : children) pool_.release(std::move(child));
                        return -1;
                    }
                }
            }
            TileBuffer* childTiles[4] = {children[0].get(), children[1].get(), children[2].get(), children[3].get()};
            slot(column, row) = buildOverviewTile(job_, pool_, childTiles);
            for (TileBufferPtr& child : children) pool_.release(std::move(child));
        }
    }
    return 0;
}

int RenderWorker::readOverviewSpill(int zoom, int x, int y, TileBufferPtr* tile)
{
    const std::string path = spillPath("overview", zoom, x, y);
    FileOwner file(std::fopen(path.c_str(), "rb"));
    if (!file) return 0;  // no tile there
    uint8_t flag = 0;
    if (std::fread(&flag, 1, 1, file.get()) != 1) {
        setErrorWithSystemMessage(&error_, 1, 7, path);
        return -1;
    }
    TileBufferPtr read = pool_.acquire();
    if (readSpill(job_, *read, flag, file.get()) != 0) {
        pool_.release(std::move(read));
        setError(&error_, 9, 8, path);
        return -1;
    }
    if (!closeFile(file)) {
        pool_.release(std::move(read));
        setErrorWithSystemMessage(&error_, 1, 9, path);
        return -1;
    }
    // Each tile has one parent, so a spill file has no second reader; removing it keeps the
    // temporary folder from growing with every pass.
    if (std::remove(path.c_str()) != 0) {
        pool_.release(std::move(read));
        setError(&error_, 9, 9, path);
        return -1;
    }
    *tile = std::move(read);
    return 0;
}

int RenderWorker::writeOverviewSpill(int zoom, int x, int y, const TileBuffer& tile)
{
    const std::string path = spillPath("overview", zoom, x, y);
    FileOwner file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        setErrorWithSystemMessage(&error_, 1, 6, path);
        return -1;
    }
    // readOverviewSpill takes this byte first and hands it to readSpill for the pixels that
    // follow.
    const uint8_t flag = tile.hasTransparency ? 1 : 0;
    if (std::fwrite(&flag, 1, 1, file.get()) != 1 || writeSpill(job_, tile, file.get()) != 0) {
        setErrorWithSystemMessage(&error_, 1, 8, path);
        return -1;
    }
    // Buffered bytes may reach the disk only now, so a full disk can show up first in the close.
    if (!closeFile(file)) {
        setErrorWithSystemMessage(&error_, 1, 9, path);
        return -1;
    }
    return 0;
}

// Reduces the slots in place. A parent lands in a slot whose tile has already been used: the group
// at columns 2 and 3, rows 0 and 1 gives the parent in column 1, row 0, which the first group
// emptied. This holds only when going left to right and top to bottom. Columns and rows have to be
// even, as they are at levels 0 and 1, with 8 x 4 and 4 x 2 tiles.
void RenderWorker::buildParents(const Chunk& chunk, int level)
{
    const int columns = chunk.itemColumns >> level;
    const int rows = kSlotRows >> level;
    for (int row = 0; row < rows; row += 2) {
        for (int column = 0; column < columns; column += 2) {
            TileBuffer* children[4] = {slot(column, row).get(), slot(column, row + 1).get(),
                                       slot(column + 1, row).get(), slot(column + 1, row + 1).get()};
            TileBufferPtr parent = buildOverviewTile(job_, pool_, children);
            if (kml_) {
                std::string parentLinks;
                appendChildLinks({&kmlOwnLinks_[slotIndex(column, row)], &kmlOwnLinks_[slotIndex(column, row + 1)],
                                  &kmlOwnLinks_[slotIndex(column + 1, row)],
                                  &kmlOwnLinks_[slotIndex(column + 1, row + 1)]},
                                 parentLinks);
                // Cleared before the new text is stored, since the first group's parent shares its
                // slot with one of the children.
                for (int dc = 0; dc < 2; ++dc) {
                    for (int dr = 0; dr < 2; ++dr) clearKmlSlot(slotIndex(column + dc, row + dr));
                }
                kmlChildLinks_[slotIndex(column / 2, row / 2)] = std::move(parentLinks);
            }
            pool_.release(std::move(slot(column, row)));
            pool_.release(std::move(slot(column, row + 1)));
            pool_.release(std::move(slot(column + 1, row)));
            pool_.release(std::move(slot(column + 1, row + 1)));
            slot(column / 2, row / 2) = std::move(parent);
        }
    }
}

// --- output -------------------------------------------------------------------------------------------

int RenderWorker::outputLevel(const Chunk& chunk, int level, const WorkItem& item)
{
    const int zoom = chunk.topZoom - level;
    const int columns = chunk.itemColumns >> level;
    const int rows = kSlotRows >> level;
    const int itemColumn = item.firstColumn >> level;
    const int itemRow = item.rowUnit * rows;
    // The whole level is written before buildParents overwrites its slots.
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const int x = itemColumn + column;
            const int y = itemRow + row;
            if (outputTile(zoom, x, y, slotIndex(column, row)) != 0) return -1;
        }
    }
    if (level + 1 < chunk.levels) {
        buildParents(chunk, level);
        return 0;
    }
    // The pass's lowest level feeds the next pass through overview spills.
    const bool lowestZoom = zoom == job_.plan().minZoom;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            TileBufferPtr& tile = slot(column, row);
            if (kml_) clearKmlSlot(slotIndex(column, row));
            // An empty slot gets no file, which the next pass reads as no tile.
            if (!tile) continue;
            // No pass follows the minimum zoom, so nothing would read a spill.
            const int result = lowestZoom ? 0 : writeOverviewSpill(zoom, itemColumn + column, itemRow + row, *tile);
            pool_.release(std::move(tile));
            if (result != 0) return -1;
        }
    }
    return 0;
}

int RenderWorker::outputTile(int zoom, int x, int y, size_t index)
{
    TileBufferPtr& tile = slots_[index];
    if (!tile) {
        if (!insideZoomRange(zoom, x, y)) return 0;
        if (writer_->writeBackgroundAt(zoom, x, y, &error_) != 0) return -1;
        done_.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    // The tile is not written, yet its slot keeps it and it still goes into its parent.
    if (job_.preparedGrid()->crossesAntimeridian && x >= worldColumnCount(*job_.preparedGrid(), zoom)) return 0;
    TileAddress cluster;
    const bool clusterJob = job_.clusterJob(&cluster) == 0;
    if (clusterJob && !insideZoomRange(zoom, x, y)) return 0;
    const char* extension = "";
    int opaque = 0;
    if (encoder_->tileExtension(*tile, &extension, &opaque) != 0) {
        setError(&error_, 1, 0, "This build cannot encode the chosen tile format.");
        return -1;
    }
    // A tile found in the output is not encoded again, but it still counts, gets its KML and is
    // reduced for the next level.
    if (!writer_->tileExists(zoom, x, y, extension)) {
        if (encoder_->encode(*tile, &encoded_, &error_) != 0) return -1;
        if (writer_->writeTile(encoded_, zoom, x, y, extension, opaque, &error_) != 0) return -1;
    }
    if (kml_) {
        // The document lists the links gathered from the children; the tile's own link waits at
        // its slot index until buildParents passes it up.
        const int result =
            kml_->writeTileDocument(*writer_, zoom, x, y, extension, kmlChildLinks_[index], &error_) != 0 ||
            kml_->appendChildLink(zoom, x, y, kmlOwnLinks_[index], &error_) != 0 ||
            (zoom == job_.plan().minZoom && appendKmlRootLink(zoom, x, y, extension) != 0);
        if (result) return -1;
    }
    if (clusterJob && job_.clusterTopTile(nullptr) == 0 && cluster == TileAddress{zoom, x, y}) {
        // A failing top tile is reported but does not fail the run.
        ErrorInfo topTileError;
        if (writeTopTileGeoTiff(job_, *tile, zoom, x, y, &topTileError) != 0 && !hasError(&error_)) {
            // The error is kept while failureOrder_ stays 0, which is how takeWorkerError knows
            // that the worker did not fail.
            swapError(&topTileError, &error_);
        }
    }
    done_.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

int RenderWorker::appendKmlRootLink(int zoom, int x, int y, const char* extension)
{
    KmlRootLink link{y, x, {}};
    if (kml_->appendRootLink(zoom, x, y, extension, link.text, &error_) != 0) return -1;
    kmlRootLinks_.push_back(std::move(link));
    return 0;
}

bool RenderWorker::insideZoomRange(int zoom, int x, int y) const
{
    const TileRange& range = job_.plan().ranges[static_cast<size_t>(zoom)];
    const int worldColumns = worldColumnCount(*job_.preparedGrid(), zoom);
    if (worldColumns > 0) {
        if (x < 0 || x >= worldColumns) return false;  // past the grid: never written
        // With 8 columns in the world and a range of 6 to 9, column 1 is tested as 9 and lies
        // inside; column 3 becomes 11 and does not.
        if (x < range.minColumn) x += worldColumns;
    }
    return x >= range.minColumn && x <= range.maxColumn && y >= range.minRow && y <= range.maxRow;
}

// Zoom 12, column 5 and row 9 give "overview_12_5_9". Writer and reader find the same file through
// this name, and the run's own folder keeps it apart from other runs.
std::string RenderWorker::spillPath(const char* kind, int zoom, int a, int b) const
{
    return job_.temporaryFolder() + "/" + formatText("%s_%d_%d_%d", kind, zoom, a, b);
}

void RenderWorker::releaseSlots()
{
    for (TileBufferPtr& tile : slots_) pool_.release(std::move(tile));
    if (kml_) {
        for (size_t i = 0; i < slots_.size(); ++i) clearKmlSlot(i);
    }
}

// Links are appended to these texts, so what an earlier tile left would turn up in the next one's
// document.
void RenderWorker::clearKmlSlot(size_t index)
{
    kmlChildLinks_[index].clear();
    kmlOwnLinks_[index].clear();
}
