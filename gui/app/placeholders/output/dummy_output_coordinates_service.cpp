#include "app/placeholders/output/dummy_output_coordinates_service.h"

DummyOutputCoordinatesService::DummyOutputCoordinatesService(QObject* parent) : EmptyTableModel(parent) {}

QHash<int, QByteArray> DummyOutputCoordinatesService::roleNames() const
{
    return {{256, "iconpath"},
            {257, "area"},
            {258, "descriptiontext"},
            {259, "preset"}};
}
