/*
 * Passes the parent on to the interface; the fixed answers are inline in the header.
 */
#include "app/placeholders/output/dummy_tiler_vector_service.h"

DummyTilerVectorService::DummyTilerVectorService(QObject* parent) : TilerVectorServiceInterface(parent) {}
