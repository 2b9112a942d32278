#include "app/framework/special_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "app/framework/rich_text.h"
#include "job/base/error_info.h"
#include "render/sqlite/store_file_facts.h"

bool isSpecialFile(const QString& path)
{
    if (path.isEmpty()) return false;
    const QFileInfo facts(path);
    return facts.exists() && !facts.isFile() && !facts.isDir();
}

QString notRegularFileText(const QString& path)
{
    return QCoreApplication::translate("SpecialFile", "%1: Not a regular file.").arg(path);
}

QString notRegularFileRichText(const QString& path) { return plainToRichText(notRegularFileText(path)); }

QString waitingTileSetText(const QString& path)
{
    if (path.isEmpty()) return QString();
    ErrorInfo refusal;
    initError(&refusal);
    if (refuseWaitingStoreFiles(QFile::encodeName(path).toStdString(), &refusal) == 0) return QString();
    return QString::fromStdString(errorMessage(&refusal));
}
