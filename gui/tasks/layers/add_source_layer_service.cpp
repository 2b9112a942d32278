#include "tasks/layers/add_source_layer_service.h"

AddSourceLayerService::AddSourceLayerService(QObject* parent) : QObject(parent) {}
