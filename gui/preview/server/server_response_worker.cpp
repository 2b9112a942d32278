#include "preview/server/server_response_worker.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QTcpSocket>

#include "preview/server/tile_server.h"

namespace {

constexpr qint64 maxRequestLine = 8 * 1024;
constexpr int requestLineWaitMs = 5000;
constexpr int disconnectWaitMs = 1000;

enum class LineResult { Complete, Incomplete, Refused };

// Reads one request line within the deadline: Refused when it does not come
// in time or grows beyond the limit, Incomplete when the peer ended first.
LineResult readRequestLine(QTcpSocket& socket, QByteArray* line)
{
    const QDeadlineTimer deadline(requestLineWaitMs);
    socket.setReadBufferSize(maxRequestLine + 1);
    while (!socket.canReadLine()) {
        if (socket.bytesAvailable() > maxRequestLine) return LineResult::Refused;
        if (deadline.hasExpired()) return LineResult::Refused;
        if (!socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) {
            if (socket.state() != QAbstractSocket::ConnectedState) return LineResult::Incomplete;
        }
    }
    *line = socket.readLine();
    return line->size() > maxRequestLine ? LineResult::Refused : LineResult::Complete;
}

}  // namespace

ServerResponseWorker::ServerResponseWorker(qintptr socketDescriptor, TileServer* server)
    : socketDescriptor_(socketDescriptor), server_(server)
{
}

QByteArray ServerResponseWorker::replyBytes(const ServerReply& reply)
{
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
    if (reply.body.size() > 2 && uchar(reply.body[0]) == 0x1f && uchar(reply.body[1]) == 0x8b)
        bytes += "Content-Encoding: gzip\r\n";
    return bytes + "\r\n" + reply.body;
}

void ServerResponseWorker::run()
{
    QTcpSocket socket;
    if (!socket.setSocketDescriptor(socketDescriptor_)) {
        qWarning().noquote() << socket.errorString();
        return;
    }
    QByteArray line;
    const LineResult result = readRequestLine(socket, &line);
    if (result == LineResult::Refused) {
        socket.abort();
        return;
    }
    const std::optional<ServerReply> reply =
        result == LineResult::Complete ? answerRequestLine(line, *server_) : ServerReply();
    if (!reply) {
        socket.abort();
        return;
    }
    socket.write(replyBytes(*reply));
    socket.flush();
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState) socket.waitForDisconnected(disconnectWaitMs);
}
