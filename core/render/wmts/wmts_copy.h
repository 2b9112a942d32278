#pragma once
// The run of a WMTS job: every tile of the prepared plan is downloaded from
// the service's tile address and stored unchanged through the tile writer.
//
// N workers (the prepared worker count) take the tiles one at a time from a
// shared cursor, deepest zoom first, each with its own HTTP handle and tile
// writer. The calling thread waits at most a second at a time, reporting
// progress and asking the cancel callback; a cancel or the first failure
// stops every worker, a download under way included.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "job/base/error_info.h"
#include "job/options/option_types.h"
#include "render/wmts/wmts_tile_address.h"

class TileStore;
class TilingJob;

// The tiles of a prepared plan in copy order: zoom from the deepest to the
// shallowest, then rows, then columns (every column of the zoom when the
// input crosses the antimeridian).
class WmtsTileSequence {
public:
    explicit WmtsTileSequence(const TilingJob& job);
    // The next tile, false after the last one.
    bool next(TileAddress* tile);

private:
    bool startZoom(int zoom);

    const TilingJob& job_;
    bool wholeRows_ = false;
    int zoom_ = -1;
    int row_ = 0;
    int column_ = 0;
    int firstColumn_ = 0;
    int lastColumn_ = -1;
    int lastRow_ = -1;
};

class WmtsTileCopy {
public:
    // mainStore: the run's SQLite store, or null for a folder.
    WmtsTileCopy(TilingJob& job, TileStore* mainStore);
    ~WmtsTileCopy();
    WmtsTileCopy(const WmtsTileCopy&) = delete;
    WmtsTileCopy& operator=(const WmtsTileCopy&) = delete;

    // Copies the tiles into the job's output. 0, or -1 with the error filled
    // (-1 with no message when cancelled).
    int run(ErrorInfo* error);

private:
    struct Worker;

    int setUp(ErrorInfo* error);
    int copyTiles(ErrorInfo* error);
    void work(Worker& worker);
    int copyTile(Worker& worker, const TileAddress& tile);
    void stopWorkers();

    TilingJob& job_;
    TileStore* mainStore_;
    std::optional<WmtsTileAddress> address_;
    std::string extension_;
    int opaque_ = 0;
    std::vector<std::unique_ptr<Worker>> workers_;

    // Set on cancel or the first failure; transfers under way read it too.
    std::atomic<bool> stop_{false};
    std::mutex mutex_;  // guards everything below
    std::condition_variable changed_;
    WmtsTileSequence sequence_;
    bool failed_ = false;
    ErrorInfo firstError_;
    int running_ = 0;
    double done_ = 0.0;
};
