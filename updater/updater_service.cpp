/*
 * Runs one updater in one of two modes and turns what the downloader and the installer report into
 * a state and a message for the window. In install mode run() leads to startDownload(), and the
 * downloader's success signal leads on to downloadFinished() and the installer; in clean-up mode
 * run() goes straight to the installer. Both paths claim the installations first, and
 * processError() gives the claim back. The download address has to be set before run(), since
 * setting it also tells both helpers where the package lies.
 */
#include "updater_service.h"

#include <QDebug>

#include "update_downloader.h"
#include "update_installer.h"
#include "update_texts.h"
#include "update_version.h"

namespace {

// The clean-up updater is started by the install-mode updater, which ends
// once the clean-up updater has claimed the lock of the installations.
constexpr int handOverMilliseconds = 30000;

}  // namespace

UpdaterService::UpdaterService(QObject* parent) : QObject(parent) {}

UpdaterService::UpdaterService(int mode, QObject* parent)
    : QObject(parent), downloader_(new UpdateDownloader()), mode_(mode)
{
    if (mode_ == InstallMode) {
        connect(downloader_, &UpdateDownloader::doneChanged, this, &UpdaterService::doneChanged);
        connect(downloader_, &UpdateDownloader::totalChanged, this, &UpdaterService::totalChanged);
        connect(downloader_, &UpdateDownloader::errorOccured, this, &UpdaterService::processError);
        connect(downloader_, &UpdateDownloader::downloadCanceled, this, &UpdaterService::closeUpdater);
        connect(downloader_, &UpdateDownloader::downloadSuccess, this, &UpdaterService::downloadFinished);
        // Runs inside setDownloadUrl(), so downloader and installer both know the destination by
        // the time that call returns.
        connect(this, &UpdaterService::downloadUrlChanged, this, &UpdaterService::prepareDownload,
                Qt::DirectConnection);
    } else if (mode_ == CleanUpMode) {
        // runCleanUp() replaces this by Installing once the clean-up starts.
        setState(Finalizing);
    }
    installer_ = new UpdateInstaller(mode_, this);
    installer_->setNewVersion(toVersion_);
    connect(this, &UpdaterService::toVersionChanged, installer_, &UpdateInstaller::setNewVersion);
    connect(installer_, &UpdateInstaller::installError, this, &UpdaterService::processError);
    connect(installer_, &UpdateInstaller::updateCompleted, this, &UpdaterService::closeUpdater);
    connect(installer_, &UpdateInstaller::closeUpdater, this, &UpdaterService::closeUpdater);
}

UpdaterService::~UpdaterService()
{
    // The installer is a child of this object; deleting it here takes it off the child list, so it
    // goes before the downloader and is not deleted twice. The downloader has no parent and would
    // leak without its own delete.
    delete installer_;
    delete downloader_;
}

double UpdaterService::done() const
{
    return downloader_ ? downloader_->done() : 0;
}

double UpdaterService::total() const
{
    return downloader_ ? downloader_->total() : 0;
}

void UpdaterService::run()
{
    // Mode -1, left by the constructor for the type registration, starts nothing.
    if (mode_ == InstallMode) startDownload();
    else if (mode_ == CleanUpMode) runCleanUp();
}

void UpdaterService::startDownload()
{
    setState(Downloading);
    // The version names the new installation's folder: a text that could
    // name another folder is refused before anything is fetched.
    if (!updateversion::isAcceptable(requestedVersion_)) {
        processError(updatertexts::invalidVersion(requestedVersion_));
        return;
    }
    // Asks with a wait of zero, unlike the clean-up. A failure has already been reported by
    // claimInstallations().
    if (!claimInstallations(0)) return;
    // What lies at the new version's folder is looked at before anything is
    // fetched, and again before it is replaced.
    if (const QString problem = installer_ ? installer_->newFolderProblem() : QString(); !problem.isEmpty()) {
        processError(problem);
        return;
    }
    if (downloader_) downloader_->startDownload();
}

void UpdaterService::cancelDownload()
{
    if (downloader_) downloader_->cancelDownload();
}

void UpdaterService::downloadFinished()
{
    setState(Installing);
    if (installer_) installer_->startInstall();
}

void UpdaterService::runCleanUp()
{
    setState(Installing);
    if (!claimInstallations(handOverMilliseconds)) return;
    if (installer_) installer_->cleanUp();
}

void UpdaterService::setStateMessage(const QString& message)
{
    if (message == stateMessage_) return;
    stateMessage_ = message;
    emit stateMessageChanged(stateMessage_);
}

void UpdaterService::processError(const QString& message)
{
    // Whatever the window shows goes to the log as well.
    qWarning().noquote() << QStringLiteral("Updating to Velmora Engine %1 - Error! %2").arg(toVersion_, message);
    // Nothing runs any more: another updater may start.
    if (installer_) installer_->releaseInstallations();
    // The state goes first: a listener to stateChanged still reads the previous message.
    setState(Error);
    setStateMessage(message);
}

void UpdaterService::setState(UpdaterState state)
{
    if (state == state_) return;
    state_ = state;
    emit stateChanged(state_);
}

void UpdaterService::setMode(int mode)
{
    // Changes only the number run() looks at: the connections were chosen at construction and are
    // not made again.
    if (mode == mode_) return;
    mode_ = mode;
    emit modeChanged(mode_);
}

void UpdaterService::setDownloadUrl(const QString& url)
{
    if (url == downloadUrl_) return;
    downloadUrl_ = url;
    emit downloadUrlChanged(downloadUrl_);
}

void UpdaterService::setToVersion(const QString& version)
{
    requestedVersion_ = version;
    if (installer_) installer_->setRequestedVersion(version);
    // A version that is refused is shown whole, quoted, never cut into a
    // text of its own.
    const QString cut = updateversion::isAcceptable(version)
                            ? version.split(QLatin1Char('.')).mid(0, 3).join(QLatin1Char('.'))
                            : QStringLiteral("\"%1\"").arg(updatertexts::visible(version.toUtf8(), 64));
    if (cut == toVersion_) return;
    toVersion_ = cut;
    emit toVersionChanged(toVersion_);
}

void UpdaterService::setOldBinaryPath(const QString& path)
{
    if (installer_) installer_->setOldBinaryPath(path);
}

bool UpdaterService::claimInstallations(int waitMilliseconds)
{
    // Without an installer there is no problem text, which counts as claimed.
    const QString problem = installer_ ? installer_->claimInstallations(waitMilliseconds) : QString();
    if (problem.isEmpty()) return true;
    processError(problem);
    return false;
}

void UpdaterService::prepareDownload(const QString& url)
{
    // Both helpers get the same path, so the installer looks where the downloader was told to
    // write.
    downloader_->setUrl(url);
    const QString destination = downloader_->destinationFor(url);
    downloader_->setDownloadDestination(destination);
    installer_->setDownloadPath(destination);
}
