#include "tasks/merge/merge_tiles_service.h"

MergeTilesService::MergeTilesService(QObject* parent) : QObject(parent) {}
