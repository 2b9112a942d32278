#pragma once
// The raster render loop: the pyramid is rendered from the deepest zoom
// upwards in passes of at most three levels; each pass is cut into chunks of
// work units, and N workers take a chunk's row units one at a time.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "job/error_info.h"

class TilingJob;
class RenderWorker;
class StoreWriter;
class TileStore;

// The state the caller and the workers share while one job renders. Every
// field is guarded by `mutex`.
struct RenderPass {
    std::mutex mutex;
    std::condition_variable workReady;
    std::condition_variable chunkDone;

    int groupBase = 64;      // R: tile columns per work unit at the pass's top zoom
    int levels = 1;          // L: 1..3
    int topZoom = 0;         // Z
    int activeWorkers = 0;   // busy with the current chunk; -1 after a worker failed
    int generation = 0;      // grows with every chunk handed out
    bool stopping = false;   // the run is over: workers end
    // The current chunk.
    int cursor = 0;          // next row unit to hand out
    int firstColumnUnit = 0;
    int lastColumnUnit = -1;
    int lastRowUnit = -1;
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
    int renderChunk(int firstColumnUnit, int lastColumnUnit, int firstRowUnit, int lastRowUnit);
    bool chunkIsNeeded(int firstColumnUnit, int lastColumnUnit, int firstRowUnit, int lastRowUnit,
                       double* tileCount) const;
    void prepareWriters(int firstColumnUnit, int lastColumnUnit);
    int waitForChunk();
    int finish(int result, ErrorInfo* error);
    double doneCount() const;

    TilingJob& job_;
    TileStore* mainStore_;
    RenderPass pass_;
    std::vector<std::unique_ptr<RenderWorker>> workers_;
    double skippedTiles_ = 0.0;
    double totalTiles_ = 0.0;
    bool crossesAntimeridian_ = false;
};
