#include "tasks/merge/merge_tiles_service.h"

#include <QDebug>

MergeTilesService::MergeTilesService(QObject* parent) : QObject(parent) {}

bool MergeTilesService::addTileset(const QString& path, bool quiet)
{
    qInfo().nospace() << "stand-in MergeTilesService::addTileset(" << path << ", " << quiet << ")";
    return false;
}

void MergeTilesService::unselectAll(bool) {}

void MergeTilesService::removeAllSourcesFinish()
{
    qInfo() << "stand-in MergeTilesService::removeAllSourcesFinish()";
}
