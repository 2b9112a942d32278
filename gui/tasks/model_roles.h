#pragma once
// The role tables of a task's list and table models, read by the pages. The
// placeholders that stand for these models while no task is selected give
// the same tables, taken from here.

#include <QByteArray>
#include <QHash>

QHash<int, QByteArray> zoomServiceRoles();
QHash<int, QByteArray> metadataServiceRoles();
QHash<int, QByteArray> outputCoordinatesServiceRoles();
QHash<int, QByteArray> outputLayersServiceRoles();
QHash<int, QByteArray> addLayerAttributesServiceRoles();
QHash<int, QByteArray> addSourceLayerServiceRoles();
QHash<int, QByteArray> mergeTilesServiceRoles();
