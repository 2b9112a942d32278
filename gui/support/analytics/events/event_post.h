#pragma once
// The post of one usage-event body to the collector.

#include <QByteArray>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace analytics {

// The collector address of a measurement origin: the origin with the path
// "/mp/collect" and no query; empty when the origin is empty. The caller
// passes an origin that passed the program's address check.
QUrl collectUrl(const QUrl& origin);

// POSTs the body to `endpoint` with the headers Content-Type
// "application/json" and User-Agent `userAgent`, nothing else. The reply
// belongs to the network manager until the caller hands it to
// `releaseReply` from its finished handler.
QNetworkReply* postEvent(QNetworkAccessManager& network, const QUrl& endpoint, const QByteArray& body,
                         const QString& userAgent);

// Reads and drops whatever the collector answered and frees the reply
// later; nothing is retried or reported. A null reply is ignored.
void releaseReply(QNetworkReply* reply);

}  // namespace analytics
