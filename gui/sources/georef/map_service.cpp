#include "sources/georef/map_service.h"

MapService::MapService(QObject* parent) : JSInjectable(parent) {}
