/*
 * Takes its role names from mergeTilesServiceRoles(), as the placeholder of the merge search does.
 */
#include "app/placeholders/merge/dummy_merge_tiles_service.h"

#include "tasks/model_roles.h"

DummyMergeTilesService::DummyMergeTilesService(QObject* parent) : EmptyModel(parent) {}

QHash<int, QByteArray> DummyMergeTilesService::roleNames() const { return mergeTilesServiceRoles(); }
