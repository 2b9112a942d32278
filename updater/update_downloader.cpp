#include "update_downloader.h"

#include <algorithm>
#include <utility>

#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>

#include "app/identity/app_identity.h"
#include "app/settings/service_address.h"
#include "cloud/network/cloud_error_texts.h"
#include "cloud/network/reply_watch.h"
#include "cloud/network/verified_network_access.h"
#include "download_address.h"
#include "file_saver_thread.h"
#include "update_texts.h"

namespace {

QString shownAddress(const QNetworkReply* reply)
{
    return ServiceAddress::shown(reply->request().url());
}

}  // namespace

UpdateDownloader::UpdateDownloader(QObject* parent)
    : QObject(parent), manager_(new VerifiedNetworkAccess(this))
{
    // An archive is far larger than a cloud answer; its size rules are the
    // downloader's own.
    manager_->setAnswersBounded(false);
    connect(manager_, &QNetworkAccessManager::finished, this, &UpdateDownloader::downloadFinished);
}

UpdateDownloader::~UpdateDownloader()
{
    manager_->disconnect(this);
    if (reply_) reply_->abort();
}

void UpdateDownloader::setStallTime(int milliseconds)
{
    manager_->setStallTime(milliseconds);
}

int UpdateDownloader::configuredStallTime()
{
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, identity::organisationName,
                             identity::productName);
    bool number = false;
    const int milliseconds = settings.value(QStringLiteral("updates/transferTimeout")).toInt(&number);
    return number && milliseconds > 0 ? milliseconds : VerifiedNetworkAccess::defaultStallMilliseconds;
}

QString UpdateDownloader::destinationFor(const QString& url) const
{
    if (!downloadFolder_.isValid()) return {};
    return downloadFolder_.filePath(downloadaddress::fileName(url));
}

QString UpdateDownloader::signaturePath(const QString& destination)
{
    return destination + QStringLiteral(".sig");
}

void UpdateDownloader::startDownload()
{
    const QUrl address(url_, QUrl::TolerantMode);
    if (!downloadaddress::isAllowed(address)) {
        emit errorOccured(updatertexts::unsafeAddress(ServiceAddress::shown(address)));
        return;
    }
    stage_ = Stage::Archive;
    redirects_ = 0;
    send(address);
}

void UpdateDownloader::send(const QUrl& address)
{
    QNetworkRequest request(address);
    // Redirects are followed by `follow`, each hop checked.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // A compressed answer is expanded by `take`, which counts the bytes as
    // they are produced; the network layer hands it over as it came.
    request.setRawHeader("Accept-Encoding", "gzip, deflate");
    body_.clear();
    inflater_.reset();
    reply_ = manager_->get(request);
    QNetworkReply* reply = reply_;
    // The network layer stops reading from the server while it holds this
    // much that was not taken.
    reply->setReadBufferSize(ReplyWatch::readBufferBytes);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] { inspect(reply); });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { inspect(reply); });
    if (stage_ != Stage::Archive) return;
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this](qint64 received, qint64 expected) {
                setDone(static_cast<double>(received));
                setTotal(static_cast<double>(expected));
            },
            Qt::DirectConnection);
}

void UpdateDownloader::inspect(QNetworkReply* reply)
{
    if (reply != reply_ || !reply->isOpen()) return;  // an ended reply's late signal
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (stop_ == Stop::None && status.isValid() && (status.toInt() < 200 || status.toInt() >= 300)) {
        // Only a success's body is wanted: a redirect ends here, an error
        // once its page has come or grown past a page's size.
        const bool redirect = status.toInt() >= 300 && status.toInt() < 400 &&
                              reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid();
        stop_ = redirect ? Stop::Redirect : Stop::ErrorStatus;
        if (redirect) reply->abort();
    }
    if (stop_ == Stop::ErrorStatus && reply->bytesAvailable() > maximumErrorPageSize) reply->abort();
    if (stop_ != Stop::None) return;
    stop_ = take(reply);
    if (stop_ != Stop::None) reply->abort();
}

UpdateDownloader::Stop UpdateDownloader::take(QNetworkReply* reply)
{
    const qint64 limit = stage_ == Stage::Archive ? archiveSizeLimit_ : maximumSignatureSize;
    const QByteArray encoding = reply->rawHeader("Content-Encoding");
    const bool compressed = !AnswerInflater::isPlain(encoding);
    bool announced = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
    // The length announced is that of the bytes sent, compressed ones held
    // to what the limit's bytes may take compressed.
    if (announced && length > (compressed ? AnswerInflater::compressedBound(limit) : limit)) return Stop::TooLarge;
    if (compressed && !inflater_) inflater_ = std::make_unique<AnswerInflater>(encoding);
    if (compressed && !inflater_->isValid()) return Stop::Broken;
    // Expanded bytes are held to the limit alone.
    const qint64 allowed = announced && !compressed ? length : limit;
    // The body has its whole room from the start, taken from the system only
    // as it fills: it is never moved, so never held twice, as it grows.
    if (body_.capacity() <= allowed) body_.reserve(allowed + 1);
    while (reply->bytesAvailable() > 0) {
        // Never more than the network layer's buffer at once.
        const QByteArray piece = reply->read(std::min(reply->bytesAvailable(), ReplyWatch::readBufferBytes));
        if (piece.isEmpty()) break;
        const Stop stop = append(piece, allowed);
        if (stop != Stop::None) return stop;
    }
    return Stop::None;
}

UpdateDownloader::Stop UpdateDownloader::append(const QByteArray& piece, qint64 allowed)
{
    if (!inflater_) {
        // One byte past the room shows that the answer is too large.
        body_.append(QByteArrayView(piece).first(std::min(piece.size(), allowed + 1 - body_.size())));
        return body_.size() > allowed ? Stop::TooLarge : Stop::None;
    }
    switch (inflater_->expand(piece, body_, allowed)) {
    case AnswerInflater::Result::Expanded: return Stop::None;
    case AnswerInflater::Result::TooLarge: return Stop::TooLarge;
    case AnswerInflater::Result::Broken: break;
    }
    return Stop::Broken;
}

UpdateDownloader::Stop UpdateDownloader::takeRest(QNetworkReply* reply)
{
    const Stop stop = take(reply);
    // A compressed answer cut short is as broken as a garbled one.
    if (stop == Stop::None && inflater_ && !inflater_->isComplete()) return Stop::Broken;
    return stop;
}

void UpdateDownloader::cancelDownload()
{
    cancelled_ = true;
    if (reply_) reply_->abort();
}

void UpdateDownloader::setUrl(const QString& url)
{
    if (url == url_) return;
    url_ = url;
    emit urlChanged(url_);
}

void UpdateDownloader::setDownloadDestination(const QString& downloadDestination)
{
    if (downloadDestination == downloadDestination_) return;
    downloadDestination_ = downloadDestination;
    emit downloadDestinationChanged(downloadDestination_);
}

void UpdateDownloader::setDone(double done)
{
    if (done == done_) return;  // a NaN never compares equal, so it always counts as new
    done_ = done;
    emit doneChanged(done_);
}

void UpdateDownloader::setTotal(double total)
{
    if (total == total_) return;
    total_ = total;
    emit totalChanged(total_);
}

void UpdateDownloader::downloadFinished()
{
    QNetworkReply* reply = std::exchange(reply_, nullptr);
    if (!reply) return;
    reply->deleteLater();
    Stop stop = std::exchange(stop_, Stop::None);
    if (cancelled_) {
        cancelled_ = false;
        discardFiles();
        emit downloadCanceled();
        return;
    }
    if (stop == Stop::None && reply->error() != QNetworkReply::NoError) {
        fail(failureText(reply));
        return;
    }
    if (stop == Stop::None) stop = takeRest(reply);
    switch (stop) {
    case Stop::TooLarge: fail(updatertexts::downloadTooLarge(shownAddress(reply))); return;
    case Stop::Broken: fail(updatertexts::brokenDownload(shownAddress(reply))); return;
    case Stop::Redirect: follow(reply); return;
    case Stop::ErrorStatus: refuseStatus(reply); return;
    case Stop::None: break;
    }
    saveFile(stage_ == Stage::Archive ? downloadDestination_ : signaturePath(downloadDestination_));
}

void UpdateDownloader::follow(QNetworkReply* reply)
{
    const QUrl target =
        reply->request().url().resolved(reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
    if (!downloadaddress::isAllowed(target)) {
        fail(updatertexts::refusedRedirect(shownAddress(reply), ServiceAddress::shown(target)));
        return;
    }
    if (++redirects_ > maximumRedirects) {
        fail(updatertexts::tooManyRedirects(shownAddress(reply)));
        return;
    }
    send(target);
}

void UpdateDownloader::refuseStatus(QNetworkReply* reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    // Without its signature the archive cannot be verified: said with the
    // status that kept the signature away.
    if (stage_ == Stage::Signature) {
        fail(updatertexts::signatureUnavailable(shownAddress(reply), status, reason));
        return;
    }
    fail(updatertexts::errorStatus(shownAddress(reply), status, reason));
}

QString UpdateDownloader::failureText(QNetworkReply* reply) const
{
    // This downloader's own aborts are told apart before: a request that
    // was ended otherwise went silent.
    switch (reply->error()) {
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::SslHandshakeFailedError: {
        const QString text = failedRequestText(reply);
        if (!text.isEmpty()) return text;
        break;
    }
    case QNetworkReply::UnknownContentError:
        if (reply->hasRawHeader("Content-Encoding")) return updatertexts::brokenDownload(shownAddress(reply));
        break;
    default: break;
    }
    return updatertexts::downloadFailed(shownAddress(reply), shownErrorString(reply));
}

void UpdateDownloader::saveFile(const QString& path)
{
    auto* saver = new FileSaverThread(this);
    connect(saver, &FileSaverThread::fileSaved, this, &UpdateDownloader::fileWritten, Qt::QueuedConnection);
    connect(saver, &FileSaverThread::saveError, this, &UpdateDownloader::fail, Qt::QueuedConnection);
    connect(saver, &QThread::finished, saver, &QObject::deleteLater);
    saver->setPath(path);
    saver->setData(std::exchange(body_, {}));
    saver->start();
}

void UpdateDownloader::fileWritten()
{
    if (cancelled_) {
        cancelled_ = false;
        discardFiles();
        emit downloadCanceled();
        return;
    }
    if (stage_ == Stage::Archive) {
        stage_ = Stage::Signature;
        send(downloadaddress::signatureOf(QUrl(url_, QUrl::TolerantMode)));
        return;
    }
    emit downloadSuccess();
}

void UpdateDownloader::fail(const QString& message)
{
    body_.clear();
    inflater_.reset();
    discardFiles();
    emit errorOccured(message);
}

void UpdateDownloader::discardFiles()
{
    if (downloadDestination_.isEmpty()) return;
    QFile::remove(downloadDestination_);
    QFile::remove(signaturePath(downloadDestination_));
}
