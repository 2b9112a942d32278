/*
 * Puts failed cloud requests into words for the user, along two paths. When the server answered,
 * errorList takes the error objects out of the body and texts turns them into messages, with a
 * fallback when there are none. When the request itself went wrong, failedRequestText names the
 * cause from the reply, and its empty result tells the caller to use other wording such as
 * shownErrorString. Both of those functions put addresses through ServiceAddress::shown before
 * they reach a text.
 */
#include "cloud/network/cloud_error_texts.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QVariantMap>

#include "app/settings/service_address.h"
#include "cloud/network/reply_watch.h"

namespace {

// Translations are looked up by the context "CloudService" and the exact source text, so rewording
// a text here loses its translation. Placeholders are filled afterwards by the caller.
QString translated(const char* text) { return QCoreApplication::translate("CloudService", text); }

// The comparisons are exact and case-sensitive: a server message with one more word passes through
// unchanged.
QString explained(const QString& message, bool explainUnauthorized)
{
    if (message == QLatin1String("invalid tile size"))
        return QStringLiteral(
            "Tile size not supported by Velmora Cloud, it supports 256x256 or 512x512, or use Retina scale 2.0");
    if (message == QLatin1String("invalid SRS authority"))
        return QStringLiteral("Pixels (rasterized) GeoPackage not supported by Velmora Cloud");
    if (explainUnauthorized && message == QLatin1String("Unauthorized"))
        return QStringLiteral("Unauthorized. Please check your authorization credentials");
    return message;
}

// A TLS handshake that met a server answering in plain HTTP: what the TLS
// library says of the first bytes of a plain answer.
bool answeredInPlain(const QNetworkReply* reply)
{
    // The error code says only that the handshake failed, so the cause is read from the wording.
    // If no phrase matches, failedRequestText falls back to its general refusal text.
    const QString text = reply->errorString();
    return text.contains(QLatin1String("wrong version number")) ||
           text.contains(QLatin1String("packet length too long")) || text.contains(QLatin1String("http request"));
}

}  // namespace

// 401 is not listed, so the body of such an answer is ignored and texts gives its fallback.
CloudErrorTexts CloudErrorTexts::graphical(const QString& supportSite)
{
    return CloudErrorTexts{supportSite, {400, 403, 410}, false};
}

// 401 has to be listed here, or the "Unauthorized" message of such an answer would never reach the
// explanation.
CloudErrorTexts CloudErrorTexts::console(const QString& supportSite)
{
    return CloudErrorTexts{supportSite, {400, 401, 403, 410}, true};
}

QVariantList CloudErrorTexts::errorList(int status, const QByteArray& body) const
{
    if (!listedStatuses.contains(status)) return {};
    // Malformed JSON, a missing "errors" or one that is not an array ends as an empty list without
    // a check at each step. Objects arrive as QVariantMap, the type that texts looks for.
    return QJsonDocument::fromJson(body).object().value(QStringLiteral("errors")).toVariant().toList();
}

// Messages of the server win over `unreachable`. For example, status 500 with no usable error
// object gives "Unknown error #500 ...", or the connection text when `unreachable` is set.
QStringList CloudErrorTexts::texts(int status, const QVariantList& errors, bool unreachable) const
{
    QStringList messages;
    for (const QVariant& error : errors) {
        if (error.typeId() != QMetaType::QVariantMap) continue;
        const QVariantMap object = error.toMap();
        if (object.contains(QStringLiteral("message")))
            messages.append(explained(object.value(QStringLiteral("message")).toString(), explainUnauthorized));
    }
    if (!messages.isEmpty()) return messages;
    if (unreachable) {
        // The placeholder is filled before the site is appended, so a percent sign in the site
        // cannot be taken for a placeholder.
        messages.append(translated("%1. Please check your internet connection.\nIf the issue persists, contact our support at ")
                            .arg(cloudConnectFailedText())
                        + supportSite + QLatin1Char('.'));
    } else {
        messages.append(translated("Unknown error #%1 occurred during upload. Contact our support at ").arg(status)
                        + supportSite + QLatin1Char('.'));
    }
    return messages;
}

QString cloudConnectFailedText() { return QStringLiteral("Couldn't connect to Velmora Cloud server"); }

QString transferFailedText(const QString& uploaderMessage)
{
    return QStringLiteral("File upload failed:\n%1").arg(uploaderMessage);
}

// An empty list still gives one line break.
QString consoleErrorMessage(const QStringList& texts)
{
    return texts.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// The cut is examined before the error code, so a request given up on this side is described by
// that reason and not by the network error it ended with.
QString failedRequestText(const QNetworkReply* reply)
{
    if (!reply) return {};
    const QString address = ServiceAddress::shown(reply->url());
    switch (replyCut(reply)) {
    case ReplyCut::Silence:
        // Dividing by 1000.0 keeps fractions: 2500 ms reads as 2.5 s, where a whole-number
        // division would say 2.
        return QStringLiteral("Nothing moved for %1 s: the connection to %2 was given up")
            .arg(replyStallMilliseconds(reply) / 1000.0)
            .arg(address);
    case ReplyCut::TooLarge:
        return QStringLiteral("The answer of %1 was too large (more than %2 MB) and was refused")
            .arg(address)
            .arg(ReplyWatch::answerLimitBytes / (1024 * 1024));
    case ReplyCut::None: break;
    }
    switch (reply->error()) {
    case QNetworkReply::SslHandshakeFailedError:
        if (answeredInPlain(reply))
            return QStringLiteral("%1 did not answer with a secure connection (the server may speak plain HTTP only)")
                .arg(address);
        return QStringLiteral("The secure connection to %1 was refused: %2").arg(address, shownErrorString(reply));
    case QNetworkReply::InsecureRedirectError: {
        const QUrl asked = reply->request().url();
        // Location may be relative, so it is resolved against the address asked: "/login" becomes
        // a path on the same host.
        const QUrl target = asked.resolved(QUrl(QString::fromUtf8(reply->rawHeader("Location"))));
        return QStringLiteral("%1 redirected the request to another origin (%2); the redirect was refused")
            .arg(ServiceAddress::shown(asked), ServiceAddress::shown(target));
    }
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("%1 closed the connection without an answer").arg(address);
    case QNetworkReply::UnknownNetworkError:
        // What the network layer says of a connection the server closed
        // while the request was still being sent.
        if (reply->errorString() == QLatin1String("Unknown error"))
            return QStringLiteral("%1 closed the connection before the request was sent whole").arg(address);
        return {};
    default: return {};
    }
}

// A redirect can make the final address differ from the requested one, so both are replaced. Each
// is looked for decoded, fully encoded and in display form (without the password), because the
// quoted spelling can be any of these and a missed one would stay in the text whole.
QString shownErrorString(const QNetworkReply* reply)
{
    if (!reply) return {};
    QString text = reply->errorString();
    for (const QUrl& address : {reply->request().url(), reply->url()}) {
        for (const QString& whole : {address.toString(), address.toString(QUrl::FullyEncoded), address.toDisplayString()})
            text.replace(whole, ServiceAddress::shown(address));
    }
    return text;
}

QString noUploadAddressText(const QUrl& answeredBy)
{
    return QStringLiteral("The answer of %1 holds no upload address (\"upload_url\")")
        .arg(ServiceAddress::shown(answeredBy));
}
