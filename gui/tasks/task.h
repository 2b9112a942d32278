#pragma once
// One job of the task queue: its workflow and its per-task services, which
// the pages reach through the task being edited.

#include <QObject>

#include "sources/georef/map_service.h"
#include "sources/inputs/loading_thread_service.h"
#include "sources/inputs/search_source_service.h"
#include "sources/inputs/source_service.h"
#include "tasks/layers/add_layer_attributes_service.h"
#include "tasks/layers/add_source_layer_service.h"
#include "tasks/layers/output_layers_service.h"
#include "tasks/merge/merge_tiles_service.h"
#include "tasks/merge/search_merge_service.h"
#include "tasks/output/estimates_service.h"
#include "tasks/output/metadata_service.h"
#include "tasks/output/output_coordinates_service.h"
#include "tasks/output/tiler_vector_service.h"
#include "tasks/output/zoom_service.h"
#include "tasks/tiler_service.h"

class Task : public QObject {
    Q_OBJECT
    Q_PROPERTY(int workflow READ workflow CONSTANT)
    Q_PROPERTY(OutputCoordinatesService* outputCoordinates MEMBER outputCoordinates_ CONSTANT)
    Q_PROPERTY(TilerService* tilerService READ tiler CONSTANT)
    Q_PROPERTY(SourceService* sources READ sources CONSTANT)
    Q_PROPERTY(TilerVectorService* tilerVectorService MEMBER tilerVector_ CONSTANT)
    Q_PROPERTY(ZoomService* zoom MEMBER zoom_ CONSTANT)
    Q_PROPERTY(OutputLayersService* outputLayers MEMBER outputLayers_ CONSTANT)
    Q_PROPERTY(AddLayerAttributesService* addLayerAttributes MEMBER addLayerAttributes_ CONSTANT)
    Q_PROPERTY(AddSourceLayerService* addSourceLayer MEMBER addSourceLayer_ CONSTANT)
    Q_PROPERTY(LoadingThreadService* loading READ loading CONSTANT)
    Q_PROPERTY(SearchSourceService* search MEMBER search_ CONSTANT)
    Q_PROPERTY(SearchMergeService* searchMerge MEMBER searchMerge_ CONSTANT)
    Q_PROPERTY(MergeTilesService* merger MEMBER merger_ CONSTANT)
    Q_PROPERTY(EstimatesService* estimates MEMBER estimates_ CONSTANT)
    Q_PROPERTY(MapService* mapService MEMBER mapService_ CONSTANT)
    Q_PROPERTY(MetadataService* metadata MEMBER metadata_ CONSTANT)

public:
    enum Workflow { None = 0, Rendering = 1, Merging = 2, Uploading = 3 };
    Q_ENUM(Workflow)

    explicit Task(QObject* parent = nullptr);

    virtual int workflow() const;
    virtual void setWorkflow(int workflow);
    // The task's output settings; never null.
    virtual TilerService* tiler() const;
    // The task's inputs; never null.
    virtual SourceService* sources() const;
    // The loader of the task's inputs; never null.
    virtual LoadingThreadService* loading() const;

private:
    OutputCoordinatesService* outputCoordinates_;
    TilerService* tiler_;
    SourceService* sources_;
    TilerVectorService* tilerVector_;
    ZoomService* zoom_;
    OutputLayersService* outputLayers_;
    AddLayerAttributesService* addLayerAttributes_;
    AddSourceLayerService* addSourceLayer_;
    LoadingThreadService* loading_;
    SearchSourceService* search_;
    SearchMergeService* searchMerge_;
    MergeTilesService* merger_;
    EstimatesService* estimates_;
    MapService* mapService_;
    MetadataService* metadata_;
};
