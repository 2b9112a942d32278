#include "tasks/output/estimates_service.h"

EstimatesService::EstimatesService(QObject* parent) : QObject(parent) {}
