#include "tasks/layers/layer_attributes_service.h"

LayerAttributesService::LayerAttributesService(QObject* parent) : QObject(parent) {}
