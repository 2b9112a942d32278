/*
 * Runs an update check from the feed download to the announced proposal. CheckForUpdates cancels a
 * running download and starts a new one; the finished reply leads to an error report, a further
 * request for a redirect, or the parsing of the feed. A parsed item must pass the checks of its
 * links, platform, address and version before propose() stores it and emits the signals. The
 * reply, the abort flag and the hop count tie these steps together, while the silent flag mutes
 * the "no updates" texts but not download errors. The feed address, organization name and
 * organization domain must be set first.
 */
#include "support/updates/fv_updater.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMutex>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "app/identity/app_identity.h"
#include "app/settings/service_address.h"
#include "cloud/network/cloud_error_texts.h"
#include "cloud/network/verified_network_access.h"
#include "support/updates/feed_reader.h"
#include "support/updates/fv_available_update.h"
#include "support/updates/fv_ignored_versions.h"
#include "support/updates/place_markers.h"

namespace {

Q_LOGGING_CATEGORY(updaterLog, "velmora.updates")

QString noUpdatesText() { return FvUpdater::tr("No updates were found."); }

bool isWebLink(const QString& link)
{
    return link.startsWith(QLatin1String("http://")) || link.startsWith(QLatin1String("https://"));
}

// The notes as the dialog shows them: cut past the bound, with a line saying so.
QString shownReleaseNotes(const QString& notes)
{
    // Notes of exactly 20000 characters pass unchanged; of 20001 the last is dropped and the
    // notice added, so the result is longer than the bound.
    if (notes.size() <= FvUpdater::kReleaseNotesChars) return notes;
    return notes.left(FvUpdater::kReleaseNotesChars) + QStringLiteral("\n\n")
           + FvUpdater::tr("[The release notes are longer than can be shown here; the rest was left out.]");
}

}  // namespace

FvUpdater* FvUpdater::instance()
{
    static QMutex mutex;
    static FvUpdater* single = nullptr;
    if (!single) {
        const QMutexLocker lock(&mutex);
        if (!single) single = new FvUpdater;
    }
    return single;
}

FvUpdater::FvUpdater(QObject* parent) : QObject(parent), network_(new VerifiedNetworkAccess(this)) {}

FvUpdater::~FvUpdater()
{
    if (reply_) {
        aborted_ = true;
        reply_->abort();
    }
}

void FvUpdater::setStallTime(int milliseconds) { network_->setStallTime(milliseconds); }

void FvUpdater::setFeedURL(const QString& url) { feedUrl_ = QUrl(url, QUrl::TolerantMode); }

// Returns true once the download has been started, not when an update is found; a false return
// emits no signal and leaves a running download alone.
bool FvUpdater::CheckForUpdates(bool silent)
{
    if (feedUrl_.isEmpty()) {
        qCCritical(updaterLog) << "Please set feed URL via setFeedURL() before calling CheckForUpdates().";
        return false;
    }
    silent_ = silent;
    if (!applicationIdentityReady()) return false;
    if (reply_) {
        // The flag is up only during abort(): the finished signal arrives inside that call, and
        // the handler then clears reply_ without a report. Left set, it would make the handler
        // discard the next download too.
        aborted_ = true;
        reply_->abort();
        aborted_ = false;
    }
    hops_ = 0;
    startFeedDownload();
    return true;
}

// A missing organization name or domain stops the check, while the application name and version
// are filled in from the identity constants. The name is needed later as the User-Agent and for
// locating the settings that record a skipped version.
bool FvUpdater::applicationIdentityReady() const
{
    if (QCoreApplication::organizationName().isEmpty()) {
        qCCritical(updaterLog) << "QApplication::organizationName is not set. Please do that.";
        return false;
    }
    if (QCoreApplication::organizationDomain().isEmpty()) {
        qCCritical(updaterLog) << "QApplication::organizationDomain is not set. Please do that.";
        return false;
    }
    if (QCoreApplication::applicationName().isEmpty()) {
        qCWarning(updaterLog).noquote() << "QApplication::applicationName is not set, setting it to '"
                                               + identity::productName + "'";
        QCoreApplication::setApplicationName(identity::productName);
    }
    if (QCoreApplication::applicationVersion().isEmpty()) {
        qCWarning(updaterLog).noquote() << "QApplication::applicationVersion is not set, setting it to '"
                                               + identity::version + "'";
        QCoreApplication::setApplicationVersion(identity::version);
    }
    return true;
}

void FvUpdater::InstallUpdate()
{
    if (proposedUpdate_) emit updateDownloadLinkReady(proposedUpdate_->enclosureUrl().toString());
}

void FvUpdater::SkipUpdate()
{
    if (proposedUpdate_) FVIgnoredVersions::rememberSkipped(proposedUpdate_->enclosureVersion());
}

void FvUpdater::startFeedDownload()
{
    // The reader is reused across checks and redirects, so the state of the previous feed has to
    // go before new data is added.
    xml_.clear();
    QNetworkRequest request(feedUrl_);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/xml"));
    request.setHeader(QNetworkRequest::UserAgentHeader, QCoreApplication::applicationName());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Redirects followed by the network layer and those handed back share one budget: after three
    // of the first kind and one of the second, hops_ is 4 and this request may follow 6.
    request.setMaximumRedirectsAllowed(kMaximumHops - hops_);
    reply_ = network_->get(request);
    connect(reply_, &QNetworkReply::readyRead, this, &FvUpdater::httpFeedReadyRead);
    connect(reply_, &QNetworkReply::downloadProgress, this, &FvUpdater::httpFeedUpdateDataReadProgress);
    connect(reply_, &QNetworkReply::redirected, this, [this] { ++hops_; });
    connect(reply_, &QNetworkReply::finished, this, &FvUpdater::httpFeedDownloadFinished);
}

// The feed stays in the reply until it has finished: the network layer
// refuses it there as soon as it passes its bound.
void FvUpdater::httpFeedReadyRead() {}

void FvUpdater::httpFeedUpdateDataReadProgress(qint64, qint64) {}

void FvUpdater::releaseReply()
{
    if (reply_) reply_->deleteLater();
    reply_ = nullptr;
}

void FvUpdater::httpFeedDownloadFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) return;
    if (aborted_ || reply != reply_) {
        if (reply == reply_) reply_ = nullptr;
        reply->deleteLater();
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        const QString failure = failedRequestText(reply);
        const QString reason = failure.isEmpty() ? shownErrorString(reply) : failure;
        releaseReply();
        reportDownloadError(reason);
        return;
    }
    const QVariant target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    if (!target.isNull()) {
        const QUrl resolved = reply->url().resolved(target.toUrl());
        releaseReply();
        followRedirect(resolved);
        return;
    }
    xml_.addData(reply->readAll());
    // The reply is released before parsing, so checking() is already false when slots receive the
    // results.
    releaseReply();
    parseFeed();
    // True speaks of the download alone; it is also sent when the feed was malformed or held no
    // item.
    emit updatesDownloaded(true);
}

void FvUpdater::followRedirect(const QUrl& target)
{
    if (!ServiceAddress::isAllowed(target)) {
        reportDownloadError(tr("Insecure redirect"));
        return;
    }
    if (hops_ >= kMaximumHops) {
        reportDownloadError(tr("Too many redirects"));
        return;
    }
    ++hops_;
    // The target replaces the feed address, so later checks start there until setFeedURL is called
    // again.
    feedUrl_ = target;
    startFeedDownload();
}

void FvUpdater::reportDownloadError(const QString& reason)
{
    qCWarning(updaterLog).noquote() << "Could not check for updates:" << reason;
    // The message box shows rich text; the reason may quote the server.
    emit errorMessage(tr("Could not check for updates: %1.").arg(reason.toHtmlEscaped()));
    emit updatesDownloaded(false);
}

void FvUpdater::parseFeed()
{
    FeedItem item;
    switch (readFirstFeedItem(xml_, item)) {
    case FeedOutcome::ItemClosed:
        evaluateItem(item);
        break;
    case FeedOutcome::XmlError:
        if (!silent_) emit errorMessage(noUpdatesText());
        break;
    case FeedOutcome::NoItem:
        emit noUpdateFound();
        if (!silent_) emit informationMessage(noUpdatesText());
        break;
    }
}

// With a description present the links are not looked at. Otherwise at least one must be given;
// the release notes link wins over the plain one, and both end up equal.
bool FvUpdater::checkLinks(FeedItem& item) const
{
    if (!item.description.isEmpty()) return true;
    if (item.releaseNotesLink.isEmpty() && item.link.isEmpty()) return false;
    if (item.releaseNotesLink.isEmpty())
        item.releaseNotesLink = item.link;
    else
        item.link = item.releaseNotesLink;
    return isWebLink(item.link);
}

void FvUpdater::evaluateItem(FeedItem& item)
{
    // Sent before the checks, so the message arrives even when the item is then rejected or its
    // version ignored.
    if (!item.queueMessage.isEmpty()) emit queueMessageChanged(item.queueMessage);
    if (!checkLinks(item) || item.enclosureUrl.isEmpty() || item.enclosureVersion.isEmpty()
        || item.enclosurePlatform.isEmpty()) {
        reportFeedError();
        return;
    }
    // Decoding comes first, as it can uncover a marker: setup%251.exe becomes setup%1.exe and then
    // setup.exe. The address check below sees this final text, which is also the one proposed.
    item.enclosureUrl = withoutLowestPlaceMarker(QUrl::fromPercentEncoding(item.enclosureUrl.toLatin1()));
    // The installer is run as it comes: only from https (or a loopback host).
    if (!ServiceAddress::isAllowed(QUrl(item.enclosureUrl, QUrl::TolerantMode))) {
        reportFeedError();
        return;
    }
    if (FVIgnoredVersions::isIgnored(item.enclosureVersion)) {
        if (!silent_) emit informationMessage(noUpdatesText());
        return;
    }
    propose(item);
}

void FvUpdater::reportFeedError()
{
    if (!silent_) emit errorMessage(noUpdatesText());
}

void FvUpdater::propose(const FeedItem& item)
{
    // The former proposal lives until here; a check that finds nothing new leaves it in place.
    delete proposedUpdate_;
    proposedUpdate_ = new FvAvailableUpdate(this);
    proposedUpdate_->setTitle(item.title);
    proposedUpdate_->setReleaseNotesLink(item.releaseNotesLink);
    const QString notes = shownReleaseNotes(item.description);
    proposedUpdate_->setReleaseNotes(notes);
    proposedUpdate_->setPubDate(item.pubDate);
    proposedUpdate_->setPostponeLimit(item.postponeLimit);
    proposedUpdate_->setEnclosureUrl(item.enclosureUrl);
    proposedUpdate_->setEnclosureVersion(item.enclosureVersion);
    proposedUpdate_->setEnclosurePlatform(item.enclosurePlatform);
    proposedUpdate_->setEnclosureLength(item.enclosureLength);
    proposedUpdate_->setEnclosureType(item.enclosureType);
    // The signals follow once the object is complete, so a slot can already read proposedUpdate();
    // updateAvailable comes last, after the single values have been passed on.
    emit proposedVersionChanged(item.enclosureVersion);
    emit proposedPubDateChanged(item.pubDate);
    emit postponeLimitChanged(item.postponeLimit);
    emit proposedReleaseNotesChanged(notes);
    emit proposedReleaseNotesLinkChanged(proposedUpdate_->releaseNotesLink());
    emit updateAvailable();
}
