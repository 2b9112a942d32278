#include "sources/inputs/source_service.h"

#include <QDebug>

SourceService::SourceService(QObject* parent) : QObject(parent) {}

void SourceService::parseAndStart(const QList<QUrl>& urls, bool appStart)
{
    qInfo().nospace() << "stand-in SourceService::parseAndStart(" << urls << ", " << appStart << ")";
}

int SourceService::rowCount(const QModelIndex&) const { return 0; }
Source* SourceService::outputFile() const { return nullptr; }
QString SourceService::totalHumanFilesize() const { return QString(); }
QString SourceService::formatHumanFilesize(qint64) const { return QString(); }
int SourceService::totalSizeMB() const { return 0; }
QStringList SourceService::inputFormats() const { return {}; }

void SourceService::insertOutputSource(const QString& path, bool upload)
{
    qInfo().nospace() << "stand-in SourceService::insertOutputSource(" << path << ", " << upload << ")";
}

QString SourceService::outputDir() const { return QString(); }
