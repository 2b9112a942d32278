#include "app/placeholders/merge/dummy_merge_tiles_service.h"

#include "app/placeholders/placeholder_roles.h"

DummyMergeTilesService::DummyMergeTilesService(QObject* parent) : EmptyListModel(parent) {}

QHash<int, QByteArray> DummyMergeTilesService::roleNames() const
{
    return PlaceholderRoles::mergeTiles();
}
