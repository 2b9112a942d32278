#include "cloud/network/verified_network_access.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslSocket>

#include "app/settings/service_address.h"

namespace {

bool followsRedirects(const QNetworkRequest& request)
{
    const QVariant policy = request.attribute(QNetworkRequest::RedirectPolicyAttribute);
    return !policy.isValid() || policy.toInt() != QNetworkRequest::ManualRedirectPolicy;
}

}  // namespace

VerifiedNetworkAccess::VerifiedNetworkAccess(QObject* parent) : QNetworkAccessManager(parent)
{
    setTransferTimeout(defaultStallMilliseconds);
}

QNetworkReply* VerifiedNetworkAccess::createRequest(Operation operation, const QNetworkRequest& request,
                                                    QIODevice* outgoingData)
{
    QNetworkRequest verified(request);
    QSslConfiguration configuration = verified.sslConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    verified.setSslConfiguration(configuration);
    if (verified.hasRawHeader("Authorization") && followsRedirects(verified))
        verified.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    return QNetworkAccessManager::createRequest(operation, verified, outgoingData);
}

QString VerifiedNetworkAccess::stalledText(const QNetworkReply& reply)
{
    // A request may carry a stall time of its own; else the manager's holds.
    const int own = reply.request().transferTimeout();
    const int milliseconds = own > 0 || !reply.manager() ? own : reply.manager()->transferTimeout();
    return QStringLiteral("Nothing moved for %1 s: the connection to %2 was given up")
        .arg(milliseconds / 1000.0)
        .arg(ServiceAddress::shown(reply.request().url()));
}
