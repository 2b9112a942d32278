/*
 * Joins the empty table to the shared role names, so the search results offer the same roles as
 * the input list's placeholder.
 */
#include "app/placeholders/sources/dummy_search_source_service.h"

#include "app/placeholders/placeholder_roles.h"

DummySearchSourceService::DummySearchSourceService(QObject* parent)
    : EmptyTable<SearchSourceServiceInterface>(parent)
{
}

QHash<int, QByteArray> DummySearchSourceService::roleNames() const
{
    return PlaceholderRoles::sources();
}
