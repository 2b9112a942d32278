/*
 * Covers the life of one post: deriving the address, sending the body and releasing the reply.
 */
#include "support/analytics/events/event_post.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace analytics {

QUrl collectUrl(const QUrl& origin)
{
    if (origin.isEmpty()) return {};
    // Scheme, host and port of the origin survive; its own path is replaced, not extended.
    QUrl url = origin.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    url.setPath(QStringLiteral("/mp/collect"));
    return url;
}

QNetworkReply* postEvent(QNetworkAccessManager& network, const QUrl& endpoint, const QByteArray& body,
                         const QString& userAgent)
{
    QNetworkRequest request(endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
    return network.post(request, body);
}

void releaseReply(QNetworkReply* reply)
{
    if (!reply) return;
    reply->readAll();
    // Deletion waits for the event loop, because the reply may still be emitting the signal that
    // led here.
    reply->deleteLater();
}

}  // namespace analytics
