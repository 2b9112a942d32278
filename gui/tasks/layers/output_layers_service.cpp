#include "tasks/layers/output_layers_service.h"

OutputLayersService::OutputLayersService(QObject* parent) : QObject(parent) {}
