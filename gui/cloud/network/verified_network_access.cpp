#include "cloud/network/verified_network_access.h"

#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslSocket>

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
