/*
 * Builds a reply that carries its error from the start but signals it from a zero timer, leaving
 * the caller time to connect its slots.
 */
#include "cloud/account/unreachable_reply.h"

#include <QTimer>

UnreachableReply::UnreachableReply(QNetworkAccessManager::Operation operation, const QUrl& url, QObject* parent)
    : QNetworkReply(parent)
{
    setOperation(operation);
    setUrl(url);
    open(QIODevice::ReadOnly);
    setError(HostNotFoundError, QStringLiteral("The service address is missing or not allowed"));
    QTimer::singleShot(0, this, [this] {
        setFinished(true);
        emit errorOccurred(HostNotFoundError);
        emit finished();
    });
}
