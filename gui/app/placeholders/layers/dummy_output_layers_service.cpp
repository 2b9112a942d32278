/*
 * The role names come from tasks/model_roles.h; everything else is answered in the header.
 */
#include "app/placeholders/layers/dummy_output_layers_service.h"

#include "tasks/model_roles.h"

DummyOutputLayersService::DummyOutputLayersService(QObject* parent) : EmptyTable(parent) {}

QHash<int, QByteArray> DummyOutputLayersService::roleNames() const { return outputLayersServiceRoles(); }
