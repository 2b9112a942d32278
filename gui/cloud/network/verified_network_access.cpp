#include "cloud/network/verified_network_access.h"

#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslSocket>

VerifiedNetworkAccess::VerifiedNetworkAccess(QObject* parent) : QNetworkAccessManager(parent) {}

QNetworkReply* VerifiedNetworkAccess::createRequest(Operation operation, const QNetworkRequest& request,
                                                    QIODevice* outgoingData)
{
    QNetworkRequest verified(request);
    QSslConfiguration configuration = verified.sslConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    verified.setSslConfiguration(configuration);
    return QNetworkAccessManager::createRequest(operation, verified, outgoingData);
}
