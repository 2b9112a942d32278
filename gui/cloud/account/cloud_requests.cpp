// The request conventions of CloudService (token, user agent, JSON bodies),
// the addresses of its services and the handling of failed replies.
#include "cloud/cloud_service.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "app/identity/namespace.h"
#include "app/settings/settings_service.h"
#include "cloud/account/cloud_addresses.h"
#include "cloud/account/unreachable_reply.h"
#include "cloud/network/cloud_error_texts.h"
#include "cloud/network/verified_network_access.h"

namespace {

// Name of the dynamic property that carries the run number on a reply. sendForUpload writes it and
// finishedUploadReply reads it, so both must use this constant.
const char* const kRunProperty = "velmoraCloudRun";

}  // namespace

QString CloudService::authorizationHeader() const { return QString::fromLatin1(authorization_); }

// Gives an empty address when there are no settings; send then answers with a failed reply instead
// of touching the network.
QUrl CloudService::cloudSiteUrl(const QString& path) const
{
    return settings_ ? cloudaddress::withPath(settings_->cloudSite(), path) : QUrl();
}

QUrl CloudService::ingestUrl(const QString& path) const
{
    return settings_ ? cloudaddress::withPath(settings_->ingestService(), path) : QUrl();
}

QNetworkRequest CloudService::cloudRequest(const QUrl& url, bool json) const
{
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", authorization_);
    if (namespace_) request.setRawHeader("User-Agent", namespace_->applicationUserAgent().toUtf8());
    // Only a request with a body is labelled as JSON; send passes true when the body is not empty.
    if (json) request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return request;
}

// Starts a request and connects its end to the given step. An unusable address still yields a
// reply object, so callers get their failure through the same step as for a network error and need
// no separate check. The result is never null for the three verbs.
QNetworkReply* CloudService::send(Verb verb, const QUrl& url, const QByteArray& jsonBody, Step finished)
{
    QNetworkReply* reply = nullptr;
    if (!url.isValid() || url.isRelative()) {
        const auto operation = verb == Verb::Get    ? QNetworkAccessManager::GetOperation
                               : verb == Verb::Post ? QNetworkAccessManager::PostOperation
                                                    : QNetworkAccessManager::DeleteOperation;
        reply = new UnreachableReply(operation, url, this);
    } else {
        const QNetworkRequest request = cloudRequest(url, !jsonBody.isEmpty());
        switch (verb) {
        case Verb::Get: reply = network_->get(request); break;
        case Verb::Post: reply = network_->post(request, jsonBody); break;
        case Verb::Delete: reply = network_->deleteResource(request); break;
        }
    }
    // The step receives no arguments and finds its reply through sender(), so it must be called by
    // this signal and not directly.
    connect(reply, &QNetworkReply::finished, this, finished);
    return reply;
}

QNetworkReply* CloudService::sendForUpload(Verb verb, const QUrl& url, const QByteArray& jsonBody, Step finished)
{
    QNetworkReply* reply = send(verb, url, jsonBody, finished);
    // The number in force at sending time is stored, not the one at arrival; comparing the two
    // later is what reveals a stale reply.
    reply->setProperty(kRunProperty, run_);
    return reply;
}

// Works only inside a slot, where sender() is the reply. Deletion is deferred to the event loop,
// so the calling step can still read the body and attributes, but must not keep the pointer.
QNetworkReply* CloudService::finishedReply()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (reply) reply->deleteLater();
    return reply;
}

QNetworkReply* CloudService::finishedUploadReply()
{
    // The reply is fetched first and thereby marked for deletion, so stale replies are freed as
    // well.
    QNetworkReply* reply = finishedReply();
    if (!reply || !isCurrentRun(reply->property(kRunProperty).toULongLong())) return nullptr;
    return reply;
}

QStringList CloudService::errorTexts(QNetworkReply* reply)
{
    // A text from here stands alone, and the body is left unread; otherwise the status and body
    // are logged and turned into texts.
    const QString failure = failedRequestText(reply);
    if (!failure.isEmpty()) {
        qWarning().noquote() << cloudConnectFailedText() + QStringLiteral(": ") + failure;
        return {failure};
    }
    // An aborted reply has no body to read.
    return loggedErrorTexts(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                            reply->isOpen() ? reply->readAll() : QByteArray());
}

// Also serves callers that have already read the body, such as the limits step, since a reply's
// body can be read only once.
QStringList CloudService::loggedErrorTexts(int status, const QByteArray& body)
{
    qWarning().noquote() << cloudConnectFailedText();
    qWarning().noquote() << QStringLiteral("Status code: %1").arg(status);
    qWarning().noquote() << QStringLiteral("Reply content: ") + QString::fromUtf8(body);
    return errorTexts(status, errorTextsFor().errorList(status, body));
}

QStringList CloudService::errorTexts(int status, const QVariantList& errors) const
{
    // noInternet_ influences the texts, so a caller that detects a lost connection must set it
    // first.
    return errorTextsFor().texts(status, errors, noInternet_);
}

CloudErrorTexts CloudService::errorTextsFor() const
{
    // Built anew for each use, so the support address is the one the settings hold at that moment.
    return CloudErrorTexts::graphical(settings_ ? settings_->supportSite().toString() : QString());
}

void CloudService::replyError(QNetworkReply* reply) { emit cloudError(errorTexts(reply)); }
