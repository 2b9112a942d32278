/*
 * Sends one file in chunks by a resumable upload, either to an address handed in (fastUpload) or
 * to Drive after a search by name and an opening request (upload). begin resets the state and
 * opens the file on a worker. Then uploadChunks, sendChunk, chunkUploaded and resumeAt form a
 * loop, which heldAfter ends once a success covers the whole file. Failed steps go through retry,
 * which calls a step again by name after a wait, until fail reports the error. Worker results,
 * replies and retries carry the run number, so leftovers of an earlier start are dropped.
 */
#include "cloud/network/google_drive_uploader.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include "app/framework/detached_work.h"
#include "app/settings/service_address.h"
#include "cloud/network/cloud_error_texts.h"
#include "cloud/network/o2_gdrive.h"
#include "cloud/network/resumable_ranges.h"
#include "cloud/network/upload_file.h"
#include "cloud/network/verified_network_access.h"

namespace {

// Counted over the whole run and all its steps together, not per chunk.
constexpr int kMaxRetries = 5;
constexpr const char* kRunProperty = "uploadRun";
const QByteArray kMbtilesType = "application/x-mbtiles";

int httpStatus(const QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

bool isSuccess(int status) { return status >= 200 && status < 300; }

QString refusedAddressText(const QUrl& address, const QString& rule)
{
    return QStringLiteral("The upload address %1 was refused: %2.").arg(ServiceAddress::shown(address), rule);
}

// Drive's answer to the opening request names where the bytes go: only
// https (or the loopback stand-in's scheme) on the host the request went to.
bool isDriveLocationAllowed(const QUrl& location, const QUrl& opening)
{
    // Matching the scheme as well matters on a loopback host, where isAllowed would also accept a
    // step down from https to http.
    return ServiceAddress::isAllowed(location) && location.scheme().compare(opening.scheme(), Qt::CaseInsensitive) == 0
           && location.host().compare(opening.host(), Qt::CaseInsensitive) == 0;
}

}  // namespace

GoogleDriveUploader::GoogleDriveUploader(QObject* parent)
    : QObject(parent), network_(new VerifiedNetworkAccess(this)), timer_(defaultDelayTimer())
{
}

void GoogleDriveUploader::setDelayTimer(std::shared_ptr<DelayTimer> timer)
{
    // With the default for null here and in the constructor, timer_ is never null.
    timer_ = timer ? std::move(timer) : defaultDelayTimer();
}

void GoogleDriveUploader::setTransferTimeout(int milliseconds) { network_->setStallTime(milliseconds); }

void GoogleDriveUploader::setO2GdriveClient(O2Gdrive* gdriveClient) { client_ = gdriveClient; }

// Opens the file on a worker; `opened` continues the start once it is open.
void GoogleDriveUploader::begin(const QString& file, bool authenticated, std::function<void()> opened)
{
    // Raising the number makes each reply, read and waiting retry of the previous run stale. It
    // has to change before new work starts.
    ++run_;
    authenticated_ = authenticated;
    retryCount_ = 0;
    retryDelay_ = 250;
    chunk_.clear();
    totalSize_ = uploaded_ = chunkStart_ = sentEnd_ = 0;
    existingFileId_.clear();
    cancelled_ = false;
    reading_ = false;
    file_.reset();
    opening_ = true;
    // The callbacks compare this copy with the member, which a later start will have raised.
    const quint64 run = run_;
    struct Opened {
        std::shared_ptr<const UploadFile> handle;
        QString failure;
    };
    runDetached(
        this,
        [file] {
            Opened result;
            result.handle = UploadFile::open(file, &result.failure);
            return result;
        },
        [this, run, file, opened = std::move(opened)](Opened result) {
            if (run != run_ || !opening_) return;  // a newer start or a cancellation came first
            opening_ = false;
            if (!result.handle) {
                fail(result.failure);
                return;
            }
            file_ = std::move(result.handle);
            fileName_ = QFileInfo(file).fileName();
            // The size is known only once the file is open, and the chunk size depends on it, so
            // both are set before `opened` continues.
            totalSize_ = file_->size();
            chunkSize_ = ResumableRanges::chunkSize(totalSize_);
            opened();
        });
}

// The address is checked only after the file has opened, so a file that cannot be opened is
// reported first.
void GoogleDriveUploader::fastUpload(QString file, QString uploadUrl)
{
    uploadUrl_ = uploadUrl;
    // `false` keeps the Authorization header out of these requests: the Google token is not sent
    // to an address handed in from outside.
    begin(file, false, [this] {
        const QUrl address(uploadUrl_);
        if (!ServiceAddress::isAllowed(address)) {
            fail(refusedAddressText(address, QStringLiteral("only https is allowed (plain http only to a loopback host)")));
            return;
        }
        uploading_ = true;
        uploadChunks();
    });
}

void GoogleDriveUploader::upload(QString file)
{
    // In Drive mode the address comes later, from the answer to the opening request.
    uploadUrl_.clear();
    begin(file, true, [this] { checkForDuplicates(); });
}

// An open or a chunk read still waiting on a worker is given up at once:
// its late result is dropped.
void GoogleDriveUploader::cancelUpload()
{
    // Set before the signal below, because aborting a reply can call its finished slot at once,
    // and heldAfter must already see the cancellation to stop without a retry. A search or opening
    // request under way is not aborted; the step after it, or its retry, sees the flag and stops.
    cancelled_ = true;
    opening_ = false;
    if (reading_) {
        reading_ = false;
        stopQuietly();
    }
    emit cancelRequested();
}

QNetworkRequest GoogleDriveUploader::authorizedRequest(const QUrl& url) const
{
    QNetworkRequest request(url);
    if (authenticated_) {
        // The token is read anew for each request, so one refreshed in the meantime is used from
        // the next request on.
        const QString token = client_ ? client_->token() : QString();
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    }
    return request;
}

// A PUT to the upload address: its 308 answers must come back, not be followed.
QNetworkRequest GoogleDriveUploader::uploadRequest() const
{
    QNetworkRequest request = authorizedRequest(QUrl(uploadUrl_));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentTypeHeader, kMbtilesType);
    return request;
}

void GoogleDriveUploader::watch(QNetworkReply* reply, void (GoogleDriveUploader::*finished)())
{
    // The stamp lets currentReply tell whose answer this is. Each request of this class has to
    // pass through here, since a reply without the stamp would count as stale.
    reply->setProperty(kRunProperty, run_);
    connect(reply, &QNetworkReply::finished, this, finished);
}

// The reply that called the slot, or null (and released) when it belongs to an earlier run.
QNetworkReply* GoogleDriveUploader::currentReply()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) return nullptr;
    // A finished reply lives on until the event loop deletes it; a cancellation in that time must
    // not abort it.
    disconnect(this, &GoogleDriveUploader::cancelRequested, reply, nullptr);
    if (reply->property(kRunProperty).toULongLong() == run_) return reply;
    // A stale reply is released here, while a current one is left for the calling slot to release.
    reply->deleteLater();
    return nullptr;
}

void GoogleDriveUploader::checkForDuplicates()
{
    if (cancelled_) {
        stopQuietly();
        return;
    }
    // The step can run again as a retry, so a match from an earlier attempt must not linger.
    existingFileId_.clear();
    QUrl url = endpoints_.driveFilesUrl();
    QUrlQuery query;
    // Encoded beforehand because QUrlQuery leaves "+" as it is, and a server may read that as a
    // space: the name "a+b" has to travel as "a%2Bb".
    query.addQueryItem(QStringLiteral("q"), QString::fromLatin1(QUrl::toPercentEncoding(driveNameQuery(fileName_))));
    query.addQueryItem(QStringLiteral("fields"), QStringLiteral("nextPageToken, files(id,name,parents,trashed)"));
    url.setQuery(query);
    watch(network_->get(authorizedRequest(url)), &GoogleDriveUploader::checkedForDuplicates);
}

void GoogleDriveUploader::checkedForDuplicates()
{
    QNetworkReply* reply = currentReply();
    if (!reply) return;
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        if (httpStatus(reply) == 401) {
            if (client_) client_->refresh();
            return;
        }
        retry("checkForDuplicates", failureText(reply));
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &parseError);
    // An unreadable answer ends the upload at once, without retries.
    if (parseError.error != QJsonParseError::NoError) {
        fail(QStringLiteral("An error occurred during parsing the JSON ouput"));
        return;
    }
    const QJsonArray files = document.object().value(QStringLiteral("files")).toArray();
    // Only the first match counts. Its id makes initUpload update that file instead of creating a
    // second one of the same name; with no match the id stays empty.
    if (!files.isEmpty()) existingFileId_ = files.first().toObject().value(QStringLiteral("id")).toString();
    initUpload();
}

void GoogleDriveUploader::initUpload()
{
    if (cancelled_) {
        stopQuietly();
        return;
    }
    QUrl url = endpoints_.driveUploadUrl(existingFileId_);
    url.setQuery(QStringLiteral("uploadType=resumable"));
    QNetworkRequest request = authorizedRequest(url);
    request.setRawHeader("X-Upload-Content-Type", kMbtilesType);
    request.setRawHeader("X-Upload-Content-Length", QByteArray::number(totalSize_));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; charset=UTF-8"));
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("name"), fileName_}}).toJson();
    // POST creates a new file, PATCH replaces the content of the one found.
    QNetworkReply* reply = existingFileId_.isEmpty() ? network_->post(request, body)
                                                     : network_->sendCustomRequest(request, "PATCH", body);
    watch(reply, &GoogleDriveUploader::uploadInited);
}

void GoogleDriveUploader::uploadInited()
{
    QNetworkReply* reply = currentReply();
    if (!reply) return;
    reply->deleteLater();
    const QString location = QString::fromUtf8(reply->rawHeader("Location"));
    // A success without Location is treated as a failed attempt, because there would be nowhere to
    // send the bytes.
    if (reply->error() != QNetworkReply::NoError || location.isEmpty()) {
        retry("initUpload", reply->error() != QNetworkReply::NoError
                                ? failureText(reply)
                                : QStringLiteral("The upload address was not received"));
        return;
    }
    const QUrl opening = reply->request().url();
    // A relative Location is completed from the address of the opening request, so the check below
    // sees a full address.
    const QUrl address = opening.resolved(QUrl(location));
    if (!isDriveLocationAllowed(address, opening)) {
        fail(refusedAddressText(address, QStringLiteral("only https on the host of the opening request is allowed")));
        return;
    }
    // Stored fully encoded, so that building a QUrl from the string again gives the same address.
    uploadUrl_ = address.toString(QUrl::FullyEncoded);
    // A new upload address starts with no bytes received, whatever earlier attempts had sent.
    uploaded_ = chunkStart_ = sentEnd_ = 0;
    uploading_ = true;
    uploadChunks();
}

// Reads the chunk at the chunk start on a worker, then sends it.
void GoogleDriveUploader::uploadChunks()
{
    if (cancelled_) {
        stopQuietly();
        return;
    }
    const qint64 start = chunkStart_;
    // The last chunk is whatever remains: with a chunk size of 400, a file of 1000 bytes goes out
    // as 400, 400 and 200.
    const qint64 length = qMin(totalSize_ - start, chunkSize_);
    const quint64 run = run_;
    reading_ = true;
    runDetached(
        this, [file = file_, start, length] { return file->read(start, length); },
        [this, run, start](const UploadFile::Chunk& chunk) {
            if (run != run_ || !reading_) return;  // a newer start or a cancellation came first
            reading_ = false;
            if (!chunk.failure.isEmpty()) {
                // A read error is final: only network steps are retried.
                fail(chunk.failure);
                return;
            }
            sendChunk(start, chunk.bytes);
        });
}

void GoogleDriveUploader::sendChunk(qint64 start, const QByteArray& bytes)
{
    chunk_ = bytes;
    uploaded_ = start;
    // heldAfter takes this end as the count received when the endpoint answers with a plain
    // success, which names no range.
    sentEnd_ = start + bytes.size();
    QNetworkRequest request = uploadRequest();
    request.setRawHeader("Content-Range", ResumableRanges::contentRange(start, bytes.size(), totalSize_));
    QNetworkReply* reply = network_->put(request, chunk_);
    // Connected per reply, so that cancelUpload can end a transfer midway.
    connect(this, &GoogleDriveUploader::cancelRequested, reply, &QNetworkReply::abort);
    connect(reply, &QNetworkReply::uploadProgress, this, &GoogleDriveUploader::chunkUploadProgress);
    watch(reply, &GoogleDriveUploader::chunkUploaded);
}

void GoogleDriveUploader::chunkUploadProgress(qint64 uploaded, qint64 total)
{
    // The reply counts only its own chunk, so the chunk start is added: 100 bytes into a chunk
    // that starts at 400 of 1000 makes 500, or 50 percent. Reports without a positive count or
    // total leave the position as it was.
    if (uploaded > 0 && total > 0) uploaded_ = chunkStart_ + uploaded;
    emit uploadProgressChanged(percentSent());
}

// Rounds down, so 999 of 1000 bytes shows 99. An empty file gives 0 here, which avoids a division
// by zero.
int GoogleDriveUploader::percentSent() const
{
    if (totalSize_ <= 0) return 0;
    return int(double(uploaded_) / double(totalSize_) * 100.0);
}

void GoogleDriveUploader::chunkUploaded()
{
    QNetworkReply* reply = currentReply();
    if (!reply) return;
    reply->deleteLater();
    const qint64 start = chunkStart_;
    const std::optional<qint64> held = heldAfter(reply);
    // Nothing returned means heldAfter has already finished, stopped or scheduled a retry, so no
    // further step may start here.
    if (!held) return;
    // An answer that moves the upload by less than one chunk unit, short of
    // the end, counts as a failed attempt: an endpoint that takes a byte at
    // a time cannot keep the uploader sending for ever.
    if (*held < totalSize_ && *held - start < ResumableRanges::kChunkUnit) {
        // The position moves although the attempt counts as failed, so the retry reads from where
        // the endpoint stopped, even if that lies before the chunk's start.
        chunkStart_ = uploaded_ = *held;
        retry("uploadChunks", QStringLiteral("The upload endpoint took %1 bytes of the chunk of %2 bytes")
                                  .arg(qMax<qint64>(*held - start, 0))
                                  .arg(chunk_.size()));
        return;
    }
    resumeAt(*held);
}

// What chunk and status answers share: a failure goes to the retry rule (or
// stops quietly after a cancellation); else the count of bytes the endpoint
// holds and wants continued. A success status says it holds what was sent
// up to the end of the last chunk: the end of the file finishes the upload,
// an early success before it is continued with the next chunk.
std::optional<qint64> GoogleDriveUploader::heldAfter(QNetworkReply* reply)
{
    const int status = httpStatus(reply);
    if (reply->error() != QNetworkReply::NoError) {
        // An abort from cancelUpload arrives here as a network error and must not start a retry.
        if (cancelled_) stopQuietly();
        else retry("queryUploadStatus", failureText(reply));
        return std::nullopt;
    }
    if (isSuccess(status)) {
        // For example, a 200 after the first 400 of 1000 bytes continues at 400, and only a
        // success with the end at 1000 finishes.
        if (sentEnd_ < totalSize_) return sentEnd_;
        finish();
        return std::nullopt;
    }
    if (status != 308) {
        retry("queryUploadStatus", QStringLiteral("Unexpected answer %1 of the upload endpoint").arg(status));
        return std::nullopt;
    }
    const QByteArray range = reply->rawHeader("Range");
    const std::optional<qint64> held = ResumableRanges::heldBytes(range, totalSize_);
    if (!held) {
        // At most 100 bytes of the header are quoted, which keeps the message short whatever the
        // endpoint sends.
        retry("queryUploadStatus", QStringLiteral("The upload endpoint answered with the invalid Range \"%1\" for a file of %2 bytes")
                                       .arg(QString::fromLatin1(range.left(100)))
                                       .arg(totalSize_));
        return std::nullopt;
    }
    return held;
}

// What happened to the request (a silence, a closed connection, ...), else
// the reply's error text.
QString GoogleDriveUploader::failureText(QNetworkReply* reply) const
{
    const QString text = failedRequestText(reply);
    return text.isEmpty() ? shownErrorString(reply) : text;
}

void GoogleDriveUploader::resumeAt(qint64 held)
{
    // Both positions move together, so progress is counted from the place where sending continues,
    // which can be lower than before.
    chunkStart_ = uploaded_ = held;
    uploadChunks();
}

void GoogleDriveUploader::queryUploadStatus()
{
    if (cancelled_) {
        stopQuietly();
        return;
    }
    QNetworkRequest request = uploadRequest();
    request.setRawHeader("Content-Range", ResumableRanges::statusQueryRange(totalSize_));
    // An empty body with the status form of Content-Range asks for the bytes held without sending
    // more. sentEnd_ still marks the end of the last chunk, so heldAfter can judge a success here
    // as well.
    QNetworkReply* reply = network_->put(request, QByteArray());
    connect(this, &GoogleDriveUploader::cancelRequested, reply, &QNetworkReply::abort);
    watch(reply, &GoogleDriveUploader::uploadStatusQueried);
}

void GoogleDriveUploader::uploadStatusQueried()
{
    QNetworkReply* reply = currentReply();
    if (!reply) return;
    reply->deleteLater();
    // No minimum progress is asked for, unlike after a chunk: this request sent no bytes, so the
    // count held is simply the place to go on from.
    if (const std::optional<qint64> held = heldAfter(reply)) resumeAt(*held);
}

// The waits double: 250, 500, 1000, 2000 and 4000 ms, 7.75 s in all. The next failure is final and
// reports its own text. Neither the count nor the wait goes back after a success; only begin
// resets them.
void GoogleDriveUploader::retry(const char* step, const QString& errorText)
{
    if (retryCount_ >= kMaxRetries) {
        fail(errorText);
        return;
    }
    ++retryCount_;
    const int delay = retryDelay_;
    retryDelay_ *= 2;
    const quint64 run = run_;
    const QByteArray slot(step);
    timer_->start(this, delay, [this, run, slot] {
        // Qt looks the step up by name at run time, so it must stay a slot or invokable method
        // without arguments. Renaming one without its string still compiles, but the retry would
        // then do nothing.
        if (run == run_) QMetaObject::invokeMethod(this, slot.constData());
    });
}

void GoogleDriveUploader::fail(const QString& text)
{
    // The text goes first because GoogleDrive disconnects and releases the uploader on
    // errorOccurred, and a later message would be lost.
    emit message(text);
    emit errorOccurred();
}

void GoogleDriveUploader::finish()
{
    uploaded_ = totalSize_;
    emit uploadProgressChanged(100);
    // The file is let go before success is announced, so listeners do not find it still held by
    // the uploader.
    file_.reset();
    uploading_ = false;
    emit uploadSuccessful();
}

// Emits nothing, so a cancelled upload reports neither an error nor a success from here.
void GoogleDriveUploader::stopQuietly() { uploading_ = false; }
