// uninstall [SWITCH]...
//
// Removes the files the installation brought into the folder it lies in,
// then the folder when nothing else is left in it, then its uninstall record
// (`removeInstallation`): a folder that also holds a user's files (the
// release archive unpacked into a folder of programs) stays with them, and a
// line says so. Installer switches ("/VERYSILENT", ...) are accepted and
// ignored. That folder is found once, at the start, from the program file
// itself; when the file is gone (its folder removed under it) nothing is
// removed. Only an installation (a folder holding the updater) that is
// neither the file system's root nor the user's home is touched. Exit code
// 0 when the installation is gone, 1 otherwise.

#include <algorithm>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include "app/identity/program_folder.h"
#include "install_folders.h"
#include "installation_files.h"
#include "uninstall_records.h"

namespace {

bool isInstallation(const QDir& folder)
{
    const QString path = folder.canonicalPath();
    if (path.isEmpty() || folder.isRoot() || path == QDir(QDir::homePath()).canonicalPath()) return false;
    return QFileInfo(folder.filePath(QStringLiteral("velmora-engine-updater"))).isFile();
}

// One line: the folder that stays and what keeps it.
QString keptFolderText(const QString& folder, const QStringList& left)
{
    constexpr qsizetype named = 3;
    QString held = left.first(std::min(named, left.size())).join(QStringLiteral(", "));
    if (left.size() > named) held += QStringLiteral(" and %1 more").arg(left.size() - named);
    if (held.isEmpty()) held = QStringLiteral("files");  // gone again since the folder was found full
    return QStringLiteral("%1 stays: it holds %2, which the installation did not bring")
        .arg(QDir::toNativeSeparators(folder), held);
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
    const InstallationRemoval removal = removeInstallation(found.path);
    if (!removal.problem.isEmpty()) {
        qWarning().noquote() << removal.problem;
        return 1;
    }
    if (!removal.folderRemoved) qInfo().noquote() << keptFolderText(found.path, removal.left);
    dropRecordsOf(found.file);
    return 0;
}
