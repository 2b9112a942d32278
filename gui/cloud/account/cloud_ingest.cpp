// CloudService, the upload side: limits, announcement, byte transfer,
// processing polls, details and metadata, cancellation, and the repeat of a
// step after a new sign-in.
#include "cloud/cloud_service.h"

#include <QFileInfo>
#include <QNetworkReply>

#include "app/settings/settings_service.h"
#include "cloud/account/cloud_addresses.h"
#include "cloud/account/cloud_json.h"
#include "cloud/network/account_limits.h"
#include "cloud/network/cloud_error_texts.h"
#include "cloud/network/delay_timer.h"
#include "cloud/network/google_drive_uploader.h"
#include "cloud/network/upload_file.h"

namespace {

// A missing member reads as an empty string, which is how a reply without "upload_url" is noticed.
QString text(const QVariantMap& answer, const char* key) { return answer.value(QLatin1String(key)).toString(); }

bool hostUnreachable(QNetworkReply::NetworkError error)
{
    return error == QNetworkReply::HostNotFoundError || error == QNetworkReply::UnknownNetworkError;
}

}  // namespace

// Starts the chain of steps: limits, announcement, transfer, processing, details, metadata. Each
// step sends one request and names the method that handles its reply, and that method starts the
// next step. The path and title are stored even when the request lock then refuses the upload.
void CloudService::uploadTileset(const QString& title, const QString& filePath)
{
    filePath_ = filePath;
    setDatasetTitle(title);
    if (requestLocked_) {
        emit uploadLocked();
        return;
    }
    // The new run number makes finishedUploadReply drop replies that still arrive for an earlier
    // upload.
    ++run_;
    pendingStep_ = nullptr;
    retrying_ = false;
    // A cancellation before the announcement must not reach the last upload's ingest.
    ingestId_.clear();
    // A FIFO or a device (one moved over the tile set, say) holds no file to
    // announce and send, and a tile set whose "-wal" still holds changes is
    // not whole without it: refused before any request, looked at without
    // opening either. The uploader's open refuses them too.
    const QString refusal = UploadFile::refusal(filePath);
    if (!refusal.isEmpty()) {
        emit cloudError({transferFailedText(refusal)});
        return;
    }
    retrieveLimits();
}

CloudTilesetInfo CloudService::uploadedTileset() const { return tileset_; }

void CloudService::retrieveLimits()
{
    sendForUpload(Verb::Get, cloudSiteUrl(QStringLiteral("/api/account")), {}, &CloudService::retrieveLimitsFinished);
}

void CloudService::retrieveLimitsFinished()
{
    QNetworkReply* reply = finishedUploadReply();
    // Null here means the reply belongs to a run that was cancelled or replaced, so the step ends
    // silently; the other reply handlers do the same.
    if (!reply) return;
    // This has to precede stepFailed, because the error texts built there take noInternet_ into
    // account.
    if (hostUnreachable(reply->error())) {
        setNoInternet(true);
        setRequestLocked(false);
    }
    if (reply->error() != QNetworkReply::NoError) {
        stepFailed(reply, &CloudService::retrieveLimits);
        return;
    }
    // Clearing the flag after a success gives the next step its own single repeat.
    retrying_ = false;
    // An answer without the four numbers (an HTML page, say) is a failed request.
    const QByteArray body = reply->readAll();
    const std::optional<AccountLimits> limits = AccountLimits::read(body);
    if (!limits) {
        emit cloudError(loggedErrorTexts(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), body));
        return;
    }
    // limitTest compares these members, so all four are stored before it runs.
    setTilesCount(int(limits->tilesCount));
    setTilesCountLimit(int(limits->tilesCountLimit));
    setStorageUsed(limits->storageUsed);
    setStorageLimit(limits->storageLimit);
    limitTest();
}

// Enters the chain at the limit test with the counts already stored, without asking for the
// account again.
void CloudService::startUpload() { limitTest(); }

void CloudService::limitTest()
{
    // The new tile set needs a free place, so 5 of 5 is refused while 4 of 5 passes.
    if (tilesCount_ >= tilesCountLimit_) {
        emit tilesLimitExceeded();
        return;
    }
    // A file that fills the storage exactly still passes: with a limit of 100 and 60 used, size 40
    // goes through and 41 does not.
    if (storageLimit_ - storageUsed_ < QFileInfo(filePath_).size()) {
        emit storageLimitExceeded();
        return;
    }
    startIngestNew();
}

void CloudService::startIngestNew()
{
    const QFileInfo file(filePath_);
    const QVariantMap body{{QStringLiteral("filename"), file.fileName()}, {QStringLiteral("size"), file.size()}};
    sendForUpload(Verb::Post, ingestUrl(QStringLiteral("/datasets/ingest")), cloudjson::body(body),
                  &CloudService::startIngestNewFinished);
}

void CloudService::startIngestNewFinished()
{
    QNetworkReply* reply = finishedUploadReply();
    if (!reply) return;
    if (reply->error() != QNetworkReply::NoError) {
        stepFailed(reply, &CloudService::startIngestNew);
        return;
    }
    retrying_ = false;
    const QVariantMap answer = cloudjson::object(reply->readAll());
    ingestId_ = text(answer, "id");
    documentId_ = text(answer, "document_id");
    uploadUrl_ = text(answer, "upload_url");
    if (uploadUrl_.isEmpty()) {
        emit cloudError({noUploadAddressText(reply->url())});
        return;
    }
    // The later steps build their addresses from these two members, so both must be set before
    // processing or details are requested.
    statusUrl_ = QStringLiteral("%1/%2").arg(ingestUrl(QStringLiteral("/datasets/ingest")).toString(), ingestId_);
    tilesetUrl_ = QStringLiteral("%1/tiles/%2").arg(ingestUrl(QString()).toString(), documentId_);
    // Ties the byte transfer to this run, since the uploader's signals carry no reply to read a
    // run number from. It is set before the transfer starts, so that transferFailed can compare
    // it.
    transferRun_ = run_;
    uploader_->fastUpload(filePath_, uploadUrl_);
}

void CloudService::transferFailed()
{
    // A failure of a transfer whose run has been cancelled or replaced is not reported.
    if (!isCurrentRun(transferRun_)) return;
    transferRun_ = 0;
    emit cloudError({transferFailedText(lastUploaderMessage_)});
}

// Needs the statusUrl_ made from the announcement's answer; the request itself has no body.
void CloudService::ingestProcess()
{
    sendForUpload(Verb::Post, QUrl(statusUrl_ + QStringLiteral("/process")), {}, &CloudService::ingestProcessFinished);
}

void CloudService::ingestProcessFinished()
{
    QNetworkReply* reply = finishedUploadReply();
    if (!reply) return;
    if (reply->error() != QNetworkReply::NoError) {
        stepFailed(reply, &CloudService::ingestProcess);
        return;
    }
    retrying_ = false;
    reply->readAll();
    emit stateProcessing(0);
    // The first check follows at once. Each later wait doubles the interval beforehand, so the
    // waits are 2000, 4000 and then 4000 ms again.
    pollInterval_ = 1000;
    checkProcessing();
}

void CloudService::checkProcessing()
{
    sendForUpload(Verb::Get, QUrl(statusUrl_), {}, &CloudService::checkProcessingFinished);
}

void CloudService::checkProcessingFinished()
{
    QNetworkReply* reply = finishedUploadReply();
    if (!reply) return;
    if (reply->error() != QNetworkReply::NoError) {
        stepFailed(reply, &CloudService::checkProcessing);
        return;
    }
    retrying_ = false;
    readProcessingState(reply);
}

// Works in two passes over the state: the first tells the interface, the second decides what
// happens next. Listeners therefore see 100 percent before the requests for details begin.
void CloudService::readProcessingState(QNetworkReply* reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    const QVariantMap answer = cloudjson::object(body);
    const QString state = text(answer, "state");
    if (state == QLatin1String("processing")) {
        emit uploadStatusChanged(tr("Processing in Velmora Cloud") + QStringLiteral(" %1%").arg(text(answer, "progress")));
        emit stateProcessing(answer.value(QStringLiteral("progress")).toInt());
    } else if (state == QLatin1String("completed")) {
        emit stateProcessing(100);
        emit uploadStatusChanged(tr("Processing in Velmora Cloud successful"));
    } else if (state == QLatin1String("canceled")) {
        emit uploadStatusChanged(tr("Processing in Velmora Cloud canceled"));
    } else {
        emit uploadStatusChanged(tr("Status - ") + state);
    }
    // Completed moves on, failed reports the service's errors and canceled ends quietly. Any other
    // state, including the empty one from an answer that is no JSON object, leads to another poll.
    if (state == QLatin1String("completed")) {
        completed(answer);
    } else if (state == QLatin1String("failed")) {
        qWarning("checkProcessingFinished: transaction failed");
        qWarning().noquote() << cloudConnectFailedText();
        qWarning().noquote() << QStringLiteral("Status code: %1").arg(status);
        qWarning().noquote() << QStringLiteral("Reply content: ") + QString::fromUtf8(body);
        emit cloudError(errorTexts(status, answer.value(QStringLiteral("errors")).toList()));
    } else if (state != QLatin1String("canceled")) {
        schedulePoll();
    }
}

void CloudService::schedulePoll()
{
    if (pollInterval_ < 4000) pollInterval_ *= 2;
    // The timer may fire after a cancellation or a new upload; the captured number then no longer
    // matches and polling stops.
    const quint64 run = run_;
    timer_->start(this, pollInterval_, [this, run] {
        if (isCurrentRun(run)) checkProcessing();
    });
}

void CloudService::completed(const QVariantMap& answer)
{
    // The document identifier is taken again from the final answer, so the tile set address must
    // be rebuilt before tilesetDetails uses it.
    documentId_ = text(answer, "document_id");
    tilesetUrl_ = QStringLiteral("%1/tiles/%2").arg(ingestUrl(QString()).toString(), documentId_);
    const QString tiles = QStringLiteral("/tiles/") + documentId_;
    // Without settings the base is empty, and keyedLink then gives an empty link rather than a
    // broken one.
    tileset_.tileJsonLink = cloudaddress::keyedLink(settings_ ? settings_->mapApiService() : QUrl(),
                                                    tiles + QStringLiteral("/tiles.json"), hostingKey_);
    tileset_.viewerLink = cloudaddress::keyedLink(settings_ ? settings_->cloudSite() : QUrl(), tiles, hostingKey_);
    tilesetDetails();
}

void CloudService::tilesetDetails()
{
    sendForUpload(Verb::Get, QUrl(tilesetUrl_), {}, &CloudService::tilesetDetailsFinished);
}

void CloudService::tilesetDetailsFinished()
{
    QNetworkReply* reply = finishedUploadReply();
    if (!reply) return;
    if (reply->error() != QNetworkReply::NoError) {
        stepFailed(reply, &CloudService::tilesetDetails);
        return;
    }
    retrying_ = false;
    // Description and attribution must be read before changeMetadata, which sends them back along
    // with the new title.
    readTilesetText(cloudjson::object(reply->readAll()));
    changeMetadata();
}

void CloudService::changeMetadata()
{
    // Only the title comes from the user's input; the other two repeat what the service has just
    // answered.
    const QVariantMap body{{QStringLiteral("title"), datasetTitle_},
                           {QStringLiteral("description"), tileset_.description},
                           {QStringLiteral("attribution"), tileset_.attribution}};
    sendForUpload(Verb::Post, QUrl(tilesetUrl_ + QStringLiteral("/change_metadata")), cloudjson::body(body),
                  &CloudService::changeMetadataFinished);
}

void CloudService::changeMetadataFinished()
{
    QNetworkReply* reply = finishedUploadReply();
    if (!reply) return;
    if (reply->error() != QNetworkReply::NoError) {
        stepFailed(reply, &CloudService::changeMetadata);
        return;
    }
    retrying_ = false;
    // Stored before the signal, so a listener that calls uploadedTileset gets the texts as they
    // stand after the change.
    readTilesetText(cloudjson::object(reply->readAll()));
    emit uploadFinished();
}

void CloudService::readTilesetText(const QVariantMap& answer)
{
    tileset_.title = text(answer, "title");
    tileset_.description = text(answer, "description");
    tileset_.attribution = text(answer, "attribution");
}

// Gives a step one repeat after an HTTP 500: the step is kept in pendingStep_ while a new token is
// fetched. If the repeat fails too, or the error is another one, the failure is reported and the
// chain ends.
void CloudService::stepFailed(QNetworkReply* reply, Step step)
{
    if (!retrying_ && reply->error() == QNetworkReply::InternalServerError) {
        retrying_ = true;
        pendingStep_ = step;
        // Kept because the reply is gone by the time abandonPendingStep may need its status for
        // the error text.
        pendingStatus_ = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        retrieveToken();
        return;
    }
    retrying_ = false;
    replyError(reply);
}

// Drops the step that waits for a new token. Pass true when the user has already been told of the
// failure, otherwise the status of the original reply is reported. With no step waiting it does
// nothing.
void CloudService::abandonPendingStep(bool reported)
{
    if (!pendingStep_) return;
    pendingStep_ = nullptr;
    retrying_ = false;
    if (!reported) emit cloudError(errorTexts(pendingStatus_, {}));
}

void CloudService::cancelIngest()
{
    if (uploader_->isUploading()) uploader_->cancelUpload();
    // Makes outstanding replies and the scheduled poll stale. The cancel request below is sent
    // under the new number, so its own reply is still accepted.
    ++run_;
    pendingStep_ = nullptr;
    retrying_ = false;
    // Without an identifier there is no ingest address to cancel, so the cancellation is reported
    // at once.
    if (ingestId_.isEmpty()) {
        emit uploadCancelled();
        return;
    }
    sendForUpload(Verb::Post, ingestUrl(QStringLiteral("/datasets/ingest/%1/cancel").arg(ingestId_)), {},
                  &CloudService::cancelIngestFinished);
}

void CloudService::cancelIngestFinished()
{
    QNetworkReply* reply = finishedUploadReply();
    if (!reply) return;
    if (reply->error() != QNetworkReply::NoError) {
        // Reported directly rather than through stepFailed, so a failed cancellation is not
        // repeated after a new sign-in.
        replyError(reply);
        return;
    }
    emit uploadCancelled();
}
