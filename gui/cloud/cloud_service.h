#pragma once
// The client of the user's Velmora Cloud account: signs in with the stored
// account token, keeps the account's name, e-mail, plan, counters, limits
// and service keys (the hosting key above all), signs out, and reports every
// failed cloud request as a list of user texts (`cloudError`).
//
// The same object publishes finished tile sets (MBTiles, GeoPackage) to the
// account: limits, announcement to the ingest service, resumable upload of
// the bytes, processing with polls until it is done, details and metadata,
// then `uploadFinished` with the links in `uploadedTileset`. A cancellation
// withdraws everything of its upload: the scheduled poll, late replies and a
// step waiting for a new sign-in; nothing follows `uploadCancelled`.
//
// Addresses come from the `services/` settings (cloud site, ingest service,
// map API, support site); one that is missing or refused counts as
// unreachable. Every request checks TLS certificates, gives up when nothing
// moves for the stall time, and carries the token through a redirect only
// within its origin. Neither the token nor the `Authorization` value is ever
// logged.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <memory>

#include "cloud/cloud_tileset_info.h"

struct CloudErrorTexts;
class DelayTimer;
class GoogleDriveUploader;
class Namespace;
class VerifiedNetworkAccess;
class QNetworkReply;
class QNetworkRequest;
class SettingsService;

class CloudService : public QObject {
    Q_OBJECT

    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString usernameTitle READ usernameTitle WRITE setUsernameTitle NOTIFY usernameTitleChanged)
    Q_PROPERTY(QString datasetTitle READ datasetTitle WRITE setDatasetTitle NOTIFY datasetTitleChanged)
    Q_PROPERTY(QString hostingKey READ hostingKey WRITE setHostingKey NOTIFY hostingKeyChanged)
    Q_PROPERTY(QString authToken READ authToken WRITE setAuthToken NOTIFY authTokenChanged)
    Q_PROPERTY(bool noInternet READ noInternet WRITE setNoInternet NOTIFY noInternetChanged)
    Q_PROPERTY(bool anonymous READ anonymous NOTIFY anonymousChanged)
    Q_PROPERTY(QString plan READ plan WRITE setPlan NOTIFY planChanged)
    Q_PROPERTY(bool requestLocked READ requestLocked WRITE setRequestLocked NOTIFY requestLockedChanged)
    Q_PROPERTY(QString staticMapsKey READ staticMapsKey WRITE setStaticMapsKey NOTIFY staticMapsKeyChanged)
    Q_PROPERTY(int tilesCount READ tilesCount WRITE setTilesCount NOTIFY tilesCountChanged)
    Q_PROPERTY(int tilesCountLimit READ tilesCountLimit WRITE setTilesCountLimit NOTIFY tilesCountLimitChanged)
    Q_PROPERTY(qint64 storageUsed READ storageUsed WRITE setStorageUsed NOTIFY storageUsedChanged)
    Q_PROPERTY(qint64 storageLimit READ storageLimit WRITE setStorageLimit NOTIFY storageLimitChanged)
    Q_PROPERTY(QString loginButton READ loginButton WRITE setLoginButton NOTIFY loginButtonChanged)

public:
    explicit CloudService(QObject* parent = nullptr);
    ~CloudService() override;

    QString email() const { return email_; }
    QString usernameTitle() const { return usernameTitle_; }
    QString datasetTitle() const { return datasetTitle_; }
    // The signed-in account's hosting key; empty while signed out or not
    // received yet.
    virtual QString hostingKey() const { return hostingKey_; }
    QString authToken() const { return token_; }
    bool noInternet() const { return noInternet_; }
    // True while no account is signed in.
    virtual bool anonymous() const { return anonymous_; }
    bool isSignedIn() const { return !anonymous(); }
    QString plan() const { return plan_; }
    // True while a sign-in waits for the account details, and after a
    // sign-in that failed (until a later one succeeds).
    bool requestLocked() const { return requestLocked_; }
    QString staticMapsKey() const { return staticMapsKey_; }
    int tilesCount() const { return tilesCount_; }
    int tilesCountLimit() const { return tilesCountLimit_; }
    qint64 storageUsed() const { return storageUsed_; }
    qint64 storageLimit() const { return storageLimit_; }
    QString loginButton() const { return loginButton_; }

    // "Token " followed by the token, for requests of other services.
    QString authorizationHeader() const;
    // The texts of the last sign-in when it failed (requestLocked stays set);
    // empty while a sign-in is under way, after a successful one, offline or
    // signed out.
    QStringList signInErrors() const { return signInErrors_; }
    // The same joined for a message, as the push service reads it.
    QString signInError() const { return signInErrors_.join(QStringLiteral("<br>")); }

    // Stores the token (unless `store` is false) and uses it from now on;
    // emits `authTokenChanged` on every call.
    void setAuthToken(const QString& token, bool store = true);
    void setRequestLocked(bool locked);
    void setTilesCount(int count);
    void setTilesCountLimit(int limit);
    void setStorageUsed(qint64 bytes);
    void setStorageLimit(qint64 bytes);

    // Starts publishing the tile set at `filePath` under `title`.
    void uploadTileset(const QString& title, const QString& filePath);
    // The title, description, attribution and links of the last tile set
    // that completed.
    CloudTilesetInfo uploadedTileset() const;

    // The waits between status polls and the uploader's repeats (tests pass
    // a recording timer).
    void setDelayTimer(std::shared_ptr<DelayTimer> timer);
    // How long a request (the uploader's included) may go without a byte
    // moving before it fails; 60 s unless set.
    void setTransferTimeout(int milliseconds);

signals:
    void emailChanged(QString email);
    void usernameTitleChanged(QString usernameTitle);
    void datasetTitleChanged(QString datasetTitle);
    void hostingKeyChanged(QString hostingKey);
    void anonymousChanged(bool anonymous);
    void authTokenChanged(QString authToken);
    void noInternetChanged(bool noInternet);
    void planChanged(QString plan);
    void staticMapsKeyChanged(QString staticMapsKey);
    void tilesCountChanged(int tilesCount);
    void tilesCountLimitChanged(int tilesCountLimit);
    void requestLockedChanged(bool requestLocked);
    void storageLimitChanged(qint64 storageLimit);
    void storageUsedChanged(qint64 storageUsed);
    void loginButtonChanged(QString loginButton);
    void uploadFinished();
    void uploadCancelled();
    void uploadProgressChanged(int progress);
    void uploadStatusChanged(QString status);
    // Declared for listeners; nothing emits it.
    void uploadForbidden();
    void uploadLocked();
    void tilesLimitExceeded();
    void storageLimitExceeded();
    void cloudError(QStringList errors);
    void stateProcessing(int progress);

public slots:
    void setUsernameTitle(const QString& title);
    void setEmail(const QString& email);
    void setDatasetTitle(const QString& title);
    void setHostingKey(const QString& hostingKey);
    void setPlan(const QString& plan);
    void setStaticMapsKey(const QString& key);
    void setLoginButton(const QString& caption);
    void setNoInternet(bool noInternet);
    // Signs out on the server, then becomes anonymous.
    void logout();
    // Signs in with a token from the web sign-in; the token is stored.
    virtual void login(const QString& token);
    // Cancels the running upload.
    void cancelIngest();

private slots:
    void retrieveTokenFinished();
    void startIngestNewFinished();
    void ingestProcessFinished();
    void tilesetDetailsFinished();
    void checkProcessingFinished();
    void retrieveKeysFinished();
    void logoutFinished();
    void retrieveLimitsFinished();
    void changeMetadataFinished();
    void cancelIngestFinished();
    void setAnonymousState();
    void retrieveToken();
    void startIngestNew();
    void ingestProcess();
    void tilesetDetails();
    void checkProcessing();
    void retrieveLimits();
    void changeMetadata();
    void retrieveKeys();
    void setAnonymous(bool anonymous);
    void startUpload();

private:
    using Step = void (CloudService::*)();
    enum class Verb { Get, Post, Delete };

    // Requests.
    QNetworkRequest cloudRequest(const QUrl& url, bool json) const;
    QNetworkReply* send(Verb verb, const QUrl& url, const QByteArray& jsonBody, Step finished);
    QNetworkReply* sendForUpload(Verb verb, const QUrl& url, const QByteArray& jsonBody, Step finished);
    QUrl cloudSiteUrl(const QString& path) const;
    QUrl ingestUrl(const QString& path) const;
    // The reply that sent the finished signal, released later; null when it
    // belongs to an upload that was cancelled or replaced.
    QNetworkReply* finishedReply();
    QNetworkReply* finishedUploadReply();

    // Errors.
    // Logs the failed reply (or its status and body) and gives its user texts.
    QStringList errorTexts(QNetworkReply* reply);
    QStringList loggedErrorTexts(int status, const QByteArray& body);
    QStringList errorTexts(int status, const QVariantList& errors) const;
    CloudErrorTexts errorTextsFor() const;
    void replyError(QNetworkReply* reply);
    void stepFailed(QNetworkReply* reply, Step step);
    void abandonPendingStep(bool reported);

    // Sign-in and account details.
    void readAccount(const QVariantMap& answer);
    void readServiceKeys(const QVariantList& keys);

    // Upload.
    bool isCurrentRun(quint64 run) const { return run == run_; }
    void limitTest();
    void readProcessingState(QNetworkReply* reply);
    void completed(const QVariantMap& answer);
    void schedulePoll();
    void readTilesetText(const QVariantMap& answer);
    void transferFailed();

    SettingsService* settings_ = nullptr;
    VerifiedNetworkAccess* network_ = nullptr;
    GoogleDriveUploader* uploader_ = nullptr;
    Namespace* namespace_ = nullptr;
    QString email_;
    QString usernameTitle_;
    QString datasetTitle_;
    QString token_;
    QByteArray authorization_;
    QString plan_;
    int tilesCount_ = 0;
    int tilesCountLimit_ = 0;
    qint64 storageUsed_ = 0;
    qint64 storageLimit_ = 0;
    QString hostingKey_;
    QString staticMapsKey_;
    bool requestLocked_ = false;
    bool anonymous_ = true;
    bool noInternet_ = false;
    QString loginButton_;
    QStringList signInErrors_;

    // Upload members.
    QString filePath_;
    QString uploadUrl_;
    QString statusUrl_;
    QString tilesetUrl_;
    QString ingestId_;
    QString documentId_;
    CloudTilesetInfo tileset_;
    QString lastUploaderMessage_;
    Step pendingStep_ = nullptr;
    int pendingStatus_ = 0;
    bool retrying_ = false;
    int pollInterval_ = 1000;
    // Each upload (and each cancellation) starts a new run: replies, polls
    // and uploader signals of an earlier run are dropped.
    quint64 run_ = 0;
    quint64 transferRun_ = 0;
    std::shared_ptr<DelayTimer> timer_;
};
