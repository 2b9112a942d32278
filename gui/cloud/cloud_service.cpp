// CloudService: construction, the token, sign-in, account details and
// sign-out.
#include "cloud/cloud_service.h"

#include <QNetworkReply>

#include "app/identity/namespace.h"
#include "app/registry/service_manager.h"
#include "app/settings/settings_service.h"
#include "cloud/account/cloud_json.h"
#include "cloud/network/delay_timer.h"
#include "cloud/network/google_drive_uploader.h"
#include "cloud/network/verified_network_access.h"

namespace {

// Only a failed host lookup or an unknown network error counts as being offline; a refused
// connection or a timeout takes the ordinary error path with its texts.
bool unreachable(QNetworkReply::NetworkError error)
{
    return error == QNetworkReply::HostNotFoundError || error == QNetworkReply::UnknownNetworkError;
}

}  // namespace

CloudService::CloudService(QObject* parent)
    : QObject(parent),
      network_(new VerifiedNetworkAccess(this)),
      uploader_(new GoogleDriveUploader(this)),
      timer_(defaultDelayTimer())
{
    const ServiceManager* registry = ServiceManager::instance();
    namespace_ = registry->get<Namespace>();
    settings_ = registry->get<SettingsService>();
    // Uploader signals carry no run number, so the run that started the transfer is compared with
    // the current one. With transferRun_ 3 and run_ already 4, the end of the old transfer starts
    // no processing.
    connect(uploader_, &GoogleDriveUploader::uploadSuccessful, this, [this] {
        if (isCurrentRun(transferRun_)) ingestProcess();
    });
    connect(uploader_, &GoogleDriveUploader::uploadProgressChanged, this, [this](int percent) {
        if (isCurrentRun(transferRun_)) emit uploadProgressChanged(percent);
    });
    connect(uploader_, &GoogleDriveUploader::message, this,
            [this](const QString& text) { lastUploaderMessage_ = text; });
    connect(uploader_, &GoogleDriveUploader::errorOccurred, this, &CloudService::transferFailed);
    const QString stored = settings_ ? settings_->cloudToken() : QString();
    // The token was just read from the settings, so it is not written back.
    if (!stored.isEmpty()) setAuthToken(stored, false);
    retrieveToken();
    setLoginButton(tr("Sign in"));
}

CloudService::~CloudService() = default;

void CloudService::setDelayTimer(std::shared_ptr<DelayTimer> timer)
{
    // Copied here and moved only in the next call; moving first would leave timer_ null.
    timer_ = timer;
    uploader_->setDelayTimer(std::move(timer));
}

void CloudService::setTransferTimeout(int milliseconds)
{
    network_->setStallTime(milliseconds);
    uploader_->setTransferTimeout(milliseconds);
}

void CloudService::setAuthToken(const QString& token, bool store)
{
    token_ = token;
    authorization_ = "Token " + token.toLatin1();
    if (store && settings_) settings_->setCloudToken(token);
    emit authTokenChanged(token_);
}

void CloudService::login(const QString& token)
{
    setAuthToken(token, true);
    retrieveToken();
}

// First half of a two-request sign-in: this posts the session, retrieveTokenFinished stores the
// answer, and retrieveKeys fetches the account. requestLocked_ is set here and released when the
// account details arrive or the server proves unreachable. An empty token sends nothing and leads
// straight to the anonymous state.
void CloudService::retrieveToken()
{
    if (token_.isEmpty()) {
        setAnonymousState();
        return;
    }
    signInErrors_.clear();
    setAnonymous(false);
    setRequestLocked(true);
    send(Verb::Post, cloudSiteUrl(QStringLiteral("/api/sessions")),
         cloudjson::body({{QStringLiteral("os_uid"), namespace_ ? namespace_->machineGuid() : QString()}}),
         &CloudService::retrieveTokenFinished);
}

void CloudService::retrieveTokenFinished()
{
    QNetworkReply* reply = finishedReply();
    if (!reply) return;
    // Being offline says nothing about the token, so token and account stay, no cloudError goes
    // out and the lock is released.
    if (unreachable(reply->error())) {
        setNoInternet(true);
        setRequestLocked(false);
        abandonPendingStep(false);
        return;
    }
    // Other failures leave requestLocked_ set and keep the texts in signInErrors_ for later
    // readers.
    if (reply->error() != QNetworkReply::NoError) {
        setNoInternet(false);
        signInErrors_ = errorTexts(reply);
        emit cloudError(signInErrors_);
        abandonPendingStep(true);
        return;
    }
    setNoInternet(false);
    const QVariantMap answer = cloudjson::object(reply->readAll());
    const QVariantMap user = answer.value(QStringLiteral("user")).toMap();
    setUsernameTitle(user.value(QStringLiteral("title")).toString());
    setEmail(user.value(QStringLiteral("email")).toString());
    // The token in the answer replaces the one that was sent, in memory and in the settings.
    setAuthToken(answer.value(QStringLiteral("token")).toString(), true);
    // An answer without an e-mail means no account: setAnonymousState wipes the token stored just
    // above.
    if (email_.isEmpty()) {
        setAnonymousState();
        return;
    }
    setLoginButton(tr("Logout"));
    retrieveKeys();
}

void CloudService::retrieveKeys()
{
    // Cleared before the request, so the key of a previous account cannot be used while the answer
    // is awaited, nor remain if the answer has no hosting entry.
    setHostingKey(QString());
    send(Verb::Get, cloudSiteUrl(QStringLiteral("/api/account")), {}, &CloudService::retrieveKeysFinished);
}

void CloudService::retrieveKeysFinished()
{
    QNetworkReply* reply = finishedReply();
    if (!reply) return;
    if (reply->error() != QNetworkReply::NoError) {
        signInErrors_ = errorTexts(reply);
        emit cloudError(signInErrors_);
        abandonPendingStep(true);
        return;
    }
    const QVariantMap answer = cloudjson::object(reply->readAll());
    readAccount(answer);
    readServiceKeys(answer.value(QStringLiteral("service_keys")).toList());
    setRequestLocked(false);
    if (!pendingStep_) return;
    // The step runs last, when limits and keys are fresh and the lock is off. The member is
    // cleared before the call, because clearing it afterwards would erase a step that the call
    // itself left pending.
    const Step step = pendingStep_;
    pendingStep_ = nullptr;
    (this->*step)();
}

// A missing member reads as an empty text or 0. Storage is read as 64-bit because 3 GiB,
// 3221225472 bytes, already exceeds the int maximum of 2147483647.
void CloudService::readAccount(const QVariantMap& answer)
{
    setPlan(answer.value(QStringLiteral("plan_name")).toString());
    setTilesCount(answer.value(QStringLiteral("tiles_count")).toInt());
    setTilesCountLimit(answer.value(QStringLiteral("tiles_count_limit")).toInt());
    setStorageUsed(answer.value(QStringLiteral("storage_used")).toLongLong());
    setStorageLimit(answer.value(QStringLiteral("storage_limit")).toLongLong());
}

// Entries for other services are skipped, and if a service is listed twice the later token wins.
void CloudService::readServiceKeys(const QVariantList& keys)
{
    for (const QVariant& entry : keys) {
        const QVariantMap key = entry.toMap();
        const QString service = key.value(QStringLiteral("service")).toString();
        if (service == QLatin1String("hosting")) setHostingKey(key.value(QStringLiteral("token")).toString());
        if (service == QLatin1String("static_maps")) setStaticMapsKey(key.value(QStringLiteral("token")).toString());
    }
}

// Also overwrites the stored token with an empty one, so the next start does not try to sign in.
void CloudService::setAnonymousState()
{
    setAuthToken(QString(), true);
    setHostingKey(QString());
    setEmail(QString());
    setAnonymous(true);
    setLoginButton(tr("Sign in"));
    signInErrors_.clear();
    abandonPendingStep(false);
}

void CloudService::logout()
{
    send(Verb::Delete, cloudSiteUrl(QStringLiteral("/api/sessions")), {}, &CloudService::logoutFinished);
}

void CloudService::logoutFinished()
{
    QNetworkReply* reply = finishedReply();
    if (!reply) return;
    // A refused sign-out changes nothing locally: the token and the account details stay as they
    // were.
    if (reply->error() != QNetworkReply::NoError) {
        replyError(reply);
        return;
    }
    setAuthToken(QString(), true);
    // With the token now empty, this sends no request and ends in setAnonymousState, which clears
    // the rest.
    retrieveToken();
}
