#pragma once
// The update feed checker: downloads the feed (an RSS appcast), reads its
// first item and, when it offers a newer build for this platform, keeps it
// as the proposed update and announces it. Knows nothing of where the feed
// lives (the update service sets the address) and shows nothing itself:
// errors and "nothing new" arrive as message texts.
//
// Requests verify TLS; a feed larger than 1 MiB, or one during which nothing
// moves for the stall time, fails the check. Release notes longer than
// `kReleaseNotesChars` are cut, with a line saying so. Redirects: the network layer follows those that are
// no less safe; a target it hands back is followed only to https (or http
// on a loopback host). At most ten hops per check. GUI thread only.

#include <QObject>
#include <QString>
#include <QUrl>
#include <QXmlStreamReader>

class FvAvailableUpdate;
class QNetworkReply;
struct FeedItem;
class VerifiedNetworkAccess;

class FvUpdater : public QObject {
    Q_OBJECT

public:
    // The one checker of the process, made by the first call.
    static FvUpdater* instance();

    // Tests make their own; the program uses instance().
    explicit FvUpdater(QObject* parent = nullptr);
    ~FvUpdater() override;

    // Sets the feed address (tolerant parsing); starts nothing.
    void setFeedURL(const QString& url);
    QUrl feedURL() const { return feedUrl_; }
    // The proposed update, or null.
    const FvAvailableUpdate* proposedUpdate() const { return proposedUpdate_; }
    // How long the feed request may go without a byte moving (60 s unless set).
    void setStallTime(int milliseconds);
    // A check is under way: its feed download (or a redirect's) runs.
    bool checking() const { return reply_ != nullptr; }

    // The most hops (redirects followed) in one check.
    static constexpr int kMaximumHops = 10;
    // The most characters of release notes proposed for the dialog.
    static constexpr int kReleaseNotesChars = 20000;

signals:
    void updatesDownloaded(bool success);
    void proposedVersionChanged(const QString& version);
    void proposedPubDateChanged(const QString& pubDate);
    void postponeLimitChanged(const QString& postponeLimit);
    void proposedReleaseNotesChanged(const QString& content);
    void proposedReleaseNotesLinkChanged(const QUrl& link);
    void updateDownloadLinkReady(const QString& link);
    void updateAvailable();
    void errorMessage(const QString& message);
    void informationMessage(const QString& message);
    void noUpdateFound();
    void queueMessageChanged(const QString& message);

public slots:
    bool CheckForUpdates(bool silent);
    bool CheckForUpdates() { return CheckForUpdates(true); }
    bool CheckForUpdatesSilent() { return CheckForUpdates(true); }
    bool CheckForUpdatesNotSilent() { return CheckForUpdates(false); }
    void InstallUpdate();
    void SkipUpdate();

private slots:
    void httpFeedReadyRead();
    void httpFeedUpdateDataReadProgress(qint64 bytesRead, qint64 totalBytes);
    void httpFeedDownloadFinished();

private:
    bool applicationIdentityReady() const;
    void startFeedDownload();
    void releaseReply();
    // A redirect target the network layer handed back: followed when safe
    // and within the hop bound, else reported.
    void followRedirect(const QUrl& target);
    void reportDownloadError(const QString& reason);
    void parseFeed();
    void evaluateItem(FeedItem& item);
    // Checks and completes the item's links; false for a feed error.
    bool checkLinks(FeedItem& item) const;
    void propose(const FeedItem& item);
    void reportFeedError();

    FvAvailableUpdate* proposedUpdate_ = nullptr;
    bool silent_ = true;
    QUrl feedUrl_;
    VerifiedNetworkAccess* network_ = nullptr;
    QNetworkReply* reply_ = nullptr;
    bool aborted_ = false;
    int hops_ = 0;
    QXmlStreamReader xml_;
};
