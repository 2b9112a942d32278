#include "cloud/network/verified_network_access.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslSocket>

#include "cloud/network/reply_watch.h"

namespace {

bool followsRedirects(const QNetworkRequest& request)
{
    const QVariant policy = request.attribute(QNetworkRequest::RedirectPolicyAttribute);
    return !policy.isValid() || policy.toInt() != QNetworkRequest::ManualRedirectPolicy;
}

}  // namespace

VerifiedNetworkAccess::VerifiedNetworkAccess(QObject* parent) : QNetworkAccessManager(parent) {}

QNetworkReply* VerifiedNetworkAccess::createRequest(Operation operation, const QNetworkRequest& request,
                                                    QIODevice* outgoingData)
{
    QNetworkRequest verified(request);
    QSslConfiguration configuration = verified.sslConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    verified.setSslConfiguration(configuration);
    if (verified.hasRawHeader("Authorization") && followsRedirects(verified))
        verified.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // The watch keeps the stall time; the network layer's own timeout would
    // not count the bytes of an answer's head.
    verified.setTransferTimeout(0);
    // The bounds on answers are this system's own, counted on the expanded
    // bytes (the watch's, or a downloader's): the network layer's own check
    // of compressed answers fails them with an unclear text and may never
    // finish the reply.
    verified.setDecompressedSafetyCheckThreshold(-1);
    QNetworkReply* reply = QNetworkAccessManager::createRequest(operation, verified, outgoingData);
    new ReplyWatch(reply, stallMilliseconds_, answersBounded_);
    return reply;
}
