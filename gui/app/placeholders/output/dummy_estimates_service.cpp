/*
 * Only passes the parent on; the fixed answers are in the header.
 */
#include "app/placeholders/output/dummy_estimates_service.h"

DummyEstimatesService::DummyEstimatesService(QObject* parent) : EstimatesServiceInterface(parent) {}
