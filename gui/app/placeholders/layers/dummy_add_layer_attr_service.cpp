/*
 * Gives the empty table its role names from tasks/model_roles.h, though no row uses them.
 */
#include "app/placeholders/layers/dummy_add_layer_attr_service.h"

#include "tasks/model_roles.h"

DummyAddLayerAttrService::DummyAddLayerAttrService(QObject* parent) : EmptyTable(parent) {}

QHash<int, QByteArray> DummyAddLayerAttrService::roleNames() const { return addLayerAttributesServiceRoles(); }
