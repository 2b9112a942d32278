/*
 * Takes one file through the cloud's ingest as a chain of requests, each started by the answer to
 * the one before. upload() asks for the account's limits, startUpload() checks them, startIngest()
 * announces the file, the drive uploader transfers it, ingestProcess() starts the processing and
 * checkProgress() polls until it ends. The outcome is reported by uploadCompleted or uploadFailed.
 * File path, status address and limits are members shared by the steps, so one object carries one
 * upload at a time, and configure() and setAuthToken() belong before upload().
 */
#include "upload/package_uploader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "cloud/network/account_limits.h"
#include "cloud/network/google_drive_uploader.h"
#include "cloud/network/verified_network_access.h"
#include "upload/upload_configuration.h"

namespace {

constexpr int kPollMilliseconds = 500;

// The paths appended to the result begin with a slash; a site written with one at its end would
// otherwise give two.
QString withoutTrailingSlash(const QUrl& url)
{
    QString text = url.toString();
    while (text.endsWith(QLatin1Char('/'))) text.chop(1);
    return text;
}

// Gives 0 when the reply carries no HTTP status, as after a failed connection.
int httpStatus(const QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Anything but a JSON object gives an empty object, so the callers see missing fields as empty
// strings. The body is consumed: a second call on the same reply finds nothing.
QJsonObject answerObject(QNetworkReply* reply)
{
    return QJsonDocument::fromJson(reply->readAll()).object();
}

}  // namespace

PackageUploader::PackageUploader(QObject* parent)
    : QObject(parent),
      uploader_(new GoogleDriveUploader(this)),
      network_(new VerifiedNetworkAccess(this)),
      timer_(defaultDelayTimer())
{
    // errorOccurred is handled without a text of its own, so the last message is kept for it.
    connect(uploader_, &GoogleDriveUploader::message, this,
            [this](const QString& text) { lastUploaderMessage_ = text; });
    connect(uploader_, &GoogleDriveUploader::errorOccurred, this,
            [this] { emit uploadFailed(transferFailedText(lastUploaderMessage_)); });
    connect(uploader_, &GoogleDriveUploader::uploadSuccessful, this, &PackageUploader::ingestProcess);
    // Transfer progress goes out through the same signal that checkProgressFinished() uses for
    // processing.
    connect(uploader_, &GoogleDriveUploader::uploadProgressChanged, this, &PackageUploader::statusProgressChanged);
    userAgent_ = QStringLiteral("%1/%2").arg(QCoreApplication::applicationName(),
                                             QCoreApplication::applicationVersion());
}

void PackageUploader::configure(const UploadConfiguration& configuration)
{
    cloudSite_ = configuration.cloudSite;
    ingestService_ = configuration.ingestService;
    errorTexts_ = CloudErrorTexts::console(configuration.supportSite);
    processingTimeoutSeconds_ = configuration.processingTimeoutSeconds;
    network_->setStallTime(configuration.transferTimeoutMilliseconds);
    uploader_->setTransferTimeout(configuration.transferTimeoutMilliseconds);
}

void PackageUploader::setDelayTimer(std::shared_ptr<DelayTimer> timer)
{
    // Copied before the move below, which leaves the parameter empty.
    timer_ = timer ? timer : defaultDelayTimer();
    uploader_->setDelayTimer(std::move(timer));
}

void PackageUploader::upload(QString filename)
{
    filePath_ = filename;
    retrieveLimits();
}

void PackageUploader::setAuthToken(QString authToken)
{
    // An empty token leaves the header value as it was.
    if (!authToken.isEmpty()) authorization_ = QStringLiteral("Token %1").arg(authToken);
}

void PackageUploader::prepareRequest(QNetworkRequest* request, QString url)
{
    request->setUrl(QUrl(url));
    request->setRawHeader("Authorization", authorization_.toUtf8());
    request->setRawHeader("User-Agent", userAgent_.toUtf8());
}

// The slot comes as the text SLOT() makes, so a misspelt name is found only when connect() runs,
// not by the compiler. The slot gets its reply through finishedReply().
QNetworkReply* PackageUploader::get(const QString& url, const char* finishedSlot)
{
    QNetworkRequest request;
    prepareRequest(&request, url);
    QNetworkReply* reply = network_->get(request);
    connect(reply, SIGNAL(finished()), this, finishedSlot);
    return reply;
}

QNetworkReply* PackageUploader::post(const QString& url, const QByteArray& body, const char* finishedSlot,
                                     bool json)
{
    QNetworkRequest request;
    prepareRequest(&request, url);
    if (json) request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply* reply = network_->post(request, body);
    connect(reply, SIGNAL(finished()), this, finishedSlot);
    return reply;
}

QNetworkReply* PackageUploader::finishedReply()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    // Deletion waits for the event loop, so the calling slot can still read the reply; nothing may
    // keep it beyond that.
    if (reply) reply->deleteLater();
    return reply;
}

QString PackageUploader::ingestCollectionUrl() const
{
    return withoutTrailingSlash(ingestService_) + QStringLiteral("/tiles/ingest");
}

void PackageUploader::failWith(const QString& text)
{
    emit uploadFailed(consoleErrorMessage({text}));
}

void PackageUploader::retrieveLimits()
{
    get(withoutTrailingSlash(cloudSite_) + QStringLiteral("/api/account"), SLOT(retrieveLimitsFinished()));
}

void PackageUploader::retrieveLimitsFinished()
{
    QNetworkReply* reply = finishedReply();
    if (!reply) return;
    if (reply->error() != QNetworkReply::NoError) return handleReplyError(reply);
    // An answer without the four numbers (an HTML page, say) is a failed request.
    const std::optional<AccountLimits> account = AccountLimits::read(reply->readAll());
    if (!account) return processErrorList(httpStatus(reply), {});
    setTilesCount(int(account->tilesCount));
    setTilesCountLimit(int(account->tilesCountLimit));
    setStorageUsed(account->storageUsed);
    setStorageLimit(account->storageLimit);
    startUpload();
}

void PackageUploader::startUpload()
{
    // A full account is refused before the file is announced: 10 tiles of 10 fail, 9 of 10 pass.
    if (tilesCount_ >= tilesCountLimit_) {
        emit uploadFailed(QStringLiteral(
            "Tileset upload failed. The tiles limit for your Velmora Cloud account has been exceeded."));
        return;
    }
    // The file may fill the rest exactly: with a limit of 1000 and 900 used, 100 bytes pass and
    // 101 do not.
    if (storageLimit_ - storageUsed_ < QFileInfo(filePath_).size()) {
        emit uploadFailed(QStringLiteral(
            "Tileset upload failed. The storage limit for your Velmora Cloud account has been exceeded."));
        return;
    }
    emit uploadStatusChanged(QStringLiteral("Uploading"));
    startIngest();
}

void PackageUploader::startIngest()
{
    const QFileInfo file(filePath_);
    const QJsonObject announce{{QStringLiteral("filename"), file.fileName()},
                               {QStringLiteral("size"), file.size()}};
    post(ingestCollectionUrl(), QJsonDocument(announce).toJson(QJsonDocument::Indented),
         SLOT(startIngestFinished()), true);
}

void PackageUploader::startIngestFinished()
{
    QNetworkReply* reply = finishedReply();
    if (!reply) return;
    if (reply->error() != QNetworkReply::NoError) return handleReplyError(reply);
    const QJsonObject answer = answerObject(reply);
    ingestId_ = answer.value(QStringLiteral("id")).toString();
    uploadUrl_ = answer.value(QStringLiteral("upload_url")).toString();
    if (uploadUrl_.isEmpty()) return failWith(noUploadAddressText(reply->url()));
    // Set before the transfer, because ingestProcess() uses it as soon as that succeeds.
    statusUrl_ = QStringLiteral("%1/%2").arg(ingestCollectionUrl(), ingestId_);
    uploader_->fastUpload(filePath_, uploadUrl_);
}

void PackageUploader::ingestProcess()
{
    emit uploadStatusChanged(QStringLiteral("Processing"));
    // The time limit counts from here, so a slow transfer takes nothing from it.
    processing_.start();
    post(statusUrl_ + QStringLiteral("/process"), {}, SLOT(ingestProcessFinished()));
}

void PackageUploader::ingestProcessFinished()
{
    QNetworkReply* reply = finishedReply();
    if (!reply) return;
    if (reply->error() != QNetworkReply::NoError) return handleReplyError(reply);
    reply->readAll();
    checkProgress();
}

void PackageUploader::checkProgress()
{
    get(statusUrl_, SLOT(checkProgressFinished()));
}

void PackageUploader::checkProgressFinished()
{
    QNetworkReply* reply = finishedReply();
    if (!reply) return;
    const int status = httpStatus(reply);
    if (reply->error() != QNetworkReply::NoError) return handleReplyError(reply);
    const QJsonObject answer = answerObject(reply);
    // A missing or unknown state falls through to the polling below, like "processing" but without
    // a progress report, until the time limit ends it.
    const QString state = answer.value(QStringLiteral("state")).toString();
    if (state == QLatin1String("processing"))
        emit statusProgressChanged(answer.value(QStringLiteral("progress")).toInt());
    if (state == QLatin1String("completed")) return emit uploadCompleted();
    if (state == QLatin1String("failed"))
        return processErrorList(status, answer.value(QStringLiteral("errors")).toArray().toVariantList());
    // Processing always ends: a cancelled ingest fails, and so does one that
    // is still not finished when the limit has passed.
    if (state == QLatin1String("canceled")) return failWith(QStringLiteral("Processing in Velmora Cloud canceled"));
    // Widened before multiplying: an int product would overflow above 2147483 seconds. A limit of
    // 600 seconds gives 600000 ms.
    if (processing_.elapsed() >= qint64(processingTimeoutSeconds_) * 1000)
        return failWith(QStringLiteral("Processing in Velmora Cloud did not finish in time."));
    // Started only after an answer, so polls do not overlap and the real interval is the delay
    // plus the request's duration.
    timer_->start(this, kPollMilliseconds, [this] { checkProgress(); });
}

void PackageUploader::handleReplyError(QNetworkReply* reply)
{
    // A text from failedRequestText() takes precedence; only without one are status and body
    // turned into messages.
    const QString failure = failedRequestText(reply);
    if (!failure.isEmpty()) return failWith(failure);
    const int status = httpStatus(reply);
    // An aborted reply has no body to read.
    processErrorList(status, errorTexts_.errorList(status, reply->isOpen() ? reply->readAll() : QByteArray()));
}

void PackageUploader::processErrorList(int statusCode, QVariantList errorList)
{
    emit uploadFailed(consoleErrorMessage(errorTexts_.texts(statusCode, errorList)));
}

void PackageUploader::setTilesCount(int tilesCount)
{
    // The account's four numbers are only stored, without a signal; startUpload() reads them once
    // all are set.
    if (tilesCount_ != tilesCount) tilesCount_ = tilesCount;
}

void PackageUploader::setTilesCountLimit(int tilesCountLimit)
{
    if (tilesCountLimit_ != tilesCountLimit) tilesCountLimit_ = tilesCountLimit;
}

void PackageUploader::setStorageLimit(qlonglong storageLimit)
{
    // Compared with QFileInfo::size(), so in bytes and 64 bits wide: a 32-bit int would end just
    // below 2 GiB.
    if (storageLimit_ != storageLimit) storageLimit_ = storageLimit;
}

void PackageUploader::setStorageUsed(qlonglong storageUsed)
{
    if (storageUsed_ != storageUsed) storageUsed_ = storageUsed;
}
