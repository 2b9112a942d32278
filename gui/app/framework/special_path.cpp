/*
 * Judges a path by its file facts, without opening it, and words the refusal.
 */
#include "app/framework/special_path.h"

#include <QCoreApplication>
#include <QFileInfo>

bool isSpecialFile(const QString& path)
{
    if (path.isEmpty()) return false;
    const QFileInfo facts(path);
    // Links are followed: one to a FIFO is special, a dangling one counts as missing.
    return facts.exists() && !facts.isFile() && !facts.isDir();
}

QString notRegularFileText(const QString& path)
{
    return QCoreApplication::translate("SpecialFile", "%1: Not a regular file.").arg(path);
}
