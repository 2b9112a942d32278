// The task as its inputs see it: its output settings, vector settings, layer
// models and merge list.

#include "tasks/task.h"

// The inputs work with the constants of the base classes, not with Task's enums. If either side is
// renumbered, the build stops here instead of an input mistaking one workflow for another.
static_assert(SourceTask::kRenderingWorkflow == Task::Rendering);
static_assert(SourceTask::kUploadingWorkflow == Task::Uploading);
static_assert(SourceTaskOutput::kRasterProfile == TilerService::ProfileRaster);

SourceTaskOutput* Task::output() const { return tiler(); }

void Task::resetVectorLayers()
{
    if (TilerVectorService* vector = tilerVectorService()) vector->resetVectorLayers();
}

void Task::offerSourceLayer(Source* source, VectorLayer* layer)
{
    // The layer is offered to the source layer model before its attributes go to the attribute
    // model.
    addSourceLayer()->addSourceLayer(source, layer);
    addLayerAttributes()->addSourceLayerAttributes(layer);
}

void Task::dropOutputSourceLayer(VectorLayer* layer) { outputLayers()->removeSourceLayer(layer); }

void Task::dropAddableSource(Source* source) { addSourceLayer()->removeSource(source); }

void Task::loadOutputLayer(VectorLayer* layer)
{
    if (OutputLayersService* layers = outputLayers()) layers->loadOutputLayer(layer);
}

int Task::mergeRows() const { return merger() ? merger()->rows() : 0; }

void Task::unselectAllTilesets()
{
    if (merger()) merger()->unselectAll(true);
}

bool Task::addOpenedTileset(const QString& path, bool quiet, ViewerSource* opened, const QString& refusal)
{
    // Without a merge service the answer is false, so the caller learns that the tile set was not
    // added.
    return merger() && merger()->addOpenedTileset(path, quiet, opened, refusal);
}

void Task::removeAllTilesetsFinish()
{
    if (merger()) merger()->removeAllSourcesFinish();
}
