#pragma once
// One render worker: a thread with its own warped datasets, tile buffers,
// encoder, writer and error record. Workers share only the RenderPass.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "job/error_info.h"
#include "job/warped_dataset_cache.h"
#include "render/tile_buffer.h"

class KmlContext;
class TilingJob;
class TileEncoder;
class StoreWriter;
struct RenderPass;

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
    void resetBitmaps(int firstColumnUnit, int lastColumnUnit);

    StoreWriter& writer() { return *writer_; }
    TileEncoder& encoder() { return *encoder_; }
    TileBufferPool& pool() { return pool_; }
    ErrorInfo* error() { return &error_; }
    // Tiles this worker finished in this run.
    int64_t doneCount() const { return done_.load(std::memory_order_relaxed); }
    // Links of the minimum zoom's tiles for the root KML document.
    const std::string& kmlRootLinks() const { return kmlRootLinks_; }

private:
    struct Chunk {
        int topZoom = 0;
        int levels = 1;
        int groupBase = 64;
        int firstColumnUnit = 0;
        int lastColumnUnit = -1;
    };

    void threadBody();
    int processRowUnit(const Chunk& chunk, int rowUnit);
    bool stopRequested() const { return state_.load(std::memory_order_relaxed) == kStop; }
    int renderBaseTiles(const Chunk& chunk, int level, int rowUnit);
    int assembleTopTiles(const Chunk& chunk, int columnUnit, int rowUnit);
    int outputLevel(const Chunk& chunk, int level, int columnUnit, int rowUnit);
    int outputTile(int zoom, int x, int y, size_t slotIndex);
    void buildParents(const Chunk& chunk, int level);
    int readBaseSpill(const Chunk& chunk, int level, int columnUnit, int rowUnit);
    int readOverviewSpill(int zoom, int x, int y, TileBufferPtr* tile);
    int writeOverviewSpill(int zoom, int x, int y, const TileBuffer& tile);
    int appendBaseSpill(int zoom, int columnUnit, int rowUnit, std::vector<std::array<int, 2>>& places,
                        std::vector<TileBufferPtr>& tiles);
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
    std::array<std::vector<bool>, 3> bitmaps_;  // per level: column unit has a base spill
    int bitmapFirstUnit_ = 0;
    WarpedDatasetCache warpedDatasets_;
    TileBufferPool pool_;
    std::vector<TileBufferPtr> slots_;  // 256 columns x 4 rows, index column * 4 + row
    std::unique_ptr<StoreWriter> writer_;
    std::unique_ptr<TileEncoder> encoder_;
    std::vector<uint8_t> encoded_;
    // KML super-overlay: per slot the links to its children's documents and
    // the link to its own document, and the root document's links.
    std::unique_ptr<KmlContext> kml_;
    std::vector<std::string> kmlChildLinks_;
    std::vector<std::string> kmlOwnLinks_;
    std::string kmlRootLinks_;
    ErrorInfo error_;
};
