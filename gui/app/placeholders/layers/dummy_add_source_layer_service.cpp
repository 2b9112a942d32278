/*
 * Names the roles of a table without rows, taking them from tasks/model_roles.h.
 */
#include "app/placeholders/layers/dummy_add_source_layer_service.h"

#include "tasks/model_roles.h"

DummyAddSourceLayerService::DummyAddSourceLayerService(QObject* parent) : EmptyTable(parent) {}

QHash<int, QByteArray> DummyAddSourceLayerService::roleNames() const { return addSourceLayerServiceRoles(); }
