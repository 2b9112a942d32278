/*
 * Keeps a local copy of the job's compression and tile size for the pages and passes edits on to
 * the job. Layer calls go straight to the task or its job and store nothing here.
 */
#include "tasks/output/tiler_vector_service.h"

#include "job/tiling_job.h"
#include "tasks/layers/add_layer_attributes_service.h"
#include "tasks/layers/add_source_layer_service.h"
#include "tasks/layers/output_layers_service.h"
#include "tasks/task.h"
#include "tasks/task_of.h"
#include "tasks/tiler_service.h"

TilerVectorService::TilerVectorService(QObject* parent) : TilerVectorServiceInterface(parent), task_(owningTask(parent))
{
    // Connected before the first read, so a later change of the tiler refreshes the copies.
    if (task_ && task_->tiler()) connect(task_->tiler(), &TilerService::tilerChanged, this, &TilerVectorService::readJob);
    readJob();
}

// Looked up on each call and not stored, since the tiler service may hold a different job later.
TilingJob* TilerVectorService::job() const
{
    return task_ && task_->tiler() ? task_->tiler()->tiler() : nullptr;
}

// Signals are sent even if nothing changed; without a job the current values stay.
void TilerVectorService::readJob()
{
    if (const TilingJob* tiling = job()) {
        compression_ = tiling->vectorCompress() != 0;
        tileSize_ = tiling->vectorTileSize();
    }
    emit compressionChanged(compression_);
    emit tileSizeChanged(tileSize_);
}

void TilerVectorService::setCompression(bool compression)
{
    if (compression == compression_) return;
    compression_ = compression;
    if (TilingJob* tiling = job()) tiling->setVectorCompress(compression ? 1 : 0);
    emit compressionChanged(compression);
}

void TilerVectorService::setTileSize(int tileSize)
{
    if (tileSize == tileSize_) return;
    TilingJob* tiling = job();
    // A negative result is a refusal: the old size stays, and the signal below carries it back to
    // the input field. The same happens without a job.
    if (tiling && tiling->setVectorTileSize(tileSize) >= 0) tileSize_ = tileSize;
    emit tileSizeChanged(tileSize_);
}

void TilerVectorService::refreshCompression()
{
    if (const TilingJob* tiling = job()) compression_ = tiling->vectorCompress() != 0;
    emit compressionChanged(compression_);
}

void TilerVectorService::resetVectorLayers()
{
    if (!task_) return;
    task_->outputLayers()->clearAndReset();
    task_->addSourceLayer()->clear();
    task_->addLayerAttributes()->clear();
}

VectorLayer* TilerVectorService::addOutputLayer(const QString& name)
{
    TilingJob* tiling = job();
    return tiling ? tiling->addOutputLayer(name.toStdString(), nullptr) : nullptr;
}

VectorLayer* TilerVectorService::addTarget(VectorLayer* outputLayer, VectorLayer* sourceLayer)
{
    return VectorLayer::addTarget(job(), outputLayer, sourceLayer, nullptr);
}

void TilerVectorService::removeOutputLayer(int index)
{
    if (TilingJob* tiling = job()) tiling->removeOutputLayer(index, nullptr);
}
