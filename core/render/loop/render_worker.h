#pragma once
// One render worker: a thread with its own warped datasets, tile buffers,
// encoder, writer and error record. Workers share only the RenderPass.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "job/base/error_info.h"
#include "job/inputs/warped_dataset_cache.h"
#include "render/pixels/tile_buffer.h"

class KmlContext;
class TilingJob;
class TileEncoder;
class StoreWriter;
struct RenderPass;
struct WorkItem;

class RenderWorker {
public:
    enum State { kWaiting = 0, kWorking = 1, kStop = 2 };

    // kml: the worker's KML context when the run writes a super-overlay, else null.
    RenderWorker(TilingJob& job, RenderPass& pass, std::unique_ptr<StoreWriter> writer,
                 std::unique_ptr<KmlContext> kml);
    ~RenderWorker();
    RenderWorker(const RenderWorker&) = delete;
    RenderWorker& operator=(const RenderWorker&) = delete;

    void start();
    void join();

    // Written by the caller with the pass mutex held.
    void setState(State state) { state_ = state; }

    StoreWriter& writer() { return *writer_; }
    TileEncoder& encoder() { return *encoder_; }
    TileBufferPool& pool() { return pool_; }
    ErrorInfo* error() { return &error_; }
    // 1 for the run's first failing worker, 2 for the next...; 0 while the
    // worker has not failed. Read after the worker was joined.
    int failureOrder() const { return failureOrder_; }
    // Tiles this worker finished in this run.
    int64_t doneCount() const { return done_.load(std::memory_order_relaxed); }
    // A link of the root KML document to a tile of the minimum zoom.
    struct KmlRootLink {
        int row = 0;
        int column = 0;
        std::string text;
    };
    // The root links of the tiles this worker wrote, in no particular order.
    const std::vector<KmlRootLink>& kmlRootLinks() const { return kmlRootLinks_; }

private:
    struct Chunk {
        int topZoom = 0;
        int levels = 1;
        int itemColumns = 8;
    };

    void threadBody();
    int processItem(const Chunk& chunk, const WorkItem& item);
    bool stopRequested() const { return state_.load(std::memory_order_relaxed) == kStop; }
    int assembleTopTiles(const Chunk& chunk, const WorkItem& item);
    int renderBaseTiles(const Chunk& chunk, int level, const WorkItem& item);
    void placeBaseTile(TileBufferPtr& target, TileBufferPtr tile);
    int outputLevel(const Chunk& chunk, int level, const WorkItem& item);
    int outputTile(int zoom, int x, int y, size_t slotIndex);
    void buildParents(const Chunk& chunk, int level);
    int readOverviewSpill(int zoom, int x, int y, TileBufferPtr* tile);
    int writeOverviewSpill(int zoom, int x, int y, const TileBuffer& tile);
    int appendKmlRootLink(int zoom, int x, int y, const char* extension);
    bool insideZoomRange(int zoom, int x, int y) const;
    std::string spillPath(const char* kind, int zoom, int a, int b) const;
    static size_t slotIndex(int column, int row) { return static_cast<size_t>(column) * 4 + row; }
    TileBufferPtr& slot(int column, int row) { return slots_[slotIndex(column, row)]; }
    void clearKmlSlot(size_t index);
    void releaseSlots();

    TilingJob& job_;
    RenderPass& pass_;
    std::thread thread_;
    std::atomic<int> state_{kWaiting};
    std::atomic<int64_t> done_{0};
    int failureOrder_ = 0;  // written with the pass mutex held
    WarpedDatasetCache warpedDatasets_;
    TileBufferPool pool_;
    std::vector<TileBufferPtr> slots_;  // the item's columns x 4 rows, index column * 4 + row
    std::unique_ptr<StoreWriter> writer_;
    std::unique_ptr<TileEncoder> encoder_;
    std::vector<uint8_t> encoded_;
    // KML super-overlay: per slot the links to its children's documents and
    // the link to its own document, and the root document's links.
    std::unique_ptr<KmlContext> kml_;
    std::vector<std::string> kmlChildLinks_;
    std::vector<std::string> kmlOwnLinks_;
    std::vector<KmlRootLink> kmlRootLinks_;
    ErrorInfo error_;
};
