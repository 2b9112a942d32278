#include "tasks/merge/search_merge_service.h"

SearchMergeService::SearchMergeService(QObject* parent) : QObject(parent) {}
