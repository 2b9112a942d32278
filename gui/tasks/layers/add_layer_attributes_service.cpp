#include "tasks/layers/add_layer_attributes_service.h"

AddLayerAttributesService::AddLayerAttributesService(QObject* parent) : QObject(parent) {}
