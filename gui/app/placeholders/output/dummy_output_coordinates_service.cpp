/*
 * Supplies the role names of a table that has no rows; the fixed answers are in the header.
 */
#include "app/placeholders/output/dummy_output_coordinates_service.h"

#include "tasks/model_roles.h"

DummyOutputCoordinatesService::DummyOutputCoordinatesService(QObject* parent) : EmptyTable(parent) {}

QHash<int, QByteArray> DummyOutputCoordinatesService::roleNames() const { return outputCoordinatesServiceRoles(); }
