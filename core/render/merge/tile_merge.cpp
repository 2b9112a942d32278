#include "render/merge/tile_merge.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "job/tiling_job.h"
#include "job/schemes/tiling_resolution.h"
#include "job/validators.h"
#include "render/merge/tile_merge_codec.h"
#include "render/merge/tile_merge_gaps.h"
#include "render/merge/tile_merge_geopackage.h"
#include "render/merge/tile_merge_grid.h"
#include "render/merge/tile_merge_metadata.h"
#include "render/merge/tile_merge_worker.h"
#include "render/sqlite/sqlite_handle.h"
#include "render/sqlite/store_file_facts.h"
#include "render/sqlite/tile_store.h"

namespace {

constexpr int kWaitMilliseconds = 1000;

// One merge at a time per process: the workers' GDAL memory files are named
// by worker index only.
std::mutex& processMergeLock()
{
    static std::mutex lock;
    return lock;
}

// Two paths of one file: also through a link or another spelling of the path.
bool sameFile(const std::string& a, const std::string& b)
{
    struct stat first, second;
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// SQLite's own check of the file's structure: "ok", else what it found
// (the first rows of its report, or the error that stopped it).
std::string quickCheck(TileStore& store)
{
    constexpr int kReportedRows = 3;
    SqliteStatement check;
    if (check.prepare(store.connection(), "PRAGMA quick_check;") != SQLITE_OK)
        return sqlite3_errmsg(store.connection());
    std::string report;
    int step = SQLITE_ROW;
    for (int row = 0; row < kReportedRows && (step = check.step()) == SQLITE_ROW; ++row) {
        if (!report.empty()) report += "; ";
        report += check.columnText(0).value_or("");
    }
    if (step != SQLITE_ROW && step != SQLITE_DONE) return sqlite3_errmsg(store.connection());
    return report;
}

bool hasTable(TileStore& store, const char* name)
{
    SqliteStatement query;
    if (query.prepare(store.connection(), "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?;") !=
        SQLITE_OK)
        return false;
    query.bind(1, std::string(name));
    return query.step() == SQLITE_ROW;
}

// The "scheme" row as stored: the reader gives its own default instead, and
// writing the record back must not change the row.
OptionalText storedScheme(TileStore& store)
{
    SqliteStatement query;
    if (query.prepare(store.connection(), "SELECT value FROM metadata WHERE name = 'scheme';") != SQLITE_OK)
        return std::nullopt;
    return query.step() == SQLITE_ROW ? query.columnText(0) : std::nullopt;
}

// The tile size the store's own tiles claim, when they claim one: only
// within the sizes -tile_size accepts, so that a crafted header cannot make
// the workers allocate beyond them. 0, or -1 with the store named.
int claimedTileSize(TileStore& store, TileSize* size, ErrorInfo* error)
{
    TileSize claimed;
    std::string unreadable;
    const int found = storedTileSize(store, &claimed, &unreadable);
    if (found < 0) {
        setError(error, 12, 26, store.path(), unreadable);
        return -1;
    }
    if (found == 0) return 0;
    if (!isValidTileSize(claimed.width, claimed.height)) {
        setError(error, 12, 25, store.path(), claimed.width, claimed.height, kMinTileSide, kMaxTileSide);
        return -1;
    }
    *size = claimed;
    return 0;
}

// The zoom levels the store's description (or its map rows) claims, only
// within those a render can write: gap filling walks every level between
// them. 0, or -1 with the store named.
int checkZoomRange(const TileStore& store, const TilesetMetadata& record, ErrorInfo* error)
{
    if (record.minZoom >= 0 && record.maxZoom <= kMaxZoom) return 0;
    setError(error, 12, 28, store.path(), record.minZoom, record.maxZoom, kMaxZoom);
    return -1;
}

class MergeSession {
public:
    MergeSession(TilingJob& job, TileStore& base, ErrorInfo* error) : job_(job), base_(base), error_(error) {}
    ~MergeSession() { stopWorkers(); }
    MergeSession(const MergeSession&) = delete;
    MergeSession& operator=(const MergeSession&) = delete;

    int prepare();
    void startWorkers();
    int mergeDetail(int stage, const std::string& path);
    int finish(int detailCount);
    void stopWorkers();
    // Tiles of the details outside the grid, and the details that had them.
    long long skippedTiles() const { return skippedTiles_; }
    const std::string& skippedIn() const { return skippedIn_; }

private:
    // Opens and checks one detail; a refusal names the detail's file.
    int openDetail(const std::string& path, std::unique_ptr<TileStore>* detail, TilesetMetadata* record);
    int openDetailChecked(const std::string& path, std::unique_ptr<TileStore>* detail, TilesetMetadata* record);
    int checkDetail(TileStore& store, const TilesetMetadata& detail);
    int countDetailTiles(TileStore& detail);
    int mergeCounted(int stage, TileStore& detail, const TilesetMetadata& detailRecord, int count);
    int runWorkers(int stage, TileStore& detail, bool reencode, int count);
    int writeRecord(TilesetMetadata& record, TileStore* detail);
    int endAtomicWrites(int result);
    void closeDetail(std::unique_ptr<TileStore>& detail);

    TilingJob& job_;
    TileStore& base_;
    ErrorInfo* error_;
    TilesetMetadata record_;
    TileSize tileSize_;
    std::string insideGrid_;  // the SQL condition of addresses inside the base's grid
    MergeCoordination coordination_;
    std::vector<std::unique_ptr<MergeWorker>> workers_;
    long long skippedTiles_ = 0;
    std::string skippedIn_;
};

int MergeSession::prepare()
{
    // Writing into a damaged file would report success over a file that
    // readers then fail on.
    if (const std::string check = quickCheck(base_); check != "ok") {
        setError(error_, 12, 24, base_.path(), check);
        return -1;
    }
    const std::shared_ptr<const TilesetMetadata> base = base_.readMetadata(error_);
    if (!base) return -1;
    if (checkZoomRange(base_, *base, error_) != 0) return -1;
    record_ = *base;
    record_.scheme = storedScheme(base_);
    if (job_.setScale(record_.scale) != 0) {
        setError(error_, 12, 19, record_.scale);
        return -1;
    }
    tileSize_ = job_.tileSize();
    if (claimedTileSize(base_, &tileSize_, error_) != 0) return -1;
    // The base's grid, zoom by zoom, as far as it records it.
    if (base_.isGeoPackage() && readGeoPackageGrid(base_, record_, error_) != 0) return -1;
    insideGrid_ = insideGridCondition(recordedGridSizes(record_), base_.isMbtiles());
    if (selectMergeTileFormat(job_, record_, error_) != 0) return 1;
    return 0;
}

void MergeSession::startWorkers()
{
    const int count = std::max(1, job_.threadCount());
    for (int i = 0; i < count; ++i)
        workers_.push_back(
            std::make_unique<MergeWorker>(job_, coordination_, i, count, tileSize_, insideGrid_));
    for (auto& worker : workers_) worker->start();
}

// Joins every worker; the last worker error, if any, becomes the merge's.
void MergeSession::stopWorkers()
{
    if (workers_.empty()) return;
    {
        std::lock_guard lock(coordination_.mutex);
        coordination_.abandon = true;
        for (auto& worker : workers_) worker->setState(MergeWorker::kStop);
        coordination_.workReady.broadcast();
    }
    for (auto& worker : workers_) {
        worker->join();
        if (hasError(worker->error())) swapError(error_, worker->error());
    }
    workers_.clear();
}

int MergeSession::openDetail(const std::string& path, std::unique_ptr<TileStore>* detail, TilesetMetadata* record)
{
    if (openDetailChecked(path, detail, record) == 0) return 0;
    appendErrorDetail(error_, path);  // which of the details it was
    return -1;
}

int MergeSession::openDetailChecked(const std::string& path, std::unique_ptr<TileStore>* detail,
                                    TilesetMetadata* record)
{
    if (sameFile(path, base_.path())) {
        setError(error_, 12, 23, path);
        return -1;
    }
    const bool geoPackage = tileStoreKindForPath(path) == kTileStoreGeoPackage;
    if (geoPackage && !base_.isGeoPackage()) {
        setError(error_, 12, 17);
        return -1;
    }
    if (!geoPackage && !base_.isMbtiles()) {
        setError(error_, 12, 18);
        return -1;
    }
    const int kind = geoPackage ? kTileStoreGeoPackage : kTileStoreMbtiles;
    if (TileStore::open(detail, path, kTileStoreRead, kind, error_) != 0) return -1;
    const std::shared_ptr<const TilesetMetadata> metadata = (*detail)->readMetadata(error_);
    if (!metadata || checkDetail(**detail, *metadata) != 0) {
        closeDetail(*detail);
        return -1;
    }
    *record = *metadata;
    return 0;
}

int MergeSession::checkDetail(TileStore& store, const TilesetMetadata& detail)
{
    if (checkZoomRange(store, detail, error_) != 0) return -1;
    if (detail.type.value_or("") == "baselayer") {
        setError(error_, 12, 14);
        return -1;
    }
    const std::string baseProfile = record_.profile.value_or("");
    const std::string detailProfile = detail.profile.value_or("");
    if (baseProfile != detailProfile) {
        setError(error_, 12, 15, baseProfile, detailProfile);
        return -1;
    }
    const int accepted = job_.setScale(detail.scale);
    TileSize detailSize = job_.tileSize();
    job_.setScale(record_.scale);
    if (accepted != 0) {
        setError(error_, 12, 19, detail.scale);
        return -1;
    }
    if (claimedTileSize(store, &detailSize, error_) != 0) return -1;
    if (detailSize != tileSize_) {
        setError(error_, 12, 20, scaleAndSizeDifference(record_.scale, tileSize_, detail.scale, detailSize));
        return -1;
    }
    return 0;
}

int MergeSession::countDetailTiles(TileStore& detail)
{
    SqliteStatement count;
    const std::string query = "SELECT COUNT(1), COALESCE(SUM(NOT " + insideGrid_ +
                              "), 0) FROM map m WHERE m.tile_id != 'background'";
    if (count.prepare(detail.connection(), query.c_str()) != SQLITE_OK) {
        setError(error_, 7, 5, detail.path());
        return -1;
    }
    if (count.step() != SQLITE_ROW) {
        setError(error_, 12, 21, detail.path());
        return -1;
    }
    const int outside = count.columnInt(1);
    if (outside > 0) {
        skippedTiles_ += outside;
        skippedIn_ += (skippedIn_.empty() ? "" : ", ") + detail.path();
    }
    return count.columnInt(0) - outside;
}

int MergeSession::mergeDetail(int stage, const std::string& path)
{
    if (job_.isCancelled()) return 1;
    std::unique_ptr<TileStore> detail;
    TilesetMetadata detailRecord;
    if (openDetail(path, &detail, &detailRecord) != 0) return 1;
    const int count = countDetailTiles(*detail);
    int result = 1;
    if (count >= 0) {
        job_.reportProgress(stage, 0, count + 1);
        result = mergeCounted(stage, *detail, detailRecord, count);
    }
    closeDetail(detail);
    return result;
}

// The detail's tiles and the base's new metadata in one transaction: on
// any failure both are rolled back, after the workers have stopped.
int MergeSession::mergeCounted(int stage, TileStore& detail, const TilesetMetadata& detailRecord, int count)
{
    if (base_.beginAtomicWrites(error_) != 0) return 1;
    const DetailEncoding encoding =
        detailEncoding(record_, detailRecord, job_.mergeReencode() != 0, formatNameOf(job_.tileFormat()));
    int result = count > 0 ? runWorkers(stage, detail, encoding.reencode, count) : 0;
    TilesetMetadata merged = record_;
    if (result == 0) {
        addDetailToRecord(merged, detailRecord, encoding);
        result = writeRecord(merged, &detail);
    }
    if (result != 0) stopWorkers();
    result = endAtomicWrites(result);
    if (result != 0) return result;
    record_ = std::move(merged);
    job_.reportProgress(stage, count + 1, count + 1);
    return 0;
}

int MergeSession::runWorkers(int stage, TileStore& detail, bool reencode, int count)
{
    std::unique_lock lock(coordination_.mutex);
    coordination_.activeCount = static_cast<int>(workers_.size());
    for (auto& worker : workers_) worker->assign(base_, detail, reencode);
    coordination_.workReady.broadcast();
    while (coordination_.activeCount > 0) {
        if (job_.isCancelled()) return 1;
        coordination_.done.wait(kWaitMilliseconds);
        double done = 0;
        for (const auto& worker : workers_) done += worker->progress();
        job_.reportProgress(stage, done, count + 1);
    }
    return coordination_.activeCount < 0 ? 1 : 0;
}

// Writes the record with the GeoPackage tables that go with it and, for a
// GeoPackage with an MBTiles-compatible snapshot, rebuilds the snapshot
// from the merged map. 0, or -1 (the base's metadata cannot be written).
int MergeSession::writeRecord(TilesetMetadata& record, TileStore* detail)
{
    if (base_.isGeoPackage()) {
        if (detail && mergeGeoPackageGrid(base_, *detail, error_) != 0) return -1;
        if (readGeoPackageGrid(base_, record, error_) != 0) return -1;
    }
    if (base_.writeMetadata(record, error_) != 0) return -1;
    if (base_.isGeoPackage() && hasTable(base_, "mbmap") && base_.createMbtilesCompatibleView(error_) != 0)
        return -1;
    return 0;
}

// Commits the held transaction after success, else rolls it back. The
// merge's result, or 1 when the commit fails.
int MergeSession::endAtomicWrites(int result)
{
    if (result != 0) {
        base_.endAtomicWrites(false, nullptr);
        return result;
    }
    return base_.endAtomicWrites(true, error_) == 0 ? 0 : 1;
}

// A failing close of a detail never replaces the merge's error; the console
// shows it, the graphical program drops it.
void MergeSession::closeDetail(std::unique_ptr<TileStore>& detail)
{
    ErrorInfo closing;
    if (TileStore::close(detail, false, &closing) != 0 && !job_.frontEnd()) {
        std::fprintf(stderr, "\n%s\n", errorMessage(&closing));
        std::fflush(stderr);
    }
    detail.reset();
}

// Gap filling and the final metadata in one transaction. With details and
// no gap filling the metadata is already written with the last detail.
int MergeSession::finish(int detailCount)
{
    const bool fillGaps = job_.mergeSparse() == 0 && !record_.bounds.isEmpty() &&
                          record_.bounds.maxX >= record_.bounds.minX;
    if (!fillGaps && detailCount > 0) return 0;
    if (base_.beginAtomicWrites(error_) != 0) return 1;
    int result = 0;
    if (fillGaps && fillMergeGaps(job_, base_, record_, tileSize_, detailCount + 1, error_) != 0) result = 1;
    TilesetMetadata finished = record_;
    if (result == 0) {
        stampMergedRecord(finished);
        result = writeRecord(finished, nullptr);
    }
    result = endAtomicWrites(result);
    if (result == 0) record_ = std::move(finished);
    return result;
}

int mergeWithSession(TilingJob& job, TileStore& base, int detailCount, const char* const* detailPaths,
                     ErrorInfo* error, int& committed)
{
    MergeSession session(job, base, error);
    int result = session.prepare();
    if (result != 0) return result;
    session.startWorkers();
    for (int i = 0; i < detailCount && result == 0; ++i) {
        result = session.mergeDetail(i + 1, detailPaths[i]);
        if (result == 0) ++committed;
    }
    if (result == 0) result = session.finish(detailCount);
    session.stopWorkers();
    if (result == 0 && session.skippedTiles() > 0 && !hasError(error))
        setError(error, 12, 22, session.skippedTiles(), session.skippedIn());
    return result;
}

}  // namespace

int mergeTileStores(TilingJob& job, TileStore& base, int detailCount, const char* const* detailPaths,
                    ErrorInfo* error, int* committedDetails)
{
    const std::lock_guard processLock(processMergeLock());
    int committed = 0;
    int result = 1;
    try {
        result = mergeWithSession(job, base, detailCount, detailPaths, error, committed);
    } catch (const std::bad_alloc&) {
        // The session has joined its workers; what it held uncommitted is undone.
        base.endAtomicWrites(false, nullptr);
        setError(error, 12, 27, base.path());
    }
    if (committedDetails) *committedDetails = committed;
    return result;
}
