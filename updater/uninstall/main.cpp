// uninstall [SWITCH]...
//
// Removes the installation folder it lies in, then its uninstall record.
// Installer switches ("/VERYSILENT", ...) are accepted and ignored. That
// folder is found once, at the start, from the program file itself; when the
// file is gone (its folder removed under it) nothing is removed. The folder
// is removed only when it is an installation (it holds the updater) and is
// neither the file system's root nor the user's home. Exit code 0 when the
// installation is gone, 1 otherwise.

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include "app/identity/program_folder.h"
#include "install_folders.h"
#include "uninstall_records.h"

namespace {

bool isInstallation(const QDir& folder)
{
    const QString path = folder.canonicalPath();
    if (path.isEmpty() || folder.isRoot() || path == QDir(QDir::homePath()).canonicalPath()) return false;
    return QFileInfo(folder.filePath(QStringLiteral("velmora-engine-updater"))).isFile();
}

void dropRecordsOf(const QString& uninstaller)
{
    UninstallRecords records;
    for (const QString& key : records.keys()) {
        const QString recorded = records.value(key, UninstallRecords::uninstallString);
        if (!recorded.isEmpty() && isInsideFolder(recorded, uninstaller)) records.removeKey(key);
    }
    if (!records.commit()) qWarning() << "The uninstall records could not be written";
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const ProgramFolder found = programFolder();
    if (found.path.isEmpty()) {
        qCritical().noquote() << found.problem;
        return 1;
    }
    const QDir folder(found.path);
    if (!isInstallation(folder)) {
        qWarning().noquote() << QStringLiteral("%1 is not an installation folder; nothing removed")
                                    .arg(QDir::toNativeSeparators(folder.absolutePath()));
        return 1;
    }
    // The path found at the start, never one that could turn relative.
    const QString& path = found.path;
    if (!QDir(path).removeRecursively()) {
        qWarning().noquote() << QStringLiteral("%1 could not be removed completely").arg(QDir::toNativeSeparators(path));
        return 1;
    }
    dropRecordsOf(found.file);
    return 0;
}
