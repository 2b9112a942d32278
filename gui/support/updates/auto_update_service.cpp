/*
 * Links the updater object to the settings, the task queue and the user interface. The feed
 * address is derived from the settings, and a change of it after construction is passed to the
 * updater and starts a silent check. The updater answers through signals, whose values are stored
 * here and announced again. Installing hands the stored version and link to a separate updater
 * program, after asking the user if tasks are still running.
 */
#include "support/updates/auto_update_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include "app/identity/namespace.h"
#include "app/identity/program_folder.h"
#include "app/messages/error_service.h"
#include "app/registry/service_manager.h"
#include "app/settings/service_address.h"
#include "app/settings/settings_service.h"
#include "support/updates/fv_updater.h"
#include "tasks/tasks_service.h"

AutoUpdateService::AutoUpdateService(QObject* parent) : AutoUpdateService(FvUpdater::instance(), parent) {}

AutoUpdateService::AutoUpdateService(FvUpdater* updater, QObject* parent) : QObject(parent), updater_(updater)
{
    const ServiceManager* registry = ServiceManager::instance();
    namespace_ = registry->get<Namespace>();
    settingsService_ = registry->get<SettingsService>();
    // Runs before updateUrlChanged is connected to checkSilently below, so construction sets the
    // feed without starting a check. It needs the namespace and the settings, which feedUrl reads.
    setUpdateUrl(feedUrl());
    if (settingsService_)
        connect(settingsService_, &SettingsService::betaTesterChanged, this, [this] { setUpdateUrl(feedUrl()); },
                Qt::DirectConnection);
    connect(this, &AutoUpdateService::updateUrlChanged, this, &AutoUpdateService::checkSilently,
            Qt::DirectConnection);
    connectUpdater();
    tasksService_ = registry->get<TasksService>();
    if (tasksService_) connect(updater_, &FvUpdater::queueMessageChanged, tasksService_, &TasksService::setQueueMessage);
    errorService_ = registry->get<ErrorService>();
    // Starts as the running version, so an updater proposing that same version causes no change
    // signal.
    proposedVersion_ = namespace_ ? namespace_->applicationVersion() : QCoreApplication::applicationVersion();
}

void AutoUpdateService::connectUpdater()
{
    connect(updater_, &FvUpdater::proposedVersionChanged, this, &AutoUpdateService::setProposedVersion);
    connect(updater_, &FvUpdater::proposedPubDateChanged, this, &AutoUpdateService::setProposedPubDate);
    connect(updater_, &FvUpdater::proposedReleaseNotesChanged, this, &AutoUpdateService::setReleaseNotes);
    connect(updater_, &FvUpdater::updateDownloadLinkReady, this, &AutoUpdateService::setDownloadLink);
    connect(updater_, &FvUpdater::postponeLimitChanged, this, &AutoUpdateService::setPostponeLimit);
    connect(updater_, &FvUpdater::updateAvailable, this, &AutoUpdateService::updateAvailable);
    connect(updater_, &FvUpdater::errorMessage, this, &AutoUpdateService::errorMessage);
    connect(updater_, &FvUpdater::informationMessage, this, &AutoUpdateService::informationMessage);
}

QString AutoUpdateService::feedUrl() const
{
    if (!settingsService_) return {};
    const QUrl base = settingsService_->updatesService();
    if (base.isEmpty()) return {};
    QStringList parts{base.toString(QUrl::StripTrailingSlash), QStringLiteral("engine")};
    if (namespace_ && namespace_->isTesting())
        parts << QStringLiteral("testing");
    else if (settingsService_->betaTester())
        parts << QStringLiteral("beta");
    parts << QStringLiteral("release/appcast.xml");
    return parts.join(QLatin1Char('/'));
}

QString AutoUpdateService::updaterProgram() const
{
    // A path set in updaterProgram_ takes precedence over the one in the program's folder.
    if (!updaterProgram_.isEmpty()) return updaterProgram_;
    const QString folder = programFolder().path;
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("velmora-engine-updater"));
}

void AutoUpdateService::setUpdateUrl(const QString& url)
{
    if (url == updateUrl_) return;
    updateUrl_ = url;
    // The updater must have the new feed before the signal: checkSilently is connected directly
    // and runs inside the emit, so it would otherwise check the old one.
    updater_->setFeedURL(url);
    emit updateUrlChanged(url);
}

void AutoUpdateService::checkSilently() { checkForUpdates(true); }

void AutoUpdateService::checkForUpdates(bool silent)
{
    // The setting governs silent and requested checks alike, and without settings there is no
    // check.
    if (settingsService_ && settingsService_->checkForUpdates()) updater_->CheckForUpdates(silent);
}

void AutoUpdateService::installUpdate()
{
    updater_->InstallUpdate();
    launchUpdater(downloadLink_);
}

bool AutoUpdateService::confirmQuit() const
{
    // Asks only when tasks are running and there is a service to ask; otherwise quitting counts as
    // confirmed.
    if (!tasksService_ || !tasksService_->running() || !errorService_) return true;
    return errorService_->raiseQuestion(tr("You have unfinished task(s) in the queue.<br/>Do you want to quit anyway?"),
                                        tr("Warning"))
           == ErrorService::Yes;
}

void AutoUpdateService::launchUpdater(const QString& url)
{
    // The link is tested first, so the user is not asked about quitting when there is nothing to
    // install.
    if (url.isEmpty() || !confirmQuit()) return;
    const QString program = updaterProgram();
    // Never a program that only the working folder could find.
    if (!QDir::isAbsolutePath(program) || !QProcess::startDetached(program, {proposedVersion_, url})) {
        // An empty program path means that the folder wasn't found, so the message gives that
        // problem instead of a name.
        const QString named = program.isEmpty() ? programFolder().problem : program;
        emit errorMessage(tr("The updater could not be started: %1").arg(named.toHtmlEscaped()));
        return;
    }
    emit updaterStarted();
}

void AutoUpdateService::setProposedVersion(const QString& version)
{
    if (version == proposedVersion_) return;
    proposedVersion_ = version;
    emit proposedVersionChanged(version);
}

void AutoUpdateService::setProposedPubDate(const QString& pubDate)
{
    if (pubDate == proposedPubDate_) return;
    proposedPubDate_ = pubDate;
    emit proposedPubDateChanged(pubDate);
}

void AutoUpdateService::setReleaseNotes(const QString& content)
{
    if (content == releaseNotes_) return;
    releaseNotes_ = content;
    emit releaseNotesChanged(content);
}

// The full link is kept for launchUpdater, while the short one is derived from it for display
// only.
void AutoUpdateService::setDownloadLink(const QString& link)
{
    if (link == downloadLink_) return;
    downloadLink_ = link;
    emit downloadLinkChanged(link);
    // Shown to the user: no user information, query or fragment.
    setDownloadShortlink(ServiceAddress::shown(QUrl(link)));
}

void AutoUpdateService::setDownloadShortlink(const QString& link)
{
    if (link == downloadShortlink_) return;
    downloadShortlink_ = link;
    emit downloadShortlinkChanged(link);
}

void AutoUpdateService::setPostponeLimit(const QString& postponeLimit)
{
    // Unlike the other setters this one does not compare, so a repeated limit is announced again.
    postponeLimit_ = postponeLimit;
    emit postponeLimitChanged(postponeLimit);
}
