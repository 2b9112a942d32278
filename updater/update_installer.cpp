#include "update_installer.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUuid>

#include "app/identity/app_identity.h"
#include "archive_signature.h"
#include "install_folders.h"
#include "lock_owner.h"
#include "uninstall/installation_files.h"
#include "uninstall_records.h"
#include "update_downloader.h"
#include "update_texts.h"
#include "update_version.h"

namespace {

#ifdef Q_OS_WIN
const QString executableSuffix = QStringLiteral(".exe");
#else
const QString executableSuffix;
#endif

QString programIn(const QString& folder, const QString& name)
{
    return QDir::toNativeSeparators(folder + QLatin1Char('/') + name + executableSuffix);
}

// The program `name` of `folder` when it is a regular file whose real path
// lies inside that folder; empty otherwise.
QString startableProgram(const QString& folder, const QString& name)
{
    const QString path = programIn(folder, name);
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty() || !QFileInfo(real).isFile() || !isInsideFolder(real, folder)) return {};
    return path;
}

const QString stagingPrefix = QStringLiteral(".velmora-update-");
const QString installationsLockName = QStringLiteral(".velmora-update.lock");
// The claim of a clean-up updater that waits to take the lock over.
const QString nextHolderLockName = QStringLiteral(".velmora-update.next.lock");

constexpr int cleanUpMode = 1;
// How long an installing updater keeps the lock for the clean-up updater it
// started to claim it (one of an older version never does).
constexpr int claimWaitMilliseconds = 10000;

QString lockProblemText(LockProblem problem, const QString& lockFile, const QString& folder)
{
    switch (problem) {
    case LockProblem::HeldByAnother: return updatertexts::updateRunning;
    case LockProblem::FileInTheWay: return updatertexts::lockFileInTheWay(QDir::toNativeSeparators(lockFile));
    case LockProblem::CannotWrite:
    case LockProblem::None: break;
    }
    return updatertexts::installationsNotWritable(QDir::toNativeSeparators(folder));
}

// The uninstaller a record names, when it lies outside the running
// installation; a record that names none by an absolute path (it would be
// found from the working folder) names nothing to run.
QString uninstallerToRun(const QString& recorded, const QString& runningFolder)
{
    if (recorded.isEmpty() || isInsideFolder(recorded, runningFolder)) return {};
    if (!QDir::isAbsolutePath(recorded)) {
        qWarning().noquote() << QStringLiteral("Left alone: the uninstall record \"%1\" names no absolute path")
                                    .arg(recorded);
        return {};
    }
    return recorded;
}

// Why what lies at the new version's folder may not be replaced: anything
// but nothing or a folder holding only an installation's files (an earlier
// attempt, whole or cut short). Empty when it may.
QString inTheWay(const InstallationFolder& folder, const QString& path)
{
    QString why;
    switch (folder.kind()) {
    case InstallationFolder::Kind::Missing: return {};
    case InstallationFolder::Kind::Folder:
        if (folder.strayEntries().isEmpty()) return {};
        why = updatertexts::holdsStrayFiles;
        break;
    case InstallationFolder::Kind::Link: why = updatertexts::isALink; break;
    case InstallationFolder::Kind::NotAFolder: why = updatertexts::isNoFolder; break;
    case InstallationFolder::Kind::Unreadable: why = updatertexts::cannotBeRead; break;
    }
    return updatertexts::newFolderInTheWay(QDir::toNativeSeparators(path), why);
}

// Keys of installations older than the ones that record "PreviousVersion".
const QStringList olderKeys = {QStringLiteral("VelmoraEngine_is1"), QStringLiteral("VelmoraEngine14.0.0_is1"),
                               QStringLiteral("VelmoraEngine14.0.1_is1")};

}  // namespace

UpdateInstaller::UpdateInstaller(int mode, QObject* service)
    : mode_(mode), service_(service), runningVersion_(identity::version)
{
    connect(this, &UpdateInstaller::installFinished, this, &UpdateInstaller::relaunchUpdater);
    connect(this, &UpdateInstaller::cleanUpFinished, this, &UpdateInstaller::relaunchEngine);
}

UpdateInstaller::~UpdateInstaller()
{
    if (unpacker_.joinable()) unpacker_.join();
    // A process still running is left to finish on its own.
    for (auto* process : {installProcess_.get(), cleanupProcess_.get()}) {
        if (process) process->disconnect(this);
    }
}

void UpdateInstaller::startInstall()
{
    initialize();
    if (!verifyDownload()) return;
#ifdef Q_OS_WIN
    installWin();
#elif defined(Q_OS_MACOS)
    installMacOS();
#else
    installLinux();
#endif
}

void UpdateInstaller::setDownloadPath(const QString& path)
{
    if (path != downloadPath_) downloadPath_ = path;
}

void UpdateInstaller::setOldBinaryPath(const QString& path)
{
    if (path != uninstallerArgument_) uninstallerArgument_ = path;
}

void UpdateInstaller::setNewVersion(const QString& version)
{
    if (version != newVersion_) newVersion_ = version;
}

QString UpdateInstaller::installationsFolder() const
{
    return installFoldersFor(applicationFolder_, newVersion_, requestedVersion_).parent;
}

QString UpdateInstaller::claimInstallations(int waitMilliseconds)
{
    // Nothing is ever resolved against the working folder.
    if (!QDir::isAbsolutePath(applicationFolder_)) return updatertexts::ownFolderUnknown;
    const QString folder = QDir::cleanPath(installationsFolder());
    const QString lockFile = QDir(folder).filePath(installationsLockName);
    const QString nextHolder = QDir(folder).filePath(nextHolderLockName);
    LockProblem problem = LockProblem::None;
    // The clean-up run claims the lock before it waits for it, so that no
    // other updater takes it while the one that started this one hands it
    // over; any other updater takes it only when no such claim is held.
    std::unique_ptr<QLockFile> claim;
    if (mode_ == cleanUpMode && !(claim = lockWhileRunning(nextHolder, waitMilliseconds, &problem)))
        return lockProblemText(problem, nextHolder, folder);
    installationsLock_ = lockWhileRunning(lockFile, waitMilliseconds, &problem);
    if (!installationsLock_) return lockProblemText(problem, lockFile, folder);
    if (mode_ != cleanUpMode && !(claim = lockWhileRunning(nextHolder, 0, &problem))) {
        installationsLock_.reset();
        return lockProblemText(problem, nextHolder, folder);
    }
    claim.reset();
    LockedFolder::removeAbandoned(folder, stagingPrefix);
    return {};
}

QString UpdateInstaller::newFolderProblem() const
{
    if (!QDir::isAbsolutePath(applicationFolder_)) return updatertexts::ownFolderUnknown;
    const QString target = installFoldersFor(applicationFolder_, newVersion_, requestedVersion_).target;
    return inTheWay(InstallationFolder(target), target);
}

void UpdateInstaller::initialize()
{
    const InstallFolders folders = installFoldersFor(applicationFolder_, newVersion_, requestedVersion_);
    parentFolder_ = folders.parent;
    newInstallFolder_ = folders.target;
    folderVersion_ = folders.version;
}

QProcess* UpdateInstaller::processFor(std::unique_ptr<QProcess>& process)
{
    if (!process) process = std::make_unique<QProcess>();
    return process.get();
}

void UpdateInstaller::installMacOS() {}

void UpdateInstaller::installWin()
{
    oldUninstaller_ = UninstallRecords().value(UninstallRecords::installationKey(runningVersion_),
                                               UninstallRecords::uninstallString);
    QProcess* process = processFor(installProcess_);
    connect(process, &QProcess::finished, this, [this](int exitCode) {
        if (exitCode == 0) emit installFinished();
        else emit installError(updatertexts::installationFailed(exitCode));
    });
    connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) emit installError(updatertexts::installationFailed(-1));
    });
    process->start(QDir::toNativeSeparators(downloadPath_),
                   {QStringLiteral("/VERYSILENT"), QStringLiteral("/ALLUSERS"), QStringLiteral("/NOCANCEL"),
                    QStringLiteral("/NORESTART"), QStringLiteral("/SUPPRESSMSGBOXES"),
                    QStringLiteral("/Autoupdate=true"),
                    QStringLiteral("/DIR=%1").arg(QDir::toNativeSeparators(newInstallFolder_))});
}

bool UpdateInstaller::verifyDownload()
{
    // The version names the new folder; the signature vouches for every
    // byte that is unpacked or run.
    if (!updateversion::isAcceptable(requestedVersion_)) {
        emit installError(updatertexts::invalidVersion(requestedVersion_));
        return false;
    }
    if (!archivesignature::verify(downloadPath_, UpdateDownloader::signaturePath(downloadPath_),
                                  archivesignature::publicKey())) {
        emit installError(updatertexts::notVerified);
        return false;
    }
    return true;
}

void UpdateInstaller::installLinux()
{
    if (unpacker_.joinable()) return;  // an unpacking runs already
    oldUninstaller_ = UninstallRecords().value(UninstallRecords::installationKey(runningVersion_),
                                               UninstallRecords::uninstallString);
    staging_ = std::make_unique<LockedFolder>(parentFolder_, stagingPrefix);
    if (!staging_->isValid()) {
        staging_.reset();
        emit installError(updatertexts::installationFailed(-1));
        return;
    }
    unpacker_ = std::thread([this, archive = downloadPath_, folder = staging_->path()] {
        const archiveunpacker::Result result = archiveunpacker::unpack(archive, folder);
        QMetaObject::invokeMethod(this, [this, result] { unpacked(result); }, Qt::QueuedConnection);
    });
}

void UpdateInstaller::unpacked(const archiveunpacker::Result& result)
{
    unpacker_.join();
    QString problem = stagedProblem(result);
    if (problem.isEmpty()) problem = moveIntoPlace();
    if (!problem.isEmpty()) {
        staging_.reset();
        emit installError(problem);
        return;
    }
    recordInstallation();
    emit installFinished();
}

QString UpdateInstaller::stagedProblem(const archiveunpacker::Result& result) const
{
    switch (result.kind) {
    case archiveunpacker::Result::Refused: return updatertexts::refusedEntry(result.entry);
    case archiveunpacker::Result::Unreadable: return updatertexts::installationFailed(2);
    case archiveunpacker::Result::WriteFailed: return updatertexts::installationFailed(3);
    case archiveunpacker::Result::Unpacked: break;
    }
    // A second look at what was written, links never followed.
    const QString staged = staging_->path();
    if (const QString odd = archiveunpacker::firstOddEntry(staged); !odd.isEmpty())
        return updatertexts::refusedEntry(odd);
    const std::optional<QByteArray> version = updateversion::ofFolder(staged);
    if (!version) return updatertexts::noVersionFile;
    if (*version != requestedVersion_.toUtf8()) return updatertexts::otherVersion(*version, requestedVersion_);
    return {};
}

QString UpdateInstaller::moveIntoPlace()
{
    // An earlier attempt's installation at the target is looked at and
    // removed through one opened folder, by the rule `uninstall` follows;
    // anything else there stays as it is.
    {
        InstallationFolder earlier(newInstallFolder_);
        if (QString problem = inTheWay(earlier, newInstallFolder_); !problem.isEmpty()) return problem;
        if (earlier.kind() == InstallationFolder::Kind::Folder) {
            const InstallationRemoval removal = earlier.remove();
            if (!removal.problem.isEmpty()) return removal.problem;
            // Something came in meanwhile: it stays, and so does the folder.
            if (!removal.folderRemoved)
                return updatertexts::newFolderInTheWay(QDir::toNativeSeparators(newInstallFolder_),
                                                       updatertexts::holdsStrayFiles);
        }
    }
    // Never over anything that has come to lie there since.
    if (!QDir().rename(staging_->path(), newInstallFolder_)) return updatertexts::installationFailed(-1);
    staging_->keep();
    staging_.reset();
    QFile::setPermissions(newInstallFolder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                 QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                 QFile::ExeOther);
    return {};
}

void UpdateInstaller::recordInstallation()
{
    UninstallRecords records;
    records.setValue(UninstallRecords::installationKey(folderVersion_), UninstallRecords::uninstallString,
                     newInstallFolder_ + QStringLiteral("/uninstall"));
    records.setValue(UninstallRecords::productKey, UninstallRecords::previousVersion, runningVersion_);
    if (!records.commit()) qWarning() << "The uninstall records could not be written";
}

void UpdateInstaller::relaunchUpdater()
{
    const QStringList arguments = {folderVersion_, QStringLiteral("-cleanup"), oldUninstaller_};
    const QString program = startableProgram(newInstallFolder_, QStringLiteral("velmora-engine-updater"));
    qint64 started = 0;
    if (!program.isEmpty() && QProcess::startDetached(program, arguments, newInstallFolder_, &started)) {
        endOnceHandedOver(started);
    } else {
        emit installError(updatertexts::relaunchUpdaterFailed);
    }
}

void UpdateInstaller::endOnceHandedOver(qint64 cleanUpProcess)
{
    // The lock of the installations stays held until the clean-up updater
    // has claimed it, has ended, or has let the wait pass.
    const QString nextHolder = QDir(parentFolder_).filePath(nextHolderLockName);
    const QDeadlineTimer deadline(claimWaitMilliseconds);
    handOver_ = std::make_unique<QTimer>();
    handOver_->setInterval(50);
    connect(handOver_.get(), &QTimer::timeout, this, [this, nextHolder, cleanUpProcess, deadline] {
        const LockOwner claim = lockOwnerOf(nextHolder);
        const bool claimed = claim.kind == LockOwner::Known && claim.pid == cleanUpProcess;
        if (!claimed && !processHasEnded(cleanUpProcess) && !deadline.hasExpired()) return;
        handOver_->stop();
        emit closeUpdater();
    });
    handOver_->start();
}

QStringList UpdateInstaller::olderUninstallers() const
{
    const UninstallRecords records;
    QStringList found;
    for (const QString& key : olderKeys) {
        // Never remove the installation this updater runs from.
        const QString uninstaller =
            uninstallerToRun(records.value(key, UninstallRecords::uninstallString), applicationFolder_);
        if (!uninstaller.isEmpty()) found << uninstaller;
    }
    return found;
}

void UpdateInstaller::cleanUp()
{
    const QStringList older = olderUninstallers();
    if (older.isEmpty()) {
        runPreviousUninstaller();
        return;
    }
    for (const QString& uninstaller : older) {
        QProcess process;
        process.start(QDir::toNativeSeparators(uninstaller),
                      {QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"), QStringLiteral("/NORESTART")});
        process.waitForFinished(-1);
    }
    emit cleanUpFinished();
}

void UpdateInstaller::runPreviousUninstaller()
{
    const UninstallRecords records;
    const QString previous = records.value(UninstallRecords::productKey, UninstallRecords::previousVersion);
    const QString uninstaller =
        previous.isEmpty() ? QString()
                           : uninstallerToRun(records.value(UninstallRecords::installationKey(previous),
                                                            UninstallRecords::uninstallString),
                                              applicationFolder_);
    if (uninstaller.isEmpty()) {
        emit cleanUpFinished();
        return;
    }
    QProcess* process = processFor(cleanupProcess_);
    connect(process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        const int code = status == QProcess::NormalExit ? exitCode : -1;
        if (code == 0) emit cleanUpFinished();
        else emit installError(updatertexts::cleanupFailed(code));
    });
    connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) emit installError(updatertexts::cleanupFailed(-1));
    });
    process->start(QDir::toNativeSeparators(uninstaller),
                   {QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"), QStringLiteral("/NORESTART"),
                    QStringLiteral("/Autoupdate=true")});
}

void UpdateInstaller::relaunchEngine()
{
    const QString program = startableProgram(applicationFolder_, QStringLiteral("velmora-engine-gui"));
    if (program.isEmpty() || !QProcess::startDetached(program, {})) {
        emit installError(updatertexts::relaunchEngineFailed);
        return;
    }
    QTimer::singleShot(2000, this, &UpdateInstaller::updateCompleted);
}
