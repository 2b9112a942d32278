#pragma once
// Installs a downloaded update beside the running version and, in the
// updater of the new version, removes the older installations and starts
// the new graphical program.
//
// Windows runs the product's installer silently. Elsewhere the download is
// a signed release archive: its signature is checked against the release
// key, the system `tar` unpacks it into a staging folder beside the target,
// and the staging folder becomes "<parent>/Velmora Engine <version>" only
// once it is complete; the uninstall records are then written as the
// Windows installer writes them.

#include <memory>

#include <QObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class UpdateInstaller : public QObject {
    Q_OBJECT

public:
    UpdateInstaller(int mode, QObject* service);
    ~UpdateInstaller() override;

    // The running program's folder and version, and the full version of the
    // command line; set from the program at construction, changed by tests.
    void setApplicationFolder(const QString& folder) { applicationFolder_ = folder; }
    void setRunningVersion(const QString& version) { runningVersion_ = version; }
    void setRequestedVersion(const QString& version) { requestedVersion_ = version; }

    QString newInstallFolder() const { return newInstallFolder_; }
    QString parentFolder() const { return parentFolder_; }
    QString oldUninstaller() const { return oldUninstaller_; }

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
    void unpacked(int exitCode, QProcess::ExitStatus status);
    bool moveIntoPlace();
    void recordInstallation();
    QStringList olderUninstallers() const;
    void runPreviousUninstaller();

    int mode_;
    QObject* service_;
    std::unique_ptr<QProcess> installProcess_;
    std::unique_ptr<QProcess> cleanupProcess_;
    std::unique_ptr<QTemporaryDir> staging_;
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
