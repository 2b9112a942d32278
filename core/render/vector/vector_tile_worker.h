#pragma once
// The workers of a vector run: each copies its share of the finished tiles
// (the columns whose number modulo the worker count is its index) from the
// run's temporary MBTiles file into the job's output, one pass of at most
// three zoom levels at a time, highest zoom first.

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "job/base/error_info.h"
#include "render/platform/threading.h"
#include "render/store/store_writer.h"

class TilingJob;

// What the supervising thread and the workers share during one run. Every
// field is guarded by `mutex`.
struct VectorPassState {
    VectorPassState() : work(mutex), done(mutex) {}
    Mutex mutex;
    Condition work;  // broadcast by the supervising thread
    Condition done;  // signalled by the worker that finishes a pass last, or fails
    int remaining = 0;  // workers still busy with the pass; -1 after one failed
    int minZoom = 0;    // the pass's zoom levels
    int maxZoom = -1;
};

class VectorTileWorker {
public:
    enum State { kIdle = 0, kCopy = 2, kStop = 3 };

    VectorTileWorker(const TilingJob& job, VectorPassState& pass, int index, int count, std::string temporaryPath,
                     std::unique_ptr<StoreWriter> writer);
    // Stops and joins the thread when it still runs.
    ~VectorTileWorker();
    VectorTileWorker(const VectorTileWorker&) = delete;
    VectorTileWorker& operator=(const VectorTileWorker&) = delete;

    void start();
    // Called with the pass state's mutex held: a new pass over the zooms
    // topZoom - levels + 1 .. topZoom.
    void beginPass(int topZoom, int levels);
    // Called with the pass state's mutex held.
    void requestStop() { state_ = kStop; }
    void join();

    // Rows read in the current pass; read without a lock, for progress.
    double copiedTiles() const { return copied_.load(std::memory_order_relaxed); }
    StoreWriter& writer() { return *writer_; }
    ErrorInfo* error() { return &error_; }

private:
    void run();
    // Copies the worker's share of the current pass. 0 or -1.
    int copyPass(int minZoom, int maxZoom);

    const TilingJob& job_;
    VectorPassState& pass_;
    int index_;
    int count_;
    std::string temporaryPath_;
    std::unique_ptr<StoreWriter> writer_;
    int state_ = kIdle;  // guarded by pass_.mutex
    std::atomic<double> copied_{0.0};
    std::vector<uint8_t> tile_;
    // Tiles are built uncompressed and gzipped here, the same way whatever
    // the worker count.
    const bool compress_;
    std::vector<uint8_t> compressed_;
    ErrorInfo error_;
    std::thread thread_;
};
