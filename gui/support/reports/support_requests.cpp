/*
 * Builds the addresses, bodies and headers of the support requests and reads the answer to a
 * ticket, keeping no state between calls. For a signed request the body comes first: its bytes
 * give the digest, the digest with host and length gives the signing string, and the HMAC of that
 * goes into the Authorization header. The caller must therefore post exactly the bytes it passed
 * to signedRequest.
 */
#include "support/reports/support_requests.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>

namespace SupportRequests {

namespace {

QUrl endpoint(const QUrl& site, const QString& path)
{
    // An empty site gives an empty address rather than a bare path without a host.
    if (site.isEmpty()) return {};
    QUrl url(site);
    QString base = url.path();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    url.setPath(base + path);
    return url;
}

const QByteArray jsonType = QByteArrayLiteral("application/json; charset=utf-8");

}  // namespace

QUrl ticketUrl(const QUrl& site) { return endpoint(site, QStringLiteral("/support/create-ticket")); }

QUrl feedbackUrl(const QUrl& site) { return endpoint(site, QStringLiteral("/support/feedback")); }

QByteArray ticketBody(const QString& reportText, const QString& requester, const QString& subject)
{
    QString body = reportText;
    // CR LF must be replaced before the single LF; the other way round "a\r\nb" would become
    // "a\r<br>b".
    body.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    body.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    const QJsonObject object{{QStringLiteral("body"), body},
                             {QStringLiteral("requester"), requester},
                             {QStringLiteral("subject"), subject}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray feedbackBody(const QString& text, bool compact)
{
    QString message = text;
    message.replace(QLatin1String("<br>"), QLatin1String("\n"));
    const QJsonObject object{{QStringLiteral("message"), message},
                             {QStringLiteral("product"), QStringLiteral("engine")}};
    // The two layouts differ in their bytes, so a digest made for one does not fit the other.
    return QJsonDocument(object).toJson(compact ? QJsonDocument::Compact : QJsonDocument::Indented);
}

QByteArray digestValue(const QByteArray& body)
{
    // The raw 32 bytes of the hash are encoded, not their hexadecimal form, which gives 44 Base64
    // characters.
    return QByteArrayLiteral("SHA-256=") + QCryptographicHash::hash(body, QCryptographicHash::Sha256).toBase64();
}

QString signingString(const QString& host, const QByteArray& digest, qsizetype length)
{
    // The names and their order must match the headers list in authorizationValue, from which the
    // server learns how to rebuild this text.
    return QStringLiteral("host: %1\ndigest: %2\ncontent-length: %3")
        .arg(host, QString::fromLatin1(digest), QString::number(length));
}

QByteArray signature(const QByteArray& key, const QString& signingString)
{
    return QMessageAuthenticationCode::hash(signingString.toUtf8(), key, QCryptographicHash::Sha256).toBase64();
}

QByteArray authorizationValue(const QString& keyId, const QByteArray& signature)
{
    return QStringLiteral(
               "Signature keyId=\"%1\",algorithm=\"hmac-sha256\",headers=\"host digest content-length\",signature=\"%2\"")
        .arg(keyId, QString::fromLatin1(signature))
        .toUtf8();
}

QNetworkRequest signedRequest(const QUrl& url, const QByteArray& body, const QString& keyId,
                              const QString& signingKeyHex)
{
    const QByteArray digest = digestValue(body);
    const QString text = signingString(url.host(QUrl::FullyDecoded), digest, body.size());
    // The HMAC takes the decoded bytes as its key: 64 hexadecimal characters make 32 bytes.
    const QByteArray key = QByteArray::fromHex(signingKeyHex.toLatin1());
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, jsonType);
    request.setRawHeader(QByteArrayLiteral("Digest"), digest);
    request.setRawHeader(QByteArrayLiteral("Authorization"), authorizationValue(keyId, signature(key, text)));
    return request;
}

QNetworkRequest tokenRequest(const QUrl& url, const QString& authorization, const QString& userAgent)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader(QByteArrayLiteral("Authorization"), authorization.toLatin1());
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
    return request;
}

TicketOutcome readTicketReply(int status, const QByteArray& body, const QString& networkError)
{
    TicketOutcome outcome;
    const QString text = QString::fromUtf8(body);
    if (text.isEmpty() && status == 200) {
        outcome.accepted = true;
        return outcome;
    }
    if (text.isEmpty()) {
        outcome.errors.append(QStringLiteral("Failed to send message from the server"));
        return outcome;
    }
    // Each step yields an empty value when the body is not JSON or has another shape, so the loop
    // then runs zero times and the network layer's text is used below.
    const QJsonArray errors = QJsonDocument::fromJson(body).object().value(QStringLiteral("errors")).toArray();
    for (const QJsonValue& error : errors) {
        const QString message = error.toObject().value(QStringLiteral("message")).toString();
        if (!message.isEmpty()) outcome.errors.append(message);
    }
    if (outcome.errors.isEmpty()) outcome.errors.append(networkError);
    return outcome;
}

}  // namespace SupportRequests
