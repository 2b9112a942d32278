#include "tasks/layers/add_source_layer_service.h"

#include <QDebug>

AddSourceLayerService::AddSourceLayerService(QObject* parent) : QObject(parent) {}

void AddSourceLayerService::addSourceLayer(Source* source, VectorLayer* layer)
{
    qInfo() << "stand-in AddSourceLayerService::addSourceLayer(" << source << layer << ")";
}

void AddSourceLayerService::removeSource(Source* source)
{
    qInfo() << "stand-in AddSourceLayerService::removeSource(" << source << ")";
}
