/*
 * Answers most queries about a task's inputs with empty or zero values and logs the two calls that
 * would add inputs. The one working part is uniqueFilePath, which probes the disk for a free name.
 * It reserves nothing, so the name is free only at the moment of the check.
 */
#include "sources/inputs/source_service.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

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
QString SourceService::uniqueFilePath(const QString& dir, const QString& name, const QString& extension,
                                      int number) const
{
    const QString base = number == 0 ? name : name.arg(number);
    const QString path = QStringLiteral("%1%2%3.%4").arg(dir, QDir::separator(), base, extension);
    if (!QFileInfo::exists(path)) return QFileInfo(path).absoluteFilePath();
    // The two-argument arg() doesn't rescan inserted text, so a literal %1 survives as the
    // counter's place: "map" becomes "map(%1)", and the next calls try "map(1)", then "map(2)".
    if (number == 0) return uniqueFilePath(dir, QStringLiteral("%1(%2)").arg(name, QStringLiteral("%1")), extension, 1);
    return uniqueFilePath(dir, name, extension, number + 1);
}
