/*
 * Uses mergeTilesServiceRoles() too, so both merge placeholders report the same role names.
 */
#include "app/placeholders/merge/dummy_search_merge_service.h"

#include "tasks/model_roles.h"

DummySearchMergeService::DummySearchMergeService(QObject* parent) : EmptyModel(parent) {}

QHash<int, QByteArray> DummySearchMergeService::roleNames() const { return mergeTilesServiceRoles(); }
