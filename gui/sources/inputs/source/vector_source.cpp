#include "sources/inputs/source/vector_source.h"

#include "app/registry/service_manager.h"
#include "job/inputs/input.h"
#include "job/vector/vector_input.h"
#include "sources/inputs/source/source.h"
#include "tasks/layers/add_layer_attributes_service.h"
#include "tasks/layers/add_source_layer_service.h"
#include "tasks/layers/output_layers_service.h"
#include "tasks/task.h"
#include "tasks/task_of.h"
#include "tasks/tasks_service.h"

VectorSource::VectorSource(QObject* parent, bool useRunningTask) : QObject(parent)
{
    const TasksService* tasks = ServiceManager::instance()->get<TasksService>();
    if (!tasks) return;
    useTask(useRunningTask ? tasks->running() : tasks->active());
}

void VectorSource::useTask(const Task* task)
{
    if (!task) return;
    outputLayers_ = task->outputLayers();
    addSourceLayer_ = task->addSourceLayer();
    addLayerAttributes_ = task->addLayerAttributes();
}

void VectorSource::setSource(Source* source)
{
    source_ = source;
    Input* input = source ? source->input() : nullptr;
    vectorInput_ = input ? input->vectorInput() : nullptr;
    // A Source of a task registers with that task, whichever is active now.
    if (const Task* task = owningTask(source)) useTask(task);
}

void VectorSource::registerLayers()
{
    if (!vectorInput_ || !addSourceLayer_ || !addLayerAttributes_) return;
    for (int i = 0; i < vectorInput_->layerCount(); ++i) {
        VectorLayer* layer = vectorInput_->layer(i);
        addSourceLayer_->addSourceLayer(source_, layer);
        addLayerAttributes_->addSourceLayerAttributes(layer);
    }
}

void VectorSource::removeLayers()
{
    if (!vectorInput_ || !outputLayers_ || !addSourceLayer_) return;
    for (int i = 0; i < vectorInput_->layerCount(); ++i) outputLayers_->removeSourceLayer(vectorInput_->layer(i));
    addSourceLayer_->removeSource(source_);
}

int VectorSource::layerCount() const { return vectorInput_ ? vectorInput_->layerCount() : 0; }

qint64 VectorSource::featureCount() const { return vectorInput_ ? vectorInput_->totalFeatureCount() : 0; }

QString VectorSource::summary() const
{
    return QStringLiteral("%1 l, %2 fts").arg(layerCount()).arg(featureCount());
}

void VectorSource::setMinZoom(int minZoom)
{
    if (minZoom == minZoom_) return;
    minZoom_ = minZoom;
    emit minZoomChanged();
}

void VectorSource::setMaxZoom(int maxZoom)
{
    if (maxZoom == maxZoom_) return;
    maxZoom_ = maxZoom;
    emit maxZoomChanged();
}
