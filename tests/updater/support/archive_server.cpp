/*
 * Answers HTTP requests on a loopback port from a table of files held in memory. Each connection
 * is wired to answer(), which waits for a whole request head, notes the path and writes the stored
 * reply, then closes unless the reply is to stall. All of it runs from Qt signals, so the owning
 * thread has to keep its event loop turning.
 */
#include "support/archive_server.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace updatertest {

ArchiveServer::ArchiveServer(QObject* parent) : QObject(parent), server_(new QTcpServer(this))
{
    server_->listen(QHostAddress::LocalHost, 0);
    connect(server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

ArchiveServer::~ArchiveServer() = default;

quint16 ArchiveServer::port() const
{
    return server_->serverPort();
}

QString ArchiveServer::address(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void ArchiveServer::serve(const QString& path, const ServedFile& file)
{
    files_.insert(path, file);
}

void ArchiveServer::serveFolder(const QString& folder)
{
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files)) {
        QFile file(entry.filePath());
        // The content is read now, so later changes in the folder are not served.
        if (file.open(QIODevice::ReadOnly)) serve(QLatin1Char('/') + entry.fileName(), {file.readAll()});
    }
}

void ArchiveServer::answer(QTcpSocket* socket)
{
    // readyRead can come again after the reply has begun; one connection gets one answer.
    if (socket->property("answered").toBool()) return;
    // peek() leaves the bytes in the socket, so a head that arrives in pieces is seen from its
    // start each time.
    const QByteArray head = socket->peek(socket->bytesAvailable());
    if (!head.contains("\r\n\r\n")) return;
    socket->setProperty("answered", true);
    // "GET /a.tar.gz?t=1 HTTP/1.1" gives "/a.tar.gz": the query takes no part in the lookup or in
    // requestedPaths().
    const QString path = QString::fromLatin1(head.split(' ').value(1)).section(QLatin1Char('?'), 0, 0);
    requested_ << path;
    const auto found = files_.constFind(path);
    if (found == files_.cend()) {
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found");
        socket->disconnectFromHost();
        return;
    }
    QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n";
    if (found->withLength) reply += "Content-Length: " + QByteArray::number(found->body.size()) + "\r\n";
    reply += found->headers;
    reply += "\r\n";
    // Copied because the timer below runs later, when serve() may have changed the table that
    // `found` points into.
    const QByteArray body = found->body;
    if (!found->stallHalfway && !found->pauseHalfway) {
        socket->write(reply + body);
        socket->disconnectFromHost();
        return;
    }
    const qsizetype half = body.size() / 2;
    socket->write(reply + body.left(half));
    const bool stall = found->stallHalfway;
    // With the socket as context, the timer is dropped if the client leaves and the socket is
    // deleted first. When both flags are set, stalling wins.
    QTimer::singleShot(300, socket, [socket, body, half, stall] {
        if (stall) {
            socket->write(body.mid(half, half / 2));  // the rest never comes
            return;
        }
        socket->write(body.mid(half));
        socket->disconnectFromHost();
    });
}

}  // namespace updatertest
