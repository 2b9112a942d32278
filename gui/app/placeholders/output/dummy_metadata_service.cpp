#include "app/placeholders/output/dummy_metadata_service.h"

DummyMetadataService::DummyMetadataService(QObject* parent) : EmptyTableModel(parent) {}

QHash<int, QByteArray> DummyMetadataService::roleNames() const
{
    return {{0, "display"},
            {256, "value"},
            {257, "editable"}};
}

void DummyMetadataService::resetModel() {}
