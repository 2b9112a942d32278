#pragma once
// The wire format of the support service's two requests: the ticket of a
// problem report and the product feedback. Requests of users who are not
// signed in carry a SHA-256 digest of the body and an HMAC-SHA256 signature
// over the host, that digest and the body length (the support service's
// protocol: neither the path nor a date is signed). Signed-in feedback
// carries the account token instead.

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace SupportRequests {

// The endpoints under the cloud site's origin.
QUrl ticketUrl(const QUrl& site);
QUrl feedbackUrl(const QUrl& site);

// {"body","requester","subject"} in compact JSON; the report's CR LF and LF
// line ends become "<br>".
QByteArray ticketBody(const QString& reportText, const QString& requester, const QString& subject);
// {"message","product":"engine"}, compact or indented; "<br>" becomes LF.
QByteArray feedbackBody(const QString& text, bool compact);

// "SHA-256=" and the Base64 of the body's SHA-256 hash.
QByteArray digestValue(const QByteArray& body);
// "host: H\ndigest: D\ncontent-length: N" (N counts bytes).
QString signingString(const QString& host, const QByteArray& digest, qsizetype length);
// Base64 of the HMAC-SHA256 of the signing string under the key.
QByteArray signature(const QByteArray& key, const QString& signingString);
// The Authorization value naming the key id and carrying the signature.
QByteArray authorizationValue(const QString& keyId, const QByteArray& signature);

// A POST request to `url` for `body` signed with the key id and the signing
// key given as 64 hexadecimal characters.
QNetworkRequest signedRequest(const QUrl& url, const QByteArray& body, const QString& keyId,
                              const QString& signingKeyHex);
// A POST request for signed-in feedback: the account's Authorization value
// and the program's user agent.
QNetworkRequest tokenRequest(const QUrl& url, const QString& authorization, const QString& userAgent);

// How the support service answered a ticket.
struct TicketOutcome {
    bool accepted = false;
    QStringList errors;  // on failure, never empty
};
// Accepted only for status 200 with an empty body. Otherwise the non-empty
// "message" texts of the body's "errors" array, in order; "Failed to send
// message from the server" for an empty body; the network layer's
// description when nothing else is left.
TicketOutcome readTicketReply(int status, const QByteArray& body, const QString& networkError);

}  // namespace SupportRequests
