// The download queue of the basemap list: one TileJSON GET at a time, in
// queue order, each checked and turned into a row.

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include "cloud/cloud_service.h"
#include "preview/basemaps/basemap_addresses.h"
#include "preview/basemaps/basemap_service.h"

namespace {

// A GET whose certificate is checked whatever the process-wide defaults say.
QNetworkRequest verifiedRequest(const QUrl& address, int transferTimeout)
{
    QNetworkRequest request(address);
    // Working on a copy of the process default keeps its certificate authorities and protocols,
    // and replaces only the verify mode for this one request.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(tls);
    // Counted in milliseconds; Qt takes 0 as no timeout at all.
    request.setTransferTimeout(transferTimeout);
    return request;
}

}  // namespace

// Rows are compared by resolved address, not by the text the user typed, so two spellings that
// resolve to the same address count as one basemap.
void BasemapService::addBasemapJSON(const QString& rawUrl)
{
    const QString key = cloudService_ ? cloudService_->hostingKey() : QString();
    const QString address = BasemapAddresses::resolve(rawUrl, isDefault(rawUrl), key);
    for (const BasemapEntry& entry : rows_) {
        if (entry.address != address) continue;
        showWarning(tr("This basemap is already in the list"), tr("Duplicate error"));
        return;
    }
    queue_.append({rawUrl, address});
    // A run in progress reaches the new entry by itself, because downloadNext goes on until the
    // queue is empty.
    if (downloadInProgress_) return;
    // The run starts from the event loop, and the flag is set at once: further calls made before
    // the timer fires only append, so no second run starts beside the first.
    QTimer::singleShot(0, this, &BasemapService::downloadNext);
    setDownloadInProgress(true);
}

void BasemapService::setDownloadInProgress(bool inProgress)
{
    if (downloadInProgress_ == inProgress) return;
    downloadInProgress_ = inProgress;
    emit downloadInProgressChanged(downloadInProgress_);
}

// Works on the head of the queue without removing it; the entry leaves once it is handled. Its two
// addresses are copied to members because addFromTileJSON and selectInitial read them later.
void BasemapService::downloadNext()
{
    if (queue_.isEmpty()) {
        setDownloadInProgress(false);
        // downloadFinished sets wasError_ anew for each entry, so this is the result of the last
        // one it handled.
        emit downloadComplete(wasError_);
        setInitializing(false);
        if (reloadPending_) QTimer::singleShot(rebuildDelay_, this, &BasemapService::initBasemaps);
        return;
    }
    currentRawUrl_ = queue_.first().first;
    currentAddress_ = queue_.first().second;
    // An empty address stands for the row without a map and needs no request. It is marked as a
    // default, so removeEntry will not take it out.
    if (currentAddress_.isEmpty()) {
        appendEntry({tr("No Basemap"), QString(), QString(), QString(), true});
        if (initializing_) selectInitial(false);
        queue_.removeFirst();
        downloadNext();
        return;
    }
    const QUrl address(currentAddress_, QUrl::TolerantMode);
    // Only an absolute address can be downloaded.
    if (!address.isValid() || address.isRelative() || address.host().isEmpty()) {
        // A null reply takes the same closing path as a failed request, so the queue still moves
        // on.
        downloadFinished(nullptr);
        return;
    }
    setDownloadInProgress(true);
    network_->get(verifiedRequest(address, transferTimeout_));
}

// Each outcome, good or bad, ends in the same three steps at the bottom, so a failed entry cannot
// stall the entries behind it.
void BasemapService::downloadFinished(QNetworkReply* reply)
{
    wasError_ = true;
    if (!reply) {
        showLoadError(QString());
    } else if (reply->error() != QNetworkReply::NoError) {
        // A timeout ends here too, as an error without HTTP status.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Without an HTTP response the attribute converts to 0, so a timeout shows "0" and a
        // missing page "404".
        showLoadError(QString::number(status));
        reply->deleteLater();
    } else {
        // Text that is not a JSON object becomes an empty map here, which addFromTileJSON reports
        // as a load error.
        const QVariantMap tileJson = QJsonDocument::fromJson(reply->readAll()).object().toVariantMap();
        // Only a download that gave a row counts as a success.
        wasError_ = !addFromTileJSON(tileJson, isDefault(currentRawUrl_));
        reply->deleteLater();
    }
    // Has to follow addFromTileJSON, since the new row is expected last in the list, and precede
    // downloadNext, which overwrites currentRawUrl_.
    if (initializing_) selectInitial(wasError_);
    if (!queue_.isEmpty()) queue_.removeFirst();
    downloadNext();
}

bool BasemapService::addFromTileJSON(const QVariantMap& tileJson, bool isDefault)
{
    if (tileJson.isEmpty()) {
        showLoadError(QString());
        return false;
    }
    const QVariantList tiles = tileJson.value(QStringLiteral("tiles")).toList();
    // Only the first tile address is checked, and it alone serves for the preview image.
    if (tiles.isEmpty() || !QUrl(tiles.first().toString(), QUrl::TolerantMode).isValid()) {
        showInvalidTileJSON();
        return false;
    }
    QString name = tileJson.value(QStringLiteral("name")).toString();
    // With three rows in the list, a nameless default becomes "default 4".
    if (isDefault && name.isEmpty()) name = QStringLiteral("default %1").arg(rows_.size() + 1);
    const BasemapEntry entry{name, currentAddress_, BasemapAddresses::previewTile(tiles.first().toString()),
                             currentRawUrl_, isDefault};
    // While the list is being built, an entry without a name is let in; one added later is
    // refused.
    if (!initializing_ && (name.isEmpty() || entry.address.isEmpty())) {
        showInvalidTileJSON();
        return false;
    }
    appendEntry(entry);
    if (!isDefault) sendNewBasemapScreens(entry);
    return true;
}
