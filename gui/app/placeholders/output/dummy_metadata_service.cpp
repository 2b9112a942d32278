/*
 * Names the roles of an empty table; resetModel emits no reset signals, as no rows change.
 */
#include "app/placeholders/output/dummy_metadata_service.h"

#include "tasks/model_roles.h"

DummyMetadataService::DummyMetadataService(QObject* parent) : EmptyTable(parent) {}

QHash<int, QByteArray> DummyMetadataService::roleNames() const { return metadataServiceRoles(); }

void DummyMetadataService::resetModel() {}
