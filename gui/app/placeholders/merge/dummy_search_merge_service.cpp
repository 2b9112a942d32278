#include "app/placeholders/merge/dummy_search_merge_service.h"

#include "app/placeholders/placeholder_roles.h"

DummySearchMergeService::DummySearchMergeService(QObject* parent) : EmptyListModel(parent) {}

QHash<int, QByteArray> DummySearchMergeService::roleNames() const
{
    return PlaceholderRoles::mergeTiles();
}
