/*
 * Signs in to Google and then uploads the chosen file, turning the outcomes into status texts and
 * a finished signal. startUpload leads to link, and a successful sign-in starts the account lookup
 * and the upload side by side, both using the client's token. Each upload gets a new
 * GoogleDriveUploader, whose signals are passed on until releaseUploader lets it go. A token
 * refresh refused for lack of authentication drops the running upload and signs in again, which
 * starts the upload afresh.
 */
#include "cloud/network/google_drive.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QUrlQuery>

#include "cloud/network/cloud_error_texts.h"
#include "cloud/network/google_drive_uploader.h"
#include "cloud/network/o2_gdrive.h"
#include "cloud/network/verified_network_access.h"

namespace {

constexpr int kLookupRetries = 5;
// The wait grows by one step per failure: 500, 1000, 1500, 2000 and 2500 ms. The sixth failure is
// reported.
constexpr int kLookupStepMilliseconds = 500;

}  // namespace

// A null timer is replaced by the shared default, so timer_ can be used without a check.
GoogleDrive::GoogleDrive(const GoogleEndpoints& endpoints, std::shared_ptr<DelayTimer> timer)
    : endpoints_(endpoints),
      timer_(timer ? std::move(timer) : defaultDelayTimer()),
      client_(new O2Gdrive(endpoints, this)),
      network_(new VerifiedNetworkAccess(this))
{
    connect(client_, &O2Gdrive::linkingFailed, this, &GoogleDrive::onLinkingFailed);
    connect(client_, &O2Gdrive::linkingSucceeded, this, &GoogleDrive::onLinkingSucceeded);
    connect(client_, &O2Gdrive::openBrowser, this, &GoogleDrive::openBrowser);
    connect(client_, &O2Gdrive::closeBrowser, this, &GoogleDrive::closeBrowser);
    connect(client_, &O2Gdrive::refreshFinished, this, &GoogleDrive::refreshFinished);
}

GoogleDrive::~GoogleDrive() = default;

void GoogleDrive::startUpload()
{
    if (filePath_.isEmpty()) {
        emit message(QStringLiteral("A file was not set properly!"));
        emit finished(false);
        return;
    }
    emit message(QStringLiteral("Starting the upload process..."));
    authorize();
}

void GoogleDrive::authorize() { client_->link(); }

void GoogleDrive::deauthorize()
{
    client_->unlink();
    // An empty name tells listeners that nobody is signed in.
    emit loginChanged(QString());
}

// Expects a whole address and reads only its query, so text without a "?" gives an empty map. A
// repeated name keeps its last value.
void GoogleDrive::verificateParams(QString params)
{
    const QUrlQuery query{QUrl(params)};
    QMap<QString, QString> response;
    // Items are taken encoded and decoded once by hand: "code=a%2Fb" gives "a/b". Trimming comes
    // before decoding, so a space written as %20 survives.
    for (const auto& [name, value] : query.queryItems(QUrl::FullyEncoded)) {
        response.insert(QUrl::fromPercentEncoding(name.trimmed().toUtf8()),
                        QUrl::fromPercentEncoding(value.trimmed().toUtf8()));
    }
    client_->onVerificationReceived(response);
}

void GoogleDrive::onLinkingFailed()
{
    emit message(tr("There seems to be a problem with the authorization process. Please try again."));
    client_->unlink();
    emit finished(false);
}

void GoogleDrive::onLinkingSucceeded()
{
    // The signal alone is not enough: without a linked client there is no sign-in for the lookup
    // and the upload to use.
    if (!client_->linked()) return;
    emit message(tr("The authorization process was successful."));
    fetchAccountEmail();
    uploadFile();
}

void GoogleDrive::uploadFile()
{
    // Lets go of an uploader from an earlier sign-in, so that two never report to the same
    // listeners.
    releaseUploader();
    uploader_ = new GoogleDriveUploader(this);
    uploader_->setO2GdriveClient(client_);
    uploader_->setGoogleEndpoints(endpoints_);
    uploader_->setDelayTimer(timer_);
    emit message(QStringLiteral("Uploading the file ..."));
    emit uploadingFile();
    // Connected before upload is called, so that nothing the uploader reports from its start on is
    // missed.
    connect(uploader_, &GoogleDriveUploader::uploadProgressChanged, this, &GoogleDrive::progress);
    connect(uploader_, &GoogleDriveUploader::errorOccurred, this, &GoogleDrive::uploadFailed);
    connect(uploader_, &GoogleDriveUploader::uploadSuccessful, this, &GoogleDrive::uploadSuccess);
    connect(uploader_, &GoogleDriveUploader::message, this, &GoogleDrive::message);
    uploader_->upload(filePath_);
}

void GoogleDrive::uploadFailed()
{
    emit finished(false);
    releaseUploader();
}

void GoogleDrive::uploadSuccess()
{
    emit message(QStringLiteral("The upload process finished successfuly."));
    emit finished(true);
    releaseUploader();
}

void GoogleDrive::releaseUploader()
{
    if (!uploader_) return;
    // Disconnected first, so nothing the old uploader still emits is taken for the new one's.
    // Deletion is deferred because this can run inside a signal of that uploader, which must be
    // able to return into it.
    uploader_->disconnect(this);
    uploader_->deleteLater();
    uploader_ = nullptr;
}

// Other results, success included, are left alone; only a refused authentication needs the user to
// sign in again.
void GoogleDrive::refreshFinished(QNetworkReply::NetworkError error)
{
    if (error != QNetworkReply::AuthenticationRequiredError) return;
    // The upload of the refused sign-in ends here: its next request would go
    // without a token. The new sign-in starts the upload afresh.
    if (uploader_) uploader_->cancelUpload();
    releaseUploader();
    client_->unlink();
    client_->link();
}

void GoogleDrive::fetchAccountEmail()
{
    if (!client_->linked()) return;
    QUrl url = endpoints_.driveAboutUrl();
    url.setQuery(QStringLiteral("fields=user(displayName,emailAddress)"));
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + client_->token().toUtf8());
    QNetworkReply* reply = network_->get(request);
    connect(reply, &QNetworkReply::finished, this, &GoogleDrive::fetchedAccountEmail);
}

void GoogleDrive::fetchedAccountEmail()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) return;
    // Deletion waits for the event loop, so the reply can still be read below.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        // A 401 means the token was refused. Repeating the lookup with it would fail again, so a
        // refresh is asked for and no retry is used up.
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 401) {
            client_->refresh();
        } else if (failedLookups_ < kLookupRetries) {
            ++failedLookups_;
            timer_->start(this, failedLookups_ * kLookupStepMilliseconds, [this] { fetchAccountEmail(); });
        } else {
            const QString failure = failedRequestText(reply);
            // failedRequestText is empty for ordinary HTTP errors, and the reply's own error text
            // stands in.
            emit message(failure.isEmpty() ? shownErrorString(reply) : failure);
            // A lookup that has used up its retries ends the upload too, although the two run
            // independently until then.
            emit finished(false);
            releaseUploader();
        }
        return;
    }
    // An answer that is not JSON or has no "user" still gets here and reports an empty name.
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    QString name;
    if (answer.contains(QStringLiteral("user"))) {
        const QJsonObject user = answer.value(QStringLiteral("user")).toObject();
        name = QStringLiteral("%1, %2").arg(user.value(QStringLiteral("displayName")).toString(),
                                            user.value(QStringLiteral("emailAddress")).toString());
    }
    emit loginChanged(name);
}
