#include "app/framework/special_file.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "app/framework/rich_text.h"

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
