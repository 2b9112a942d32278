/*
 * Joins the empty list to the shared role names, the same table that the search placeholder
 * returns.
 */
#include "app/placeholders/sources/dummy_source_service.h"

#include "app/placeholders/placeholder_roles.h"

DummySourceService::DummySourceService(QObject* parent) : EmptyModel<SourceServiceInterface>(parent) {}

QHash<int, QByteArray> DummySourceService::roleNames() const
{
    return PlaceholderRoles::sources();
}
