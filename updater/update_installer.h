#pragma once
// Installs a downloaded update beside the running version and, in the
// updater of the new version, removes the older installations and starts
// the new graphical program.
//
// Whatever the platform, nothing downloaded is used before its signature is
// known to be the release key's and the requested version is a plain
// version text. Windows then runs the product's installer silently.
// Elsewhere the download is a release archive, unpacked in process into a
// staging folder beside the target (only plain files and folders; see
// archive_unpacker.h); its "VERSION" file must name the requested version,
// and the staging folder becomes "<parent>/Velmora Engine <version>" only
// once all of that holds; the uninstall records are then written as the
// Windows installer writes them. Only an earlier attempt's installation at
// that folder is replaced (see installation_files.h); anything else there
// ends the update with nothing changed. Only regular files inside the new folder
// are ever started.
//
// One updater at a time: an updater that downloads, installs or cleans up
// holds the lock ".velmora-update.lock" in the folder of the installations
// (`claimInstallations`); its staging folders (".velmora-update-XXXXXX") are
// locked as the download folders are, and those of killed updaters are
// removed once the lock is held. The lock passes to the clean-up updater
// without a gap: the clean-up run first holds ".velmora-update.next.lock",
// the claim of the next holder, which every other updater respects, and the
// installing updater ends only once that claim is held.

#include <memory>
#include <thread>

#include <QObject>
#include <QProcess>
#include <QLockFile>
#include <QString>
#include <QTimer>

#include "archive_unpacker.h"
#include "locked_folder.h"

class UpdateInstaller : public QObject {
    Q_OBJECT

public:
    UpdateInstaller(int mode, QObject* service);
    ~UpdateInstaller() override;

    // The running program's folder (absolute, as the program found it at its
    // start; until it is set nothing is installed or removed), its version,
    // and the full version of the command line.
    void setApplicationFolder(const QString& folder) { applicationFolder_ = folder; }
    void setRunningVersion(const QString& version) { runningVersion_ = version; }
    void setRequestedVersion(const QString& version) { requestedVersion_ = version; }

    QString newInstallFolder() const { return newInstallFolder_; }
    QString parentFolder() const { return parentFolder_; }
    QString oldUninstaller() const { return oldUninstaller_; }
    // The folder that holds the installations, the running one's parent.
    QString installationsFolder() const;
    // Empty when the new version's folder may be made or replaced: nothing
    // lies there, or a folder (not a link) holding only files an
    // installation brought (an earlier attempt). Otherwise the text that
    // names it and says why not; nothing is changed either way.
    QString newFolderProblem() const;

    // Takes the lock of the installations, waiting up to `waitMilliseconds`
    // for another updater to end, and then removes the staging folders of
    // killed updaters. Empty when the lock is held; otherwise the text that
    // says why not: another running updater holds it or waits for it, a link
    // or special file lies at a lock's path, or the folder cannot be written
    // (nor could anything be installed there).
    QString claimInstallations(int waitMilliseconds);
    void releaseInstallations() { installationsLock_.reset(); }

signals:
    void installFinished();
    void cleanUpFinished();
    void updateCompleted();
    void installError(const QString& message);
    void closeUpdater();

public slots:
    void startInstall();
    void cleanUp();
    void setDownloadPath(const QString& path);
    void setOldBinaryPath(const QString& path);
    void setNewVersion(const QString& version);

private slots:
    void initialize();
    void installLinux();
    void installMacOS();
    void installWin();
    void relaunchEngine();
    void relaunchUpdater();

private:
    QProcess* processFor(std::unique_ptr<QProcess>& process);
    bool verifyDownload();
    void unpacked(const archiveunpacker::Result& result);
    QString stagedProblem(const archiveunpacker::Result& result) const;
    // Empty once the staged folder is the new installation; otherwise why not.
    QString moveIntoPlace();
    void recordInstallation();
    QStringList olderUninstallers() const;
    void runPreviousUninstaller();
    void endOnceHandedOver(qint64 cleanUpProcess);

    int mode_;
    QObject* service_;
    std::unique_ptr<QProcess> installProcess_;
    std::unique_ptr<QProcess> cleanupProcess_;
    std::unique_ptr<QLockFile> installationsLock_;
    std::unique_ptr<QTimer> handOver_;
    std::unique_ptr<LockedFolder> staging_;
    std::thread unpacker_;
    QString downloadPath_;
    QString newInstallFolder_;
    QString applicationFolder_;
    QString uninstallerArgument_;
    QString oldUninstaller_;
    QString parentFolder_;
    QString newVersion_;
    QString requestedVersion_;
    QString folderVersion_;
    QString runningVersion_;
};
