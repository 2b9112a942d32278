#include "app/placeholders/layers/dummy_add_layer_attr_service.h"

DummyAddLayerAttrService::DummyAddLayerAttrService(QObject* parent) : EmptyTableModel(parent) {}

QHash<int, QByteArray> DummyAddLayerAttrService::roleNames() const
{
    return {{256, "add"},
            {257, "name"},
            {258, "type"}};
}
