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
    body_.clear();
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
    if (!take(reply)) {
        stop_ = Stop::TooLarge;
        reply->abort();
    }
}

bool UpdateDownloader::take(QNetworkReply* reply)
{
    const qint64 limit = stage_ == Stage::Archive ? archiveSizeLimit_ : maximumSignatureSize;
    bool announced = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
    const qint64 allowed = announced ? std::min(length, limit) : limit;
    if (announced && length > limit) return false;
    // Never more than the network layer's buffer at once.
    const QByteArray piece = reply->read(std::max<qint64>(0, allowed - body_.size()) + 1);
    body_.append(piece);
    return body_.size() <= allowed;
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
    const Stop stop = std::exchange(stop_, Stop::None);
    if (cancelled_) {
        cancelled_ = false;
        discardFiles();
        emit downloadCanceled();
        return;
    }
    switch (stop) {
    case Stop::TooLarge: fail(updatertexts::downloadTooLarge(shownAddress(reply))); return;
    case Stop::Redirect: follow(reply); return;
    case Stop::ErrorStatus: refuseStatus(reply); return;
    case Stop::None: break;
    }
    if (reply->error() != QNetworkReply::NoError) {
        fail(failureText(reply));
        return;
    }
    if (!take(reply)) {
        fail(updatertexts::downloadTooLarge(shownAddress(reply)));
        return;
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
    discardFiles();
    emit errorOccured(message);
}

void UpdateDownloader::discardFiles()
{
    if (downloadDestination_.isEmpty()) return;
    QFile::remove(downloadDestination_);
    QFile::remove(signaturePath(downloadDestination_));
}
