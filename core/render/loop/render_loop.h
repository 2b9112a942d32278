#pragma once
// The raster render loop: the pyramid is rendered from the deepest zoom
// upwards in passes of at most three levels; each pass is cut into chunks of
// work units, and N workers take a chunk's work items one at a time. A work
// item is a short run of columns of one row unit, so that every worker stays
// busy also when a pass has few row units.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "job/base/error_info.h"
#include "job/schemes/tile_grid.h"

class TilingJob;
class RenderWorker;
class StoreWriter;
class TileStore;

// One piece of a chunk's work: the 4 >> k rows of row unit `rowUnit` and the
// pass's item columns from `firstColumn` (at the top zoom; level k starts at
// firstColumn >> k).
struct WorkItem {
    int rowUnit = 0;
    int firstColumn = 0;
};

// The state the caller and the workers share while one job renders. Every
// field is guarded by `mutex`.
struct RenderPass {
    std::mutex mutex;
    std::condition_variable workReady;
    std::condition_variable chunkDone;

    int groupBase = 64;      // R: tile columns per work unit at the pass's top zoom
    int itemColumns = 8;     // tile columns per work item at the pass's top zoom; divides R
    int levels = 1;          // L: 1..3
    int topZoom = 0;         // Z
    int activeWorkers = 0;   // busy with the current chunk; -1 after a worker failed
    int generation = 0;      // grows with every chunk handed out
    int failures = 0;        // workers that failed so far, in the order they failed
    bool stopping = false;   // the run is over: workers end
    // The current chunk: its items row unit by row unit, left to right.
    int cursor = 0;          // next item to hand out
    int itemCount = 0;
    int firstColumnUnit = 0;
    int lastColumnUnit = -1;
    int firstRowUnit = 0;
    int lastRowUnit = -1;

    // The chunk's item number `index` (0 .. itemCount - 1).
    WorkItem itemAt(int index) const;
};

class RenderLoop {
public:
    // mainStore: the run's SQLite store, or null for a folder.
    RenderLoop(TilingJob& job, TileStore* mainStore);
    ~RenderLoop();
    RenderLoop(const RenderLoop&) = delete;
    RenderLoop& operator=(const RenderLoop&) = delete;

    // Renders the prepared job into the opened output. 0, or -1 with the
    // error filled (-1 with no message when cancelled).
    int run(ErrorInfo* error);

private:
    int setUp(ErrorInfo* error);
    int storeBackground(ErrorInfo* error);
    int renderPasses();
    TileRange passRange(int top, int levels) const;
    int renderChunk(int firstColumnUnit, int lastColumnUnit, int firstRowUnit, int lastRowUnit);
    bool chunkIsNeeded(int firstColumnUnit, int lastColumnUnit, int firstRowUnit, int lastRowUnit,
                       double* tileCount) const;
    void prepareWriters();
    int waitForChunk();
    int finish(int result, ErrorInfo* error);
    void takeWorkerError(int& result, ErrorInfo* error);
    double doneCount() const;
    std::string kmlRootLinks() const;

    TilingJob& job_;
    TileStore* mainStore_;
    RenderPass pass_;
    std::vector<std::unique_ptr<RenderWorker>> workers_;
    double skippedTiles_ = 0.0;
    double totalTiles_ = 0.0;
    bool crossesAntimeridian_ = false;
    // A failed commit of the loop's own: its place among the failures
    // (0: none) and its error.
    int commitFailureOrder_ = 0;
    ErrorInfo commitError_;
};
