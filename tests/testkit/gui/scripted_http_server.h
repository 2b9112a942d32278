#pragma once
// A scripted HTTP server on 127.0.0.1 for the tests of the program's
// network clients. Each path answers from its own script (the next reply
// in line; the last one repeats), else from a handler, else with 404.
// A reply may come late, never (a silent server), or not at all with the
// connection closed. With TLS the server presents a self-signed
// certificate made when it starts, so a client that checks certificates
// must refuse it. It runs on the thread that made it: an event loop must
// run for it to answer.

#include <functional>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QQueue>
#include <QString>
#include <QTemporaryDir>

#include <memory>

#include "testkit/backstop.h"

class QTcpServer;
class QTcpSocket;

namespace fixtures {

struct ScriptedReply {
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;  // sent after the status line
    int delayMilliseconds = 0;
    bool silent = false;        // keeps the connection open and never answers
    bool closeWithoutReply = false;
    // Made-up body bytes sent after `body`, in pieces as the client takes
    // them ('x' each); -1: without end (and without Content-Length).
    qint64 streamedBytes = 0;
    // Each line of the head after a wait of its own.
    int headerIntervalMilliseconds = 0;

    static ScriptedReply json(const QByteArray& body, int status = 200);
    static ScriptedReply text(int status, const QByteArray& body);
    static ScriptedReply html(int status, const QByteArray& body);
    static ScriptedReply redirect(const QByteArray& location, int status = 302);
    static ScriptedReply silence();
    // JSON that starts with `start` and never ends.
    static ScriptedReply endless(const QByteArray& start);
    // `start`, then 'x' up to `bytes` in all, with Content-Length.
    static ScriptedReply large(const QByteArray& start, qint64 bytes);
    // `reply` with its head sent one line every `milliseconds`, padded with
    // lines of its own until the head lasts at least `lastingMilliseconds`.
    static ScriptedReply trickled(ScriptedReply reply, int milliseconds, int lastingMilliseconds = 0);
};

struct ReceivedRequest {
    QByteArray method;
    QByteArray target;  // path and query as sent
    QHash<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;

    QByteArray path() const;
};

class ScriptedHttpServer : public QObject {
    Q_OBJECT

public:
    enum class Transport { Plain, SelfSignedTls };
    using Handler = std::function<ScriptedReply(const ReceivedRequest&)>;

    // Listens on `port` (0: any free port).
    explicit ScriptedHttpServer(Transport transport = Transport::Plain, QObject* parent = nullptr,
                                quint16 port = 0);
    ~ScriptedHttpServer() override;

    bool listening() const;
    quint16 port() const;
    // "http://127.0.0.1:<port>" (or https) followed by `path`.
    QString origin(const QString& path = {}) const;

    // Adds a reply to the script of a path (without the query).
    void route(const QString& path, const ScriptedReply& reply);
    // Answers every request whose path has no script.
    void setHandler(Handler handler) { handler_ = std::move(handler); }

    QList<ReceivedRequest> requests() const { return requests_; }
    // The made-up body bytes written so far (see `streamedBytes`).
    qint64 streamedBytesSent() const { return streamedSent_; }
    // The paths of the received requests, oldest first.
    QStringList paths() const;
    // Runs the event loop until `count` requests arrived; false on timeout.
    bool waitForRequests(int count, int timeoutMilliseconds = kBackstopMs) const;

signals:
    void requestReceived(const fixtures::ReceivedRequest& request);

private:
    void accept();
    void readFrom(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const ReceivedRequest& request);
    void trickle(QTcpSocket* socket, const ScriptedReply& reply);
    void stream(QTcpSocket* socket, const ScriptedReply& reply);
    ScriptedReply replyFor(const ReceivedRequest& request);
    bool makeCertificate();

    Transport transport_;
    std::unique_ptr<QTcpServer> server_;
    QTemporaryDir certificateFolder_;
    QHash<QString, QQueue<ScriptedReply>> scripts_;
    Handler handler_;
    QList<ReceivedRequest> requests_;
    qint64 streamedSent_ = 0;
};

}  // namespace fixtures
