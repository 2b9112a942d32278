/*
 * Passes the parent on to the interface; the other members are inline in the header.
 */
#include "app/placeholders/sources/dummy_map_service.h"

DummyMapService::DummyMapService(QObject* parent) : MapServiceInterface(parent) {}
