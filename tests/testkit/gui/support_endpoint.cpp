/*
 * Plays the receiving end for signed or token-bearing POST requests. The constructor hooks
 * answer() into the scripted HTTP server; answer() sorts out unknown paths, checks the token or
 * calls verifySignature(), records and announces the request, and only then refuses it or takes a
 * reply from the path's queue. Tests fill those queues beforehand through script().
 */
#include "testkit/gui/support_endpoint.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>

namespace fixtures {

namespace {

// The quoted parameters of a "Signature" Authorization value.
QHash<QString, QString> signatureParameters(const QByteArray& authorization)
{
    QHash<QString, QString> parameters;
    const QString text = QString::fromUtf8(authorization);
    if (!text.startsWith(QLatin1String("Signature "))) return parameters;
    // A value such as keyId="k1",algorithm="hmac-sha256" gives two entries; a parameter without
    // quotes does not match and is left out. A repeated name keeps its last value.
    static const QRegularExpression pair(QStringLiteral(R"re((\w+)="([^"]*)")re"));
    for (auto it = pair.globalMatch(text.mid(10)); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        parameters.insert(match.captured(1), match.captured(2));
    }
    return parameters;
}

QString hostWithoutPort(const QByteArray& host)
{
    const QString text = QString::fromLatin1(host);
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    return colon > 0 && !text.endsWith(QLatin1Char(']')) ? text.left(colon) : text;
}

ScriptedReply refused(const QByteArray& why)
{
    // The text goes into the JSON unescaped, so it must hold no quotes or backslashes.
    return ScriptedReply::json(QByteArrayLiteral("{\"errors\":[{\"message\":\"") + why + QByteArrayLiteral("\"}]}"),
                               401);
}

}  // namespace

SupportEndpoint::SupportEndpoint(QString keyId, QString signingKeyHex, QString token,
                                 ScriptedHttpServer::Transport transport, QObject* parent)
    : QObject(parent),
      server_(transport),
      keyId_(std::move(keyId)),
      key_(QByteArray::fromHex(signingKeyHex.toLatin1())),
      token_(std::move(token))
{
    server_.setHandler([this](const ReceivedRequest& request) { return answer(request); });
}

void SupportEndpoint::script(const QString& path, const ScriptedReply& reply) { scripts_[path].enqueue(reply); }

bool SupportEndpoint::verifySignature(const ReceivedRequest& request, const QString& keyId, const QByteArray& key)
{
    const QHash<QString, QString> parameters = signatureParameters(request.headers.value("authorization"));
    // Computed from the body that arrived and used again in the signing string, which ties the
    // signature to these very bytes.
    const QByteArray digest =
        "SHA-256=" + QCryptographicHash::hash(request.body, QCryptographicHash::Sha256).toBase64();
    if (request.headers.value("digest") != digest) return false;
    if (request.headers.value("content-length").toLongLong() != request.body.size()) return false;
    if (parameters.value(QStringLiteral("keyId")) != keyId ||
        parameters.value(QStringLiteral("algorithm")) != QLatin1String("hmac-sha256") ||
        parameters.value(QStringLiteral("headers")) != QLatin1String("host digest content-length"))
        return false;
    // The lines follow the order named in the "headers" parameter, with no newline after the last.
    // HMAC depends on each byte, so a change here has to match the signer.
    const QByteArray signingString = "host: " + hostWithoutPort(request.headers.value("host")).toUtf8() +
                                     "\ndigest: " + digest + "\ncontent-length: " +
                                     QByteArray::number(request.body.size());
    const QByteArray expected =
        QMessageAuthenticationCode::hash(signingString, key, QCryptographicHash::Sha256).toBase64();
    return parameters.value(QStringLiteral("signature")).toLatin1() == expected;
}

ScriptedReply SupportEndpoint::answer(const ReceivedRequest& request)
{
    const QString path = QString::fromLatin1(request.path());
    if (request.method != "POST" || (path != ticketPath && path != feedbackPath))
        return ScriptedReply::text(404, QByteArrayLiteral("not found"));
    SupportRequest received{request, false, false};
    const QByteArray authorization = request.headers.value("authorization");
    if (authorization.startsWith("Token "))
        received.tokenValid = !token_.isEmpty() && authorization == "Token " + token_.toUtf8();
    else
        received.signatureValid = verifySignature(request, keyId_, key_);
    // Recorded before the refusal, so received() also shows requests that failed their check, but
    // not those answered with 404.
    received_.append(received);
    emit supportRequestReceived(received);
    if (!received.signatureValid && !received.tokenValid) return refused("Invalid signature");
    QQueue<ScriptedReply>& queue = scripts_[path];
    if (queue.isEmpty()) return ScriptedReply::text(200, QByteArray());
    // With replies A and B queued, the requests get A, B, B and so on, since the last entry is
    // read without being removed.
    return queue.size() > 1 ? queue.dequeue() : queue.head();
}

}  // namespace fixtures
