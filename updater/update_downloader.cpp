#include "update_downloader.h"

#include <algorithm>

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "download_address.h"
#include "file_saver_thread.h"
#include "update_texts.h"

UpdateDownloader::UpdateDownloader(QObject* parent)
    : QObject(parent), manager_(new QNetworkAccessManager(this))
{
    connect(manager_, &QNetworkAccessManager::finished, this, &UpdateDownloader::downloadFinished);
}

UpdateDownloader::~UpdateDownloader()
{
    if (reply_) reply_->abort();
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
        emit errorOccured(updatertexts::unsafeAddress(url_));
        return;
    }
    stage_ = Stage::Archive;
    send(address);
    connect(reply_, &QNetworkReply::downloadProgress, this,
            [this](qint64 received, qint64 expected) {
                setDone(static_cast<double>(received));
                setTotal(static_cast<double>(expected));
            },
            Qt::DirectConnection);
}

void UpdateDownloader::send(const QUrl& address)
{
    QNetworkRequest request(address);
    // Every hop of a redirect must itself be an address we may fetch.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    reply_ = manager_->get(request);
    QNetworkReply* reply = reply_;
    connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
        if (downloadaddress::isAllowed(target)) emit reply->redirectAllowed();
        else reply->abort();
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] { checkSize(reply); });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { checkSize(reply); });
}

void UpdateDownloader::checkSize(QNetworkReply* reply)
{
    // Nothing is read before the end, so the bytes available are all the
    // bytes received.
    const qint64 limit = stage_ == Stage::Archive ? archiveSizeLimit_ : maximumSignatureSize;
    bool announced = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
    const qint64 allowed = announced ? std::min(length, limit) : limit;
    if ((announced && length > limit) || reply->bytesAvailable() > allowed) {
        tooLarge_ = true;
        reply->abort();
    }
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
    QNetworkReply* reply = reply_;
    if (!reply) return;
    reply->deleteLater();
    if (cancelled_) {
        cancelled_ = false;
        reply_ = nullptr;
        discardFiles();
        emit downloadCanceled();
        return;
    }
    if (tooLarge_) {
        tooLarge_ = false;
        reply_ = nullptr;
        fail(updatertexts::downloadTooLarge(
            reply->request().url().toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        reply_ = nullptr;
        // A missing signature is not a download failure: the installer
        // refuses the unsigned archive with its own message.
        if (stage_ == Stage::Signature) emit downloadSuccess();
        else fail(reply->errorString());
        return;
    }
    saveFile(stage_ == Stage::Archive ? downloadDestination_ : signaturePath(downloadDestination_));
}

void UpdateDownloader::saveFile(const QString& path)
{
    auto* saver = new FileSaverThread(this);
    connect(saver, &FileSaverThread::fileSaved, this, &UpdateDownloader::fileWritten, Qt::QueuedConnection);
    connect(saver, &FileSaverThread::saveError, this, &UpdateDownloader::fail, Qt::QueuedConnection);
    connect(saver, &QThread::finished, saver, &QObject::deleteLater);
    saver->setPath(path);
    saver->setReply(reply_);
    reply_ = nullptr;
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
