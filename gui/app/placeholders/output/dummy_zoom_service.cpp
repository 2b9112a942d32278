/*
 * Gives the empty table the role names of zoomServiceRoles() and answers every header request with
 * one fixed text, whatever the section or role.
 */
#include "app/placeholders/output/dummy_zoom_service.h"

#include "tasks/model_roles.h"

DummyZoomService::DummyZoomService(QObject* parent) : EmptyTable(parent) {}

QHash<int, QByteArray> DummyZoomService::roleNames() const { return zoomServiceRoles(); }

QVariant DummyZoomService::headerData(int, Qt::Orientation, int) const { return QStringLiteral(""); }
