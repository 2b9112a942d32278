/*
 * Fills a SupportiveFileRead for a chosen path, returning before any reader opens a special file,
 * since opening one could block.
 */
#include "sources/inputs/source/supportive_file.h"

#include "app/framework/special_file.h"

SupportiveFileRead readSupportiveFile(const QString& path)
{
    SupportiveFileRead read;
    read.path = path;
    read.special = isSpecialFile(path);
    if (read.special) return read;
    read.file.init();
    read.loaded = loadGeoreferenceFile(&read.file, path.toUtf8().toStdString()) == 0;
    return read;
}
