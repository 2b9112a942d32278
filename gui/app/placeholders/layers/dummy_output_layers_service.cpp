#include "app/placeholders/layers/dummy_output_layers_service.h"

DummyOutputLayersService::DummyOutputLayersService(QObject* parent) : EmptyTableModel(parent) {}

QHash<int, QByteArray> DummyOutputLayersService::roleNames() const
{
    return {{0, "display"},
            {256, "details"},
            {257, "description"},
            {258, "selected"}};
}
