// The run of a vector job: every feature of every link goes through GDAL's
// MVT driver into one temporary MBTiles file, whose tiles GDAL builds when
// the dataset is closed; the workers then copy the tiles into the job's
// output (a folder of ".pbf" files or an SQLite tile store), pass by pass
// from the highest zoom down.

#include <cpl_conv.h>
#include <gdal_priv.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "job/base/utilities.h"
#include "job/inputs/input.h"
#include "job/tasks/task_file.h"
#include "job/tiling_job.h"
#include "job/vector/feature_reading.h"
#include "job/vector/vector_coordinates.h"
#include "job/vector/vector_input.h"
#include "render/describe/side_files.h"
#include "render/describe/tileset_facts.h"
#include "render/store/main_store.h"
#include "render/store/run_output.h"
#include "render/store/store_writer.h"
#include "render/vector/vector_feature_copy.h"
#include "render/vector/vector_tile_worker.h"

namespace {

constexpr int kPassLevels = 3;
constexpr int kProgressWaitMs = 1000;
constexpr int64_t kFeaturesPerReport = 256;
constexpr char kTileSetName[] = "%s/mvt_ds_cpu-%d.mbtiles";

// The tiles the temporary file holds, or -1 when it cannot be read.
int64_t countTemporaryTiles(const std::string& path)
{
    sqlite3* db = nullptr;
    int64_t count = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM tiles", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            count = sqlite3_column_int64(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

class VectorRun {
public:
    VectorRun(TilingJob& job, ErrorInfo* error);
    ~VectorRun() { stopWorkers(); }
    VectorRun(const VectorRun&) = delete;
    VectorRun& operator=(const VectorRun&) = delete;

    // 0, or -1 with the error filled (no message when cancelled).
    int execute();
    // Ends the workers (after the side files, which go through the first
    // worker's writer) and takes their counts and errors. 0, or -1 when a
    // worker failed.
    int stopWorkers();
    // Closes the output store (after stopWorkers), finishing it when flush
    // is set. 0 or -1.
    int closeOutput(bool flush);

private:
    int openOutput();
    int startWorkers();
    int countFeatures();
    int createTemporaryDataset();
    int createTileLayersOfAll();
    int copyFeatures();
    int copyLink(VectorLayer& link);
    int buildTiles();
    int copyPasses();
    int copyPass(int topZoom, int levels);
    int describeTileSet();
    void report(double done) const { job_.reportProgress(kStageRendering, done, total_); }

    TilingJob& job_;
    ErrorInfo* error_;
    const TilingJob::Plan& plan_;
    int kind_;
    std::string output_;
    int threads_;
    std::string temporaryPath_;
    std::unique_ptr<TileStore> store_;  // null for folder output
    VectorPassState pass_;
    std::vector<std::unique_ptr<VectorTileWorker>> workers_;
    GDALDatasetUniquePtr tiles_;
    SrsOwner tilingSrs_;
    double total_ = 0.0;
    double done_ = 0.0;
    int64_t untransformable_ = 0;
    bool describedFolderFailed_ = false;  // the folder's description files failed: the error stays
};

VectorRun::VectorRun(TilingJob& job, ErrorInfo* error)
    : job_(job), error_(error), plan_(job.plan()), kind_(job.storeKind()), threads_(std::max(1, plan_.threadCount))
{
    job.outputPath(&output_);
    temporaryPath_ = formatText(kTileSetName, job.temporaryFolder().c_str(), threads_);
}

int VectorRun::openOutput()
{
    if (kind_ == kStoreFolder) {
        if (makeOutputFolder(job_) != 0) {
            setErrorWithSystemMessage(error_, 1, 10, output_);
            return -1;
        }
        return 0;
    }
    store_ = openMainStore(job_, error_);
    return store_ ? 0 : -1;
}

int VectorRun::closeOutput(bool flush)
{
    return closeMainStore(std::move(store_), flush, job_, error_);
}

int VectorRun::startWorkers()
{
    for (int index = 0; index < threads_; ++index) {
        std::unique_ptr<StoreWriter> writer = StoreWriter::create(job_, store_.get(), error_);
        if (!writer) return -1;
        workers_.push_back(
            std::make_unique<VectorTileWorker>(job_, pass_, index, threads_, temporaryPath_, std::move(writer)));
    }
    for (const auto& worker : workers_) worker->start();
    return 0;
}

int VectorRun::stopWorkers()
{
    {
        std::lock_guard lock(pass_.mutex);
        for (const auto& worker : workers_) worker->requestStop();
        pass_.work.broadcast();
    }
    int result = 0;
    for (const auto& worker : workers_) {
        worker->join();
        if (hasError(worker->error())) {
            // The first failure replaces any warning of the preparation.
            if (result == 0) swapError(error_, worker->error());
            result = -1;
        }
        job_.addWrittenCounts(worker->writer().tileCount(), worker->writer().byteCount());
    }
    workers_.clear();
    return result;
}

// Counts what inputs opened without a job left uncounted; empty layers are skipped.
int VectorRun::countFeatures()
{
    total_ = plan_.tileCount + 1;
    for (int i = 0; i < job_.inputCount(); ++i) {
        const VectorInput* vector = job_.input(i)->vectorInput();
        if (!vector) continue;
        GDALDatasetUniquePtr dataset = vector->openShared();
        for (int l = 0; l < vector->layerCount(); ++l) {
            if (job_.isCancelled()) return -1;
            VectorLayer& layer = *vector->layer(l);
            if (layer.featureCount() < 0) {
                OGRLayer* handle = dataset ? dataset->GetLayer(layer.index()) : nullptr;
                layer.setFeatureCount(handle ? handle->GetFeatureCount(TRUE) : 0);
            }
            if (layer.featureCount() == 0) layer.prepared().skip = 1;
            total_ += static_cast<double>(layer.featureCount() + 1) * layer.childCount();
        }
    }
    return 0;
}

int VectorRun::createTemporaryDataset()
{
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("MVT");
    if (!driver) {
        setError(error_, 11, 1);
        return -1;
    }
    CPLStringList options;
    options.SetNameValue("FORMAT", "MBTILES");
    options.SetNameValue("MINZOOM", std::to_string(plan_.minZoom).c_str());
    options.SetNameValue("MAXZOOM", std::to_string(plan_.maxZoom).c_str());
    // GDAL's compression depends on its thread count; the workers gzip the
    // tiles themselves (vector_tile_gzip.h).
    options.SetNameValue("COMPRESS", "NO");
    options.SetNameValue("EXTENT", std::to_string(job_.vectorTileSize()).c_str());
    tiles_.reset(driver->Create(temporaryPath_.c_str(), 0, 0, 0, GDT_Unknown, options.List()));
    if (!tiles_) {
        setError(error_, 11, 9);
        return -1;
    }
    return 0;
}

int VectorRun::createTileLayersOfAll()
{
    std::string wkt;
    if (job_.tilingSrsWkt(&wkt) == 0) {
        tilingSrs_ = makeSrs();
        if (!importWktSrs(*tilingSrs_, wkt)) {
            setError(error_, 9, 1);
            return -1;
        }
    }
    for (int i = 0; i < job_.outputLayerCount(); ++i) {
        if (createTileLayers(tilingSrs_.get(), *tiles_, *job_.outputLayer(i), error_) != 0) return -1;
    }
    return 0;
}

int VectorRun::copyLink(VectorLayer& link)
{
    VectorLayer* source = link.sourceLayer();
    if (!source) return 0;  // a link still waiting for its source layer
    if (source->prepared().skip) {
        done_ += static_cast<double>(std::max<int64_t>(source->featureCount(), 0) + 1);
        return 0;
    }
    const VectorInput& vector = *source->owner();
    const std::string& path = vector.input()->path();
    GDALDatasetUniquePtr dataset = vector.openShared();
    CoordinateTransformationOwner transformation;
    if (tilingSrs_) {
        SrsOwner sourceSrs;
        if (vector.createLayerSrs(*source, &sourceSrs, error_) != 0) return -1;
        ErrorInfo failure;
        transformation = createTransformation(sourceSrs.get(), tilingSrs_.get(), &failure);
        if (hasError(&failure)) {
            setError(error_, 1, 1, path, errorMessage(&failure));
            return -1;
        }
    }
    OGRLayer* sourceHandle = dataset ? dataset->GetLayer(source->index()) : nullptr;
    OGRLayer* tileLayer = link.prepared().tileLayer;
    if (!sourceHandle || !tileLayer) {
        setError(error_, 11, 6, path, source->name(), link.name());
        return -1;
    }
    sourceHandle->ResetReading();
    std::string failed;
    for (OGRFeatureUniquePtr feature = readNextFeature(*sourceHandle, &failed); feature;
         feature = readNextFeature(*sourceHandle, &failed)) {
        if (job_.isCancelled()) break;
        // Every feature counts; reporting each one would cost more than copying it.
        if (static_cast<int64_t>(++done_) % kFeaturesPerReport == 0) report(done_);
        const FeatureCopy copied = copyFeature(*feature, *source, link, *tileLayer, transformation.get());
        if (copied == FeatureCopy::NotTransformable) ++untransformable_;
    }
    // The features after one that could not be read would be left out.
    if (!failed.empty()) {
        setError(error_, 1, 1, path, "Can't read the features of layer " + source->name() + ": " + failed);
        return -1;
    }
    report(++done_);
    return 0;
}

int VectorRun::copyFeatures()
{
    for (int i = 0; i < job_.outputLayerCount(); ++i) {
        VectorLayer& output = *job_.outputLayer(i);
        report(done_);
        for (VectorLayer* link : output.children()) {
            report(done_);
            if (copyLink(*link) != 0) return -1;
            if (job_.isCancelled()) return -1;
        }
        ++done_;
    }
    return 0;
}

// Closing the dataset makes GDAL write every tile of every zoom.
int VectorRun::buildTiles()
{
    // GDAL reports what it could not write (a full disk) only as its last
    // error: without this check the tile set would lack those tiles.
    CPLErrorReset();
    tiles_.reset();
    if (CPLGetLastErrorType() == CE_Failure || CPLGetLastErrorType() == CE_Fatal) {
        setError(error_, 1, 1, temporaryPath_, "Can't build the vector tiles: " + gdalReason(CPLGetLastErrorMsg()));
        return -1;
    }
    report(++done_);
    const int64_t count = countTemporaryTiles(temporaryPath_);
    if (count < 0) {
        setError(error_, 15, 0, temporaryPath_);
        return -1;
    }
    total_ += static_cast<double>(count);
    report(done_);
    return 0;
}

int VectorRun::copyPass(int topZoom, int levels)
{
    std::unique_lock lock(pass_.mutex);
    pass_.minZoom = topZoom - levels + 1;
    pass_.maxZoom = topZoom;
    for (const auto& worker : workers_) worker->beginPass(topZoom, levels);
    pass_.remaining = static_cast<int>(workers_.size());
    pass_.work.broadcast();
    while (pass_.remaining > 0) {
        if (job_.isCancelled()) return -1;
        pass_.done.wait(kProgressWaitMs);
        double copied = 0.0;
        for (const auto& worker : workers_) copied += worker->copiedTiles();
        report(done_ + copied - 1);
    }
    if (pass_.remaining < 0) return -1;
    for (const auto& worker : workers_) done_ += worker->copiedTiles();
    return 0;
}

int VectorRun::copyPasses()
{
    for (int top = plan_.maxZoom; top >= plan_.minZoom; top -= kPassLevels) {
        if (copyPass(top, std::min(kPassLevels, top - plan_.minZoom + 1)) != 0) return -1;
    }
    return 0;
}

// The description files of a folder, or the metadata (and a GeoPackage's
// layer rows) of a tile store; the plain SQLite kind has none. They come
// before the first tile, as in a raster run: output stopped at any point
// then names the job its tiles belong to, and resumes. A folder goes on
// when its files fail (the run succeeds with the error recorded); a store
// without its metadata is no tile set.
int VectorRun::describeTileSet()
{
    if (kind_ == kStoreSqlite) return 0;
    std::string formatArguments;
    TileFormatOptions::toArguments(formatArguments, job_);
    if (writeSideFiles(job_, workers_.front()->writer(), formatArguments, error_) == 0) return 0;
    describedFolderFailed_ = kind_ == kStoreFolder;
    return describedFolderFailed_ ? 0 : -1;
}

int VectorRun::execute()
{
    if (openOutput() != 0) return -1;
    const std::string threadCount = std::to_string(threads_);
    const CPLConfigOptionSetter threads("GDAL_NUM_THREADS", threadCount.c_str(), false);
    const CPLConfigOptionSetter keepTemporary("OGR_MVT_REMOVE_TEMP_FILE", "NO", false);
    if (startWorkers() != 0 || describeTileSet() != 0) return -1;
    if (countFeatures() != 0 || createTemporaryDataset() != 0) return -1;
    report(0);
    if (createTileLayersOfAll() != 0 || copyFeatures() != 0 || job_.isCancelled()) return -1;
    if (buildTiles() != 0) return -1;
    if (copyPasses() != 0) return -1;
    if (!describedFolderFailed_) report(total_);
    if (untransformable_ > 0 && !hasError(error_)) {
        setError(error_, 1, 0,
                 formatText("%lld features could not be transformed into the tiling coordinate system and were left out.",
                            static_cast<long long>(untransformable_)));
    }
    return 0;
}

}  // namespace

int TilingJob::runVector(ErrorInfo* error)
{
    tilesWritten_ = 0;
    bytesWritten_ = 0;
    if (isCancelled()) return -1;
    if (profile() != kProfileMercator) {
        setError(error, 11, 8);
        return -1;
    }
    if (temporaryFolder_.empty() && createTemporaryFolder(error) != 0) return -1;
    int result = 0;
    {
        VectorRun run(*this, error);
        result = run.execute();
        if (run.stopWorkers() != 0) result = -1;
        // Unfinished output kept for a later run is closed as after success.
        if (run.closeOutput(result == 0 || runFlags_.keepUnfinished) != 0) result = -1;
    }
    if (result != 0 && isCancelled()) clearError(error);  // a cancelled run has no message
    if (result == 0) removeTemporaryFolder();
    // Only an output this run made goes: a resumed one holds earlier work.
    settleOutput(result);
    reportProgress(kStageFinished, 1, 1);
    return result;
}
