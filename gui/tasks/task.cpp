#include "tasks/task.h"

Task::Task(QObject* parent)
    : QObject(parent),
      outputCoordinates_(new OutputCoordinatesService(this)),
      tiler_(new TilerService(this)),
      sources_(new SourceService(this)),
      tilerVector_(new TilerVectorService(this)),
      zoom_(new ZoomService(this)),
      outputLayers_(new OutputLayersService(this)),
      addLayerAttributes_(new AddLayerAttributesService(this)),
      addSourceLayer_(new AddSourceLayerService(this)),
      loading_(new LoadingThreadService(this)),
      search_(new SearchSourceService(this)),
      searchMerge_(new SearchMergeService(this)),
      merger_(new MergeTilesService(this)),
      estimates_(new EstimatesService(this)),
      mapService_(new MapService(this)),
      metadata_(new MetadataService(this))
{
}

Task::~Task()
{
    delete sources_;
    delete search_;
    delete merger_;
    delete searchMerge_;
    delete loading_;
    delete estimates_;
    delete zoom_;
    delete mapService_;
    delete outputLayers_;
    delete addSourceLayer_;
    delete addLayerAttributes_;
    delete metadata_;
    delete outputCoordinates_;
    delete tilerVector_;
    delete tiler_;
}

int Task::workflow() const { return None; }

TilerService* Task::tiler() const { return tiler_; }

SourceService* Task::sources() const { return sources_; }

LoadingThreadService* Task::loading() const { return loading_; }

OutputLayersService* Task::outputLayers() const { return outputLayers_; }

AddSourceLayerService* Task::addSourceLayer() const { return addSourceLayer_; }

AddLayerAttributesService* Task::addLayerAttributes() const { return addLayerAttributes_; }
