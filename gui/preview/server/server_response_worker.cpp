/*
 * Serves one connection from accepted socket to closed socket with blocking calls. The request
 * head is read line by line, its Host is checked against the server's port, and the request line
 * is then routed to a reply, which is turned into bytes and written. A connection that fails
 * before the reply is aborted without an answer.
 */
#include "preview/server/server_response_worker.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QTcpSocket>

#include "preview/server/tile_server.h"

namespace {

constexpr qint64 maxRequestHead = 8 * 1024;
constexpr int requestHeadWaitMs = 5000;
constexpr int disconnectWaitMs = 1000;

enum class HeadResult { Complete, Incomplete, Refused };

// Reads the request line and the header lines up to the empty line, within
// the deadline: Refused when they do not come in time or grow beyond the
// limit, Incomplete when the peer ended first.
HeadResult readRequestHead(QTcpSocket& socket, QList<QByteArray>* lines)
{
    const QDeadlineTimer deadline(requestHeadWaitMs);
    // One byte above the limit, so that an endless line without a line break can reach 8193
    // buffered bytes and be refused below; with a buffer of exactly 8192 it would only end at the
    // deadline.
    socket.setReadBufferSize(maxRequestHead + 1);
    qint64 size = 0;
    for (;;) {
        while (!socket.canReadLine()) {
            if (size + socket.bytesAvailable() > maxRequestHead) return HeadResult::Refused;
            if (deadline.hasExpired()) return HeadResult::Refused;
            // At least 1 ms, so the wait is never given zero or a negative time, which Qt takes as
            // no time limit. A timeout while still connected goes back to the deadline check.
            if (!socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) {
                if (socket.state() != QAbstractSocket::ConnectedState) return HeadResult::Incomplete;
            }
        }
        const QByteArray line = socket.readLine();
        size += line.size();
        if (size > maxRequestHead) return HeadResult::Refused;
        const QByteArray content = line.trimmed();
        if (content.isEmpty() && !lines->isEmpty()) return HeadResult::Complete;
        lines->append(line);
        // A blank first line is kept and ends the head, so a Complete result holds at least one
        // line and run() may take the first.
        if (content.isEmpty()) return HeadResult::Complete;
    }
}

}  // namespace

// Zero Host lines or more than one give false, so a second Host cannot override the first. The
// port must be written out: with port 8080, "LocalHost:8080" passes and "localhost" does not.
bool isOwnHost(const QList<QByteArray>& headerLines, quint16 port)
{
    QByteArray host;
    int hosts = 0;
    for (const QByteArray& line : headerLines) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed().toLower() != "host") continue;
        host = line.mid(colon + 1).trimmed().toLower();
        ++hosts;
    }
    if (hosts != 1) return false;
    const QByteArray suffix = ':' + QByteArray::number(port);
    if (!host.endsWith(suffix)) return false;
    const QByteArray name = host.chopped(suffix.size());
    return name == "127.0.0.1" || name == "localhost" || name == "[::1]";
}

ServerResponseWorker::ServerResponseWorker(qintptr socketDescriptor, TileServer* server)
    : socketDescriptor_(socketDescriptor), server_(server)
{
}

QByteArray ServerResponseWorker::replyBytes(const ServerReply& reply)
{
    // Tested before the body, because an unavailable reply has an empty body too and would
    // otherwise become a 404.
    if (reply.unavailable) {
        return QByteArrayLiteral("HTTP/1.1 503 Service Unavailable\r\n"
                                 "Retry-After: 1\r\n"
                                 "Content-Length: 0\r\n"
                                 "Connection: close\r\n"
                                 "\r\n");
    }
    if (reply.body.isEmpty()) {
        return QByteArrayLiteral("HTTP/1.0 404 Not Found\r\n"
                                 "Content-Type: text/html; charset=\"utf-8\"\r\n"
                                 "Connection: close\r\n"
                                 "\r\n"
                                 "404 Not Found");
    }
    QByteArray bytes = QStringLiteral("HTTP/1.1 200 OK\r\nContent-Type: %1\r\nContent-Length: %2\r\n"
                                      "Connection: close\r\n")
                           .arg(reply.contentType)
                           .arg(reply.body.size())
                           .toLatin1();
    // 0x1f 0x8b opens a gzip stream. The body is sent still compressed, so Content-Length counts
    // the compressed bytes and the client is told to unpack them.
    if (reply.body.size() > 2 && uchar(reply.body[0]) == 0x1f && uchar(reply.body[1]) == 0x8b)
        bytes += "Content-Encoding: gzip\r\n";
    return bytes + "\r\n" + reply.body;
}

void ServerResponseWorker::run()
{
    // Created here rather than in the constructor, so that the socket belongs to the thread that
    // runs the worker.
    QTcpSocket socket;
    if (!socket.setSocketDescriptor(socketDescriptor_)) {
        qWarning().noquote() << socket.errorString();
        return;
    }
    QList<QByteArray> head;
    if (readRequestHead(socket, &head) != HeadResult::Complete) {
        socket.abort();
        return;
    }
    // A page of another site whose name was pointed at this address names
    // its own host: it reads nothing here.
    if (!isOwnHost(head.mid(1), server_->port())) {
        qWarning("Refused a request for another host");
        socket.abort();
        return;
    }
    const std::optional<ServerReply> reply = answerRequestLine(head.first(), *server_);
    if (!reply) {
        socket.abort();
        return;
    }
    socket.write(replyBytes(*reply));
    socket.flush();
    socket.disconnectFromHost();
    // Closing may finish at once when nothing is left to send, and Qt does not allow this wait on
    // an unconnected socket. Otherwise the wait lets the rest of the reply go out, for up to a
    // second.
    if (socket.state() != QAbstractSocket::UnconnectedState) socket.waitForDisconnected(disconnectWaitMs);
}
