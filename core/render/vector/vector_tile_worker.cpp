/*
 * Runs a thread that sleeps on the shared pass state until beginPass hands it a range of zooms,
 * then streams its share of rows from the temporary SQLite file, gzips them if asked and passes
 * them to its own writer. Each pass opens and closes its own connection. The mutex guards the
 * state, the zooms and the count of busy workers, and is released during the copy. The outcome
 * goes back through that count, and details of a failure through the worker's error field.
 */
#include "render/vector/vector_tile_worker.h"

#include <sqlite3.h>

#include <array>

#include "job/tiling_job.h"
#include "render/vector/vector_tile_gzip.h"

namespace {

constexpr size_t kInitialTileCapacity = 16384;
constexpr char kTileExtension[] = ".pbf";
// Filled in by sqlite3_mprintf, so the doubled percent sign becomes SQL's modulo: with 4 workers,
// index 1 takes columns 1, 5, 9 and so on. No column falls to two workers.
constexpr char kPassQuery[] =
    "SELECT    zoom_level,   tile_column,   tile_row,   tile_data FROM tiles WHERE tile_column %% %d = %d   AND %d "
    "<= zoom_level AND zoom_level <= %d   AND tile_column >= 0 AND tile_row >= 0 "
    // Features beyond the Mercator limit (near the poles) make the driver
    // write tiles above and below the grid; they have no place in a tile set.
    "AND tile_column < (1 << zoom_level) AND tile_row < (1 << zoom_level) ORDER BY zoom_level DESC ";

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementOwner = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

struct SqlTextFree {
    void operator()(char* text) const { sqlite3_free(text); }
};

// A read-only connection that reports a failed close.
class ReadOnlyDatabase {
public:
    ReadOnlyDatabase() = default;
    ~ReadOnlyDatabase() { close(); }
    ReadOnlyDatabase(const ReadOnlyDatabase&) = delete;
    ReadOnlyDatabase& operator=(const ReadOnlyDatabase&) = delete;

    int open(const std::string& path) { return sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr); }
    sqlite3* get() const { return db_; }
    int close()
    {
        if (!db_) return SQLITE_OK;
        const int result = sqlite3_close(db_);
        // The handle stays after a failed close, so its message can still be read and the
        // destructor tries again.
        if (result == SQLITE_OK) db_ = nullptr;
        return result;
    }

private:
    sqlite3* db_ = nullptr;
};

}  // namespace

VectorTileWorker::VectorTileWorker(const TilingJob& job, VectorPassState& pass, int index, int count,
                                   std::string temporaryPath, std::unique_ptr<StoreWriter> writer)
    : job_(job), pass_(pass), index_(index), count_(count), temporaryPath_(std::move(temporaryPath)),
      writer_(std::move(writer)), compress_(job.vectorCompress() != 0)
{
    tile_.reserve(kInitialTileCapacity);
}

VectorTileWorker::~VectorTileWorker()
{
    if (!thread_.joinable()) return;
    {
        // The lock ends before join, since run must take the mutex to see the stop.
        std::lock_guard lock(pass_.mutex);
        state_ = kStop;
        pass_.work.broadcast();
    }
    join();
}

void VectorTileWorker::start()
{
    thread_ = std::thread([this] { run(); });
}

void VectorTileWorker::join()
{
    if (thread_.joinable()) thread_.join();
}

void VectorTileWorker::beginPass(int topZoom, int levels)
{
    copied_.store(0.0, std::memory_order_relaxed);
    std::array<BitmapRange, 3> ranges{};
    // The whole grid of each level, highest zoom first: topZoom 5 with 3 levels gives 0..31, 0..15
    // and 0..7. The array holds three ranges, so levels may not exceed that.
    for (int level = 0; level < levels; ++level) ranges[level] = BitmapRange{0, (1 << (topZoom - level)) - 1};
    writer_->prepareBitmaps(topZoom, std::span(ranges.data(), static_cast<size_t>(levels)));
    state_ = kCopy;
}

void VectorTileWorker::run()
{
    std::unique_lock lock(pass_.mutex);
    for (;;) {
        while (state_ == kIdle) pass_.work.wait(0);
        const int state = state_;
        if (state == kStop) return;
        const int minZoom = pass_.minZoom, maxZoom = pass_.maxZoom;
        lock.unlock();
        const bool copied = state == kCopy && copyPass(minZoom, maxZoom) == 0;
        lock.lock();
        if (!copied) {
            // The -1 stays for the pass, as other workers decrement only a positive count. This
            // thread ends and takes no further pass.
            pass_.remaining = -1;
            pass_.done.signal();
            return;
        }
        // A stop requested during the copy must survive: setting idle regardless would leave the
        // thread waiting and join hanging.
        if (state_ == kCopy) state_ = kIdle;
        if (pass_.remaining > 0 && --pass_.remaining == 0) pass_.done.signal();
    }
}

int VectorTileWorker::copyPass(int minZoom, int maxZoom)
{
    ReadOnlyDatabase db;
    if (const int opened = db.open(temporaryPath_); opened != SQLITE_OK) {
        setError(&error_, 11, 10, opened, db.get() ? sqlite3_errmsg(db.get()) : sqlite3_errstr(opened));
        return -1;
    }
    const std::unique_ptr<char, SqlTextFree> sql(sqlite3_mprintf(kPassQuery, count_, index_, minZoom, maxZoom));
    sqlite3_stmt* raw = nullptr;
    if (const int prepared = sqlite3_prepare_v2(db.get(), sql.get(), -1, &raw, nullptr); prepared != SQLITE_OK) {
        setError(&error_, 11, 11, temporaryPath_, prepared, sqlite3_errmsg(db.get()));
        return -1;
    }
    StatementOwner statement(raw);
    int result = 0;
    for (;;) {
        // Cancelling ends the pass with -1 but records no error.
        if (job_.isCancelled()) {
            result = -1;
            break;
        }
        const int step = sqlite3_step(statement.get());
        if (step == SQLITE_DONE) break;
        if (step != SQLITE_ROW) {
            setError(&error_, 11, 12, temporaryPath_);
            result = -1;
            break;
        }
        // Counted before the skip below, so progress includes tiles already in the output. Only
        // this thread writes the counter during a pass, so a load and a store suffice.
        copied_.store(copied_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        const int z = sqlite3_column_int(statement.get(), 0);
        const int x = sqlite3_column_int(statement.get(), 1);
        // At zoom 3 a stored row 1 becomes 8 - 1 - 1 = 6.
        const int y = (1 << z) - sqlite3_column_int(statement.get(), 2) - 1;  // stored bottom-up (TMS)
        if (writer_->tileExists(z, x, y, kTileExtension)) continue;
        const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement.get(), 3));
        tile_.assign(bytes, bytes + sqlite3_column_bytes(statement.get(), 3));
        if (compress_ && gzipVectorTile(tile_, compressed_) != 0) {
            setError(&error_, 1, 0,
                     formatText("%s: Can't compress vector tile %d/%d/%d.", temporaryPath_.c_str(), z, x, y));
            result = -1;
            break;
        }
        if (writer_->writeTile(compress_ ? compressed_ : tile_, z, x, y, kTileExtension, 0, &error_) != 0) {
            result = -1;
            break;
        }
    }
    // sqlite3_close refuses a connection with an open statement, so the statement is finalized
    // first.
    statement.reset();
    if (const int closed = db.close(); closed != SQLITE_OK) {
        setError(&error_, 11, 13, temporaryPath_, closed, sqlite3_errmsg(db.get()));
        return -1;
    }
    return result;
}
