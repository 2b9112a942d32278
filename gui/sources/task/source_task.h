#pragma once
// What the inputs reach of the task they belong to, declared here so that
// this room names no task class: the task's services of this room, its
// workflow, its job and output settings (the drawing order, vector
// conversion), its layer models, its merge list, and the queue's active and
// running tasks. A per-task object finds its task among its ancestors.

#include <QList>
#include <QObject>
#include <QString>

class LoadingThreadService;
class MapService;
class SearchSourceService;
class Source;
class SourceService;
class TilingJob;
class VectorLayer;
class ViewerSource;

// A task's output settings and the tiling job they own.
class SourceTaskOutput {
public:
    // profile() of an output in the input's own raster coordinates.
    static constexpr int kRasterProfile = 3;

    virtual ~SourceTaskOutput() = default;

    virtual TilingJob* job() const = 0;
    // Takes ownership of a job read from a task file.
    virtual void setTiler(TilingJob* job) = 0;
    virtual void setTaskLoaded(bool loaded) = 0;
    virtual void resetFinalize() = 0;
    virtual void listInvalidPaths() = 0;
    // The end of a task-file load: settings re-read, application settings
    // applied, change count stored, the task-loaded signals.
    virtual void finishTaskLoad() = 0;

    virtual int profile() const = 0;
    virtual int storeType() const = 0;
    virtual int maxGlobalZoom() const = 0;
    virtual bool vectorConversion() const = 0;
    virtual void updateVectorConversion() = 0;
    // Input indexes, the top one first.
    virtual QList<int> drawingOrder() const = 0;
    virtual void setVisibilityOrder(int index, int order) = 0;
    virtual void unsetExplicitProfile() = 0;
    virtual void unsetExplicitStoreType() = 0;
    virtual void unsetGlobalZoom() = 0;
    virtual void setOutputDestination(const QString& destination) = 0;
    // The input rereads its model each time the output settings change it.
    virtual void connectModelChanged(Source* source) = 0;
};

class SourceTask {
public:
    // workflow() codes the inputs ask about.
    static constexpr int kRenderingWorkflow = 1;
    static constexpr int kUploadingWorkflow = 3;

    virtual ~SourceTask() = default;

    virtual SourceService* sources() const = 0;
    virtual SearchSourceService* search() const = 0;
    virtual LoadingThreadService* loading() const = 0;
    virtual MapService* mapService() const = 0;

    virtual int workflow() const = 0;
    virtual void setWorkflowCode(int workflow) = 0;

    virtual SourceTaskOutput* output() const = 0;
    // The vector settings forget every layer.
    virtual void resetVectorLayers() = 0;

    // The layer models: a source layer offered to the addable layers and
    // their attributes, taken out of the output layers, a source taken out
    // of the addable layers, an output layer read from a task file.
    virtual void offerSourceLayer(Source* source, VectorLayer* layer) = 0;
    virtual void dropOutputSourceLayer(VectorLayer* layer) = 0;
    virtual void dropAddableSource(Source* source) = 0;
    virtual void loadOutputLayer(VectorLayer* layer) = 0;

    // The merge list.
    virtual int mergeRows() const = 0;
    virtual void unselectAllTilesets() = 0;
    // A tile set the loader opened on its own thread (see LoadingPeers).
    virtual bool addOpenedTileset(const QString& path, bool quiet, ViewerSource* opened,
                                  const QString& refusal) = 0;
    virtual void removeAllTilesetsFinish() = 0;
};

// The task queue, registered in ServiceManager.
class SourceTaskQueue {
public:
    virtual ~SourceTaskQueue() = default;

    virtual SourceTask* activeSourceTask() const = 0;
    virtual SourceTask* runningSourceTask() const = 0;
};

Q_DECLARE_INTERFACE(SourceTask, "velmora.SourceTask")
Q_DECLARE_INTERFACE(SourceTaskQueue, "velmora.SourceTaskQueue")

// `object` itself or its nearest ancestor that is a task; null outside any task.
SourceTask* owningSourceTask(const QObject* object);

// The registered queue; null, with a warning, when there is none.
SourceTaskQueue* sourceTaskQueue();
