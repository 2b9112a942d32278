#include "tasks/merge/merge_tiles_thread.h"

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "job/tiling_job.h"
#include "render/merge/tile_merge.h"
#include "render/sqlite/store_file_facts.h"
#include "render/sqlite/tile_store.h"

namespace {

// Whether anything, a dangling link included, is at the path.
bool anythingAt(const std::string& path)
{
    std::error_code failure;
    return std::filesystem::exists(std::filesystem::symlink_status(path, failure));
}

// The output store a failed run created, with the journal files SQLite
// keeps beside it.
void removeCreatedStore(const std::string& path)
{
    std::error_code ignored;
    for (const std::string& file : {path, path + "-journal", path + "-wal"}) std::filesystem::remove(file, ignored);
}

}  // namespace

MergeTilesThread::MergeTilesThread(TilingJob* job) : job_(job) {}

MergeTilesThread::~MergeTilesThread()
{
    requestStop();
    wait();
}

void MergeTilesThread::setOutputFile(const QString& path) { outputPath_ = path; }

void MergeTilesThread::setInputFiles(const QStringList& paths) { inputPaths_ = paths; }

void MergeTilesThread::setJob(TilingJob* job) { job_ = job; }

void MergeTilesThread::requestStop() { stop_ = true; }

void MergeTilesThread::clearStop() { stop_ = false; }

void MergeTilesThread::run()
{
    // The stop flag was cleared before the start: a stop asked for between
    // the start and this point is kept.
    clearError(&error_);
    result_ = -1;
    lastStage_ = -1;
    if (job_) {
        job_->setProgressCallback(
            [this](int stage, double done, double total) { reportProgress(stage, done, total); });
        job_->setCancelCallback([this] { return stop_ ? 1 : 0; });
    }
    // The output this run creates goes when the run fails or is stopped, its
    // journals with it; a file that was at the output path before is never
    // removed.
    const std::string output = outputPath_.toStdString();
    const bool outputExisted = output.empty() || anythingAt(output);
    const int outcome = (job_ && !inputPaths_.isEmpty()) ? merge() : 0;
    if (outcome != 0 && !outputExisted) removeCreatedStore(output);
    const QString message = QString::fromUtf8(errorMessage(&error_));
    cleanUp();
    if (outcome != 0) emit error(message);
    else emit done(result_ == 0);
}

// Steps 3 to 8 of a run: 0 when they went through, with the core's result
// in result_, else -1 with the error record filled as far as the core filled
// it (a stop leaves it empty). Each store opens as the kind its content
// says, whatever the case of its suffix; a store left open on a failure
// closes without flushing as it goes out of scope.
int MergeTilesThread::merge()
{
    const std::string first = inputPaths_.first().toStdString();
    const std::string output = outputPath_.toStdString();
    std::unique_ptr<TileStore> store;
    {
        std::unique_ptr<TileStore> source;
        if (TileStore::open(&source, first, kTileStoreRead, tileStoreKindForPath(first), &error_) != 0) return -1;
        if (TileStore::createWithMetadataOf(&store, *source, output, &error_) != 0) return -1;
    }
    if (!store->readMetadata(&error_) || TileStore::close(store, true, &error_) != 0) return -1;
    if (TileStore::open(&store, output, kTileStoreRead | kTileStoreWrite | kTileStoreMerge,
                        tileStoreKindForPath(output), &error_) != 0)
        return -1;

    std::vector<QByteArray> paths;
    for (const QString& path : inputPaths_) paths.push_back(path.toUtf8());
    std::vector<const char*> pointers;
    for (const QByteArray& path : paths) pointers.push_back(path.constData());
    const int merged = mergeTileStores(*job_, *store, static_cast<int>(pointers.size()), pointers.data(), &error_);
    if (merged != 0 || hasError(&error_)) return -1;
    if (store->createMbtilesCompatibleView(&error_) != 0 || TileStore::close(store, false, &error_) != 0) return -1;
    result_ = 0;
    return 0;
}

// Every new stage and every stage's end are reported; within a stage at
// most one report each 50 ms, so a large merge does not flood the
// interface thread.
void MergeTilesThread::reportProgress(int stage, double done, double total)
{
    if (stage == lastStage_ && done < total && sinceReport_.isValid() && sinceReport_.elapsed() < 50) return;
    lastStage_ = stage;
    sinceReport_.start();
    emit progress(stage, done, total);
}

void MergeTilesThread::cleanUp()
{
    clearError(&error_);
    if (job_) {
        job_->setProgressCallback(nullptr);
        job_->setCancelCallback(nullptr);
    }
    outputPath_.clear();
    inputPaths_.clear();
}
