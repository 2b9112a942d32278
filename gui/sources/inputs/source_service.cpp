#include "sources/inputs/source_service.h"

#include <QDebug>

SourceService::SourceService(QObject* parent) : QObject(parent) {}

void SourceService::parseAndStart(const QList<QUrl>& urls, bool appStart)
{
    qInfo().nospace() << "stand-in SourceService::parseAndStart(" << urls << ", " << appStart << ")";
}

bool SourceService::insertInputSource(const QString&, bool, Input*)
{
    return false;
}
