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

int Task::workflow() const { return None; }

TilerService* Task::tiler() const { return tiler_; }

SourceService* Task::sources() const { return sources_; }

LoadingThreadService* Task::loading() const { return loading_; }

void Task::setWorkflow(int) {}
