#include "tasks/layers/add_layer_attributes_service.h"

#include <QDebug>

AddLayerAttributesService::AddLayerAttributesService(QObject* parent) : QObject(parent) {}

void AddLayerAttributesService::addSourceLayerAttributes(VectorLayer* layer)
{
    qInfo() << "stand-in AddLayerAttributesService::addSourceLayerAttributes(" << layer << ")";
}
