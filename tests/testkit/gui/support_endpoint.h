#pragma once
// The support service's two endpoints on 127.0.0.1 for the tests of the
// support report and feedback: "/support/create-ticket" and
// "/support/feedback". A request without a token is accepted only when its
// digest and HMAC-SHA256 signature check out under the test key (else 401
// with an "errors" body); a request with "Authorization: Token ..." only
// with the expected token. Accepted requests get the next scripted reply of
// their path (the last one repeats), by default 200 with an empty body.
// Runs on the thread that made it.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QQueue>
#include <QString>

#include "testkit/gui/scripted_http_server.h"

namespace fixtures {

struct SupportRequest {
    ReceivedRequest request;
    bool signatureValid = false;  // digest, length and HMAC all match
    bool tokenValid = false;      // "Token " and the expected token
};

class SupportEndpoint : public QObject {
    Q_OBJECT

public:
    static inline const QString ticketPath = QStringLiteral("/support/create-ticket");
    static inline const QString feedbackPath = QStringLiteral("/support/feedback");

    SupportEndpoint(QString keyId, QString signingKeyHex, QString token = {},
                    ScriptedHttpServer::Transport transport = ScriptedHttpServer::Transport::Plain,
                    QObject* parent = nullptr);

    bool listening() const { return server_.listening(); }
    quint16 port() const { return server_.port(); }
    // "http://127.0.0.1:<port>" (or https): the cloud site of the program.
    QString origin() const { return server_.origin(); }

    void script(const QString& path, const ScriptedReply& reply);
    QList<SupportRequest> received() const { return received_; }
    bool waitForRequests(int count, int timeoutMilliseconds = kBackstopMs) const
    {
        return server_.waitForRequests(count, timeoutMilliseconds);
    }

    // True when the request's Digest matches its body and its Authorization
    // carries the key id and the signature of "host: H\ndigest: D\n
    // content-length: N" under the key (H without the port).
    static bool verifySignature(const ReceivedRequest& request, const QString& keyId, const QByteArray& key);

signals:
    void supportRequestReceived(const fixtures::SupportRequest& request);

private:
    ScriptedReply answer(const ReceivedRequest& request);

    ScriptedHttpServer server_;
    QString keyId_;
    QByteArray key_;
    QString token_;
    QHash<QString, QQueue<ScriptedReply>> scripts_;
    QList<SupportRequest> received_;
};

}  // namespace fixtures
