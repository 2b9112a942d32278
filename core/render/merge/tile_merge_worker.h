#pragma once
// The worker threads of a merge. The coordinating thread hands every worker
// the same detail tile set; worker i merges the detail tiles whose column
// modulo the worker count is i, so workers never touch the same base rows.
// Each worker uses its own shared handles on the base and the detail, its
// own statements, tile buffers and encoder.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "job/base/error_info.h"
#include "job/options/option_types.h"
#include "render/platform/threading.h"
#include "render/sqlite/tileset_metadata.h"

class TilingJob;
class TileStore;
class MergeTileCodec;
class TileBuffer;
struct MergeTile;

// What the coordinator and the workers of one merge share. The state of
// every worker and activeCount change only with `mutex` held.
struct MergeCoordination {
    Mutex mutex;
    Condition workReady{mutex};  // broadcast when work is handed out or workers must stop
    Condition done{mutex};       // signalled when the last worker finished, or one failed
    int activeCount = 0;         // workers still busy with the detail; -1: one failed
    std::atomic<bool> abandon{false};  // the coordinator gave up: workers end their share early
};

class MergeWorker {
public:
    enum State { kIdle = 0, kWork = 1, kStop = 2 };

    // insideGrid: the SQL condition that keeps the detail rows to merge
    // (insideGridCondition).
    MergeWorker(TilingJob& job, MergeCoordination& coordination, int index, int workerCount, TileSize tileSize,
                std::string insideGrid);
    // Joins the thread; the caller has set the state to kStop first.
    ~MergeWorker();
    MergeWorker(const MergeWorker&) = delete;
    MergeWorker& operator=(const MergeWorker&) = delete;

    void start();
    void join();

    // With the coordination mutex held: the next detail to merge.
    void assign(TileStore& base, TileStore& detail, bool reencode);
    // With the coordination mutex held.
    void setState(State state) { state_ = state; }

    // Detail tiles this worker has taken from its current detail.
    double progress() const { return static_cast<double>(taken_.load(std::memory_order_relaxed)); }
    ErrorInfo* error() { return &error_; }

private:
    struct DetailRow;

    void run();
    // Merges this worker's share of the current detail. 0 or -1.
    int mergeTile();
    int mergeShare(TileStore& base, TileStore& detail, MergeTileCodec& codec);
    int mergeRow(DetailRow& row, TileStore& base, TileStore& detail, MergeTileCodec& codec);
    int insertNewTile(TileRecord& record, TileStore& base, MergeTileCodec& codec);
    int fillGapTile(TileRecord& record, TileStore& base, MergeTileCodec& codec);
    int replaceBaseImage(const std::string& baseTileId, TileRecord& record, TileStore& base, MergeTileCodec& codec);
    int compositeOverBase(const MergeTile& baseTile, TileRecord& record, TileStore& base, MergeTileCodec& codec);
    int compositeDecoded(const MergeTile& baseTile, const TileRecord& record, TileStore& base,
                         MergeTileCodec& codec, TileBuffer& upper, TileBuffer& lower);
    // reencodeTile, its failure naming the detail's file and the reason.
    int reencode(TileRecord& record, MergeTileCodec& codec);
    // Sets the decode failure's error and names the store and the reason.
    int failDecode(int code, const std::string& tileId, const TileStore& store, const MergeTileCodec& codec);
    bool shouldStop() const;

    TilingJob& job_;
    MergeCoordination& coordination_;
    const int index_;
    const int workerCount_;
    const TileSize tileSize_;
    const std::string insideGrid_;
    std::thread thread_;
    ErrorInfo error_;
    std::atomic<int64_t> taken_{0};

    // Guarded by the coordination mutex.
    State state_ = kIdle;
    TileStore* base_ = nullptr;
    TileStore* detail_ = nullptr;
    bool reencode_ = false;
};
