#include "tasks/output/tiler_vector_service.h"

TilerVectorService::TilerVectorService(QObject* parent) : QObject(parent) {}
