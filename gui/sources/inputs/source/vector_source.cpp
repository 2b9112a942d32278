/*
 * Connects a Source's vector input to a task's layer models. The constructor picks a task from the
 * queue once, setSource may replace it with the source's own task, and registerLayers and
 * removeLayers then work on that pair. Without a vector input or a task both do nothing, and the
 * counts need only the input.
 */
#include "sources/inputs/source/vector_source.h"

#include "job/inputs/input.h"
#include "job/vector/vector_input.h"
#include "sources/inputs/source/source.h"
#include "sources/task/source_task.h"

VectorSource::VectorSource(QObject* parent, bool useRunningTask) : QObject(parent)
{
    const SourceTaskQueue* tasks = sourceTaskQueue();
    if (!tasks) return;
    task_ = useRunningTask ? tasks->runningSourceTask() : tasks->activeSourceTask();
}

// Moves no layers itself: those of a previous source stay registered unless removeLayers ran
// before the rebinding. A source outside any task keeps the task chosen earlier.
void VectorSource::setSource(Source* source)
{
    source_ = source;
    Input* input = source ? source->input() : nullptr;
    vectorInput_ = input ? input->vectorInput() : nullptr;
    // A Source of a task registers with that task, whichever is active now.
    if (SourceTask* task = owningSourceTask(source)) task_ = task;
}

void VectorSource::registerLayers()
{
    if (!vectorInput_ || !task_) return;
    for (int i = 0; i < vectorInput_->layerCount(); ++i) task_->offerSourceLayer(source_, vectorInput_->layer(i));
}

void VectorSource::removeLayers()
{
    if (!vectorInput_ || !task_) return;
    for (int i = 0; i < vectorInput_->layerCount(); ++i) task_->dropOutputSourceLayer(vectorInput_->layer(i));
    task_->dropAddableSource(source_);
}

int VectorSource::layerCount() const { return vectorInput_ ? vectorInput_->layerCount() : 0; }

qint64 VectorSource::featureCount() const { return vectorInput_ ? vectorInput_->totalFeatureCount() : 0; }

QString VectorSource::summary() const
{
    return QStringLiteral("%1 l, %2 fts").arg(layerCount()).arg(featureCount());
}

void VectorSource::setMinZoom(int minZoom)
{
    // An unchanged value emits nothing, which keeps two-way property bindings from looping.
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
