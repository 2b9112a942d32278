/*
 * Answers HTTP requests from prepared replies and can misbehave on purpose: late, silent, cut off,
 * line by line or with a huge body. A connection goes from accept to readFrom, which gathers bytes
 * until `parsed` finds a whole request, records and announces it, and calls answer. That asks
 * replyFor for the reply and sends it directly, through trickle or through stream. Each connection
 * serves one request; its buffer and its answered mark live on the socket itself. Replies have to
 * be set up before the request they are meant for arrives, as the choice is made at that moment.
 */
#include "testkit/gui/scripted_http_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <optional>

namespace fixtures {

namespace {

// Names of dynamic properties on each socket, so the state of a connection goes away with its
// socket.
constexpr const char* kBufferProperty = "scriptedBuffer";
constexpr const char* kAnsweredProperty = "scriptedAnswered";

QByteArray reasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 302: return "Found";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// The status line and headers; Content-Length when `length` is not negative.
QByteArray headBytes(const ScriptedReply& reply, qint64 length)
{
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonOf(reply.status) + "\r\n";
    bool typed = false;
    for (const auto& [name, value] : reply.headers) {
        // Header names are compared without regard to case, so a reply's own type in whatever
        // spelling keeps the default one out.
        typed = typed || name.toLower() == "content-type";
        bytes += name + ": " + value + "\r\n";
    }
    if (!typed && !reply.body.isEmpty()) bytes += "Content-Type: application/octet-stream\r\n";
    // With no length given, the client can tell the end of the body only by the close of the
    // connection.
    if (length >= 0) bytes += "Content-Length: " + QByteArray::number(length) + "\r\n";
    return bytes + "Connection: close\r\n\r\n";
}

QByteArray responseBytes(const ScriptedReply& reply) { return headBytes(reply, reply.body.size()) + reply.body; }

// The request in `buffer` once its head and body have arrived.
std::optional<ReceivedRequest> parsed(const QByteArray& buffer)
{
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) return std::nullopt;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    ReceivedRequest request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // A request without Content-Length counts as having no body and is complete once its head is
    // there.
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    // The 4 is the empty line's "\r\n\r\n": with headEnd at 46 and 60 bytes in the buffer, 10 body
    // bytes have arrived. Until there are enough, the caller keeps the buffer and tries again from
    // its start.
    if (buffer.size() - headEnd - 4 < length) return std::nullopt;
    request.body = buffer.mid(headEnd + 4, length);
    return request;
}

}  // namespace

ScriptedReply ScriptedReply::json(const QByteArray& body, int status)
{
    ScriptedReply reply;
    reply.status = status;
    reply.body = body;
    reply.headers = {{"Content-Type", "application/json"}};
    return reply;
}

ScriptedReply ScriptedReply::text(int status, const QByteArray& body)
{
    ScriptedReply reply;
    reply.status = status;
    reply.body = body;
    reply.headers = {{"Content-Type", "text/plain"}};
    return reply;
}

ScriptedReply ScriptedReply::html(int status, const QByteArray& body)
{
    ScriptedReply reply = text(status, body);
    reply.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    return reply;
}

ScriptedReply ScriptedReply::redirect(const QByteArray& location, int status)
{
    ScriptedReply reply;
    reply.status = status;
    reply.headers = {{"Location", location}};
    return reply;
}

ScriptedReply ScriptedReply::silence()
{
    ScriptedReply reply;
    reply.silent = true;
    return reply;
}

ScriptedReply ScriptedReply::endless(const QByteArray& start)
{
    ScriptedReply reply = json(start);
    // Any negative value makes stream() go on without end and leave out Content-Length.
    reply.streamedBytes = -1;
    return reply;
}

ScriptedReply ScriptedReply::large(const QByteArray& start, qint64 bytes)
{
    ScriptedReply reply = json(start);
    // `bytes` counts `start` too: 1000 with a start of 10 leaves 990 to make up. It must not be
    // less than the size of `start`, because a negative rest means an endless body.
    reply.streamedBytes = bytes - start.size();
    return reply;
}

// Pads until the counted lines fill the time: one header gives 3 lines, so at 100 ms each and 500
// ms in all two are added. The first line goes out without a wait, but headBytes adds two lines
// that are not counted here, so the head still lasts long enough. `milliseconds` must be above 0
// when a lasting time is given, or the loop would not end.
ScriptedReply ScriptedReply::trickled(ScriptedReply reply, int milliseconds, int lastingMilliseconds)
{
    reply.headerIntervalMilliseconds = milliseconds;
    // The status line, the headers and the empty line each wait a tick.
    for (qsizetype lines = reply.headers.size() + 2; lines * milliseconds < lastingMilliseconds; ++lines)
        reply.headers.append({"X-Padding-" + QByteArray::number(lines), "line"});
    return reply;
}

QByteArray ReceivedRequest::path() const
{
    const qsizetype query = target.indexOf('?');
    return query < 0 ? target : target.left(query);
}

ScriptedHttpServer::ScriptedHttpServer(Transport transport, QObject* parent, quint16 port)
    : QObject(parent), transport_(transport)
{
    const bool tls = transport_ == Transport::SelfSignedTls;
    // makeCertificate casts server_ to QSslServer, so this choice has to match the transport.
    if (tls) server_ = std::make_unique<QSslServer>();
    else server_ = std::make_unique<QTcpServer>();
    // Runs before listen, so that no client connects without a certificate in place. On failure
    // the server does not listen, which callers see through listening().
    const bool ready = !tls || makeCertificate();
    // The certificate's files are needed only while they are read: a server
    // that is killed (the stand-in programs end by a signal) leaves nothing behind.
    certificateFolder_.remove();
    if (!ready) return;
    // A TLS connection joins the pending queue only after its handshake; this signal waits for
    // that, while newConnection does not.
    connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, &ScriptedHttpServer::accept);
    server_->listen(QHostAddress::LocalHost, port);
}

// Defined here because deleting server_ needs the full QTcpServer type, which the header only
// declares.
ScriptedHttpServer::~ScriptedHttpServer() = default;

bool ScriptedHttpServer::makeCertificate()
{
    if (!certificateFolder_.isValid()) return false;
    const QString key = certificateFolder_.filePath("key.pem");
    const QString certificate = certificateFolder_.filePath("certificate.pem");
    QProcess openssl;
    // Needs the openssl program on the path and blocks the constructor until it ends. "-nodes"
    // leaves the key without a passphrase, so QSslKey can read it; the alternative name matches
    // the address clients connect to, so that the address is no reason for refusal.
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", certificate,
                              "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) return false;
    QFile keyFile(key);
    QFile certificateFile(certificate);
    if (!keyFile.open(QIODevice::ReadOnly) || !certificateFile.open(QIODevice::ReadOnly)) return false;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
    configuration.setLocalCertificate(QSslCertificate(certificateFile.readAll()));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    static_cast<QSslServer*>(server_.get())->setSslConfiguration(configuration);
    return true;
}

bool ScriptedHttpServer::listening() const { return server_->isListening(); }

quint16 ScriptedHttpServer::port() const { return server_->serverPort(); }

QString ScriptedHttpServer::origin(const QString& path) const
{
    const char* scheme = transport_ == Transport::SelfSignedTls ? "https" : "http";
    // The path is filled in last, so that an escape in it such as "%20" is not taken for a place
    // marker.
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(QLatin1String(scheme)).arg(port()).arg(path);
}

void ScriptedHttpServer::route(const QString& path, const ScriptedReply& reply) { scripts_[path].enqueue(reply); }

QStringList ScriptedHttpServer::paths() const
{
    QStringList list;
    for (const ReceivedRequest& request : requests_) list.append(QString::fromUtf8(request.path()));
    return list;
}

bool ScriptedHttpServer::waitForRequests(int count, int timeoutMilliseconds) const
{
    const QDeadlineTimer deadline(timeoutMilliseconds);
    // Requests arrive only while events are processed here, in slices of at most 20 ms so that the
    // deadline is checked often.
    while (requests_.size() < count && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return requests_.size() >= count;
}

void ScriptedHttpServer::accept()
{
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes that came before readyRead was connected may raise no further signal, so they are
        // read now.
        if (socket->bytesAvailable() > 0) readFrom(socket);
    }
}

void ScriptedHttpServer::readFrom(QTcpSocket* socket)
{
    // Anything after the first request is read and thrown away.
    if (socket->property(kAnsweredProperty).toBool()) {
        socket->readAll();
        return;
    }
    const QByteArray buffer = socket->property(kBufferProperty).toByteArray() + socket->readAll();
    socket->setProperty(kBufferProperty, buffer);
    const std::optional<ReceivedRequest> request = parsed(buffer);
    if (!request) return;
    // Marked before the signal and the answer: a slot that runs the event loop could bring
    // readFrom back for this socket, and the request would be answered twice. It is also recorded
    // first, so that a slot finds it in requests().
    socket->setProperty(kAnsweredProperty, true);
    requests_.append(*request);
    emit requestReceived(*request);
    answer(socket, *request);
}

ScriptedReply ScriptedHttpServer::replyFor(const ReceivedRequest& request)
{
    // The last reply stays in the queue: with A and B routed, the answers are A, B, B and so on. A
    // path with a script therefore never reaches the handler.
    auto script = scripts_.find(QString::fromUtf8(request.path()));
    if (script != scripts_.end() && !script->isEmpty())
        return script->size() > 1 ? script->dequeue() : script->head();
    if (handler_) return handler_(request);
    return ScriptedReply::text(404, "not found");
}

void ScriptedHttpServer::answer(QTcpSocket* socket, const ReceivedRequest& request)
{
    const ScriptedReply reply = replyFor(request);
    // The order decides which settings count: silence beats all others, and the delay and
    // closeWithoutReply apply only to a reply that is neither trickled nor streamed.
    if (reply.silent) return;
    if (reply.headerIntervalMilliseconds > 0) return trickle(socket, reply);
    if (reply.streamedBytes != 0) return stream(socket, reply);
    // With the socket as context, the timer does nothing if the client has gone by then.
    QTimer::singleShot(reply.delayMilliseconds, socket, [socket, reply] {
        if (!reply.closeWithoutReply) socket->write(responseBytes(reply));
        // Closes only after the pending bytes are written.
        socket->disconnectFromHost();
    });
}

void ScriptedHttpServer::trickle(QTcpSocket* socket, const ScriptedReply& reply)
{
    // Shared, because the connected copy of sendLine and the direct call below must use up the
    // same bytes.
    auto rest = std::make_shared<QByteArray>(responseBytes(reply));
    auto* timer = new QTimer(socket);
    timer->start(reply.headerIntervalMilliseconds);
    // One line per tick; the last tick sends the empty line and the body.
    const auto sendLine = [socket, timer, rest] {
        const qsizetype end = rest->indexOf("\r\n");
        // An empty line at the front means the head is done: from "A: b\r\n\r\n{}" the first call
        // sends "A: b\r\n", the next one the rest.
        const bool last = end == 0;
        socket->write(last ? *rest : rest->left(end + 2));
        *rest = last ? QByteArray() : rest->mid(end + 2);
        if (!last) return;
        timer->stop();
        socket->disconnectFromHost();
    };
    connect(timer, &QTimer::timeout, socket, sendLine);
    // Sends the first line at once instead of after a tick.
    sendLine();
}

void ScriptedHttpServer::stream(QTcpSocket* socket, const ScriptedReply& reply)
{
    static constexpr qint64 piece = 64 * 1024;
    const bool endless = reply.streamedBytes < 0;
    socket->write(headBytes(reply, endless ? -1 : reply.body.size() + reply.streamedBytes) + reply.body);
    auto left = std::make_shared<qint64>(reply.streamedBytes);
    const auto refill = [this, socket, left, endless] {
        // Tops the socket up to about 256 KiB and waits for bytesWritten before adding more, so
        // that even an endless body takes little memory and moves at the client's pace.
        while (socket->bytesToWrite() < 4 * piece && (endless || *left > 0)) {
            // The last piece may be smaller: 100000 bytes go out as 65536 and 34464.
            const qint64 size = endless ? piece : qMin(piece, *left);
            socket->write(QByteArray(size, 'x'));
            // Counts made-up bytes handed to the socket, without `body`; the client may not have
            // taken them yet.
            streamedSent_ += size;
            if (!endless) *left -= size;
        }
        if (!endless && *left == 0) socket->disconnectFromHost();
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, refill);
    // The first call starts the flow; later ones come from bytesWritten.
    refill();
}

}  // namespace fixtures
