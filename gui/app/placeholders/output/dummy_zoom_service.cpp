#include "app/placeholders/output/dummy_zoom_service.h"

DummyZoomService::DummyZoomService(QObject* parent) : EmptyTableModel(parent) {}

QHash<int, QByteArray> DummyZoomService::roleNames() const
{
    return {{0, "display"},
            {256, "selected"},
            {257, "hovered"},
            {258, "add"},
            {259, "presshold"},
            {260, "order"},
            {261, "filename"},
            {262, "minzoom"},
            {263, "maxzoom"}};
}

QVariant DummyZoomService::headerData(int, Qt::Orientation, int) const { return QStringLiteral(""); }
