#include "tasks/layers/output_layers_service.h"

#include <QDebug>

OutputLayersService::OutputLayersService(QObject* parent) : QObject(parent) {}

void OutputLayersService::loadOutputLayer(VectorLayer* layer)
{
    qInfo() << "stand-in OutputLayersService::loadOutputLayer(" << static_cast<void*>(layer) << ")";
}

void OutputLayersService::removeSourceLayer(VectorLayer* layer)
{
    qInfo() << "stand-in OutputLayersService::removeSourceLayer(" << layer << ")";
}
