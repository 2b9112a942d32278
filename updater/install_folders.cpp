/*
 * Works out the new version's folder by cutting the running folder's path as text, and tests
 * whether one path lies inside another after resolving links.
 */
#include "install_folders.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString folderName(const QString& version)
{
    return QStringLiteral("Velmora Engine %1").arg(version);
}

QString resolved(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist; the cleaned text then stands in,
    // with links unresolved.
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

}  // namespace

InstallFolders installFoldersFor(const QString& applicationFolder, const QString& newVersion,
                                 const QString& fullVersion)
{
    const QString running = applicationFolder.section(QLatin1Char('/'), -1);
    InstallFolders folders;
    folders.version = newVersion;
    if (folderName(newVersion) == running && !fullVersion.isEmpty()) folders.version = fullVersion;
    // A path ending in "/" has an empty last section, so the whole path becomes the parent.
    const qsizetype cut = running.isEmpty() ? applicationFolder.size() : applicationFolder.indexOf(running);
    folders.parent = applicationFolder.left(cut);
    folders.target = folders.parent + folderName(folders.version);
    return folders;
}

bool isInsideFolder(const QString& path, const QString& folder)
{
    if (!QDir::isAbsolutePath(path) || !QDir::isAbsolutePath(folder)) return false;
    const QString inner = resolved(path);
    const QString outer = resolved(folder);
    // The added slash keeps "/opt/ab" from counting as inside "/opt/a"; the root folder already
    // ends in one.
    return inner == outer || inner.startsWith(outer.endsWith(QLatin1Char('/')) ? outer : outer + QLatin1Char('/'));
}
