#include "app/placeholders/layers/dummy_add_source_layer_service.h"

DummyAddSourceLayerService::DummyAddSourceLayerService(QObject* parent) : EmptyTableModel(parent) {}

QHash<int, QByteArray> DummyAddSourceLayerService::roleNames() const
{
    return {{256, "selected"},
            {257, "sourcename"},
            {258, "layername"}};
}
