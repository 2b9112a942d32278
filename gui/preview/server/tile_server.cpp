#include "preview/server/tile_server.h"

#include "preview/gdal_source.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>

namespace {

QByteArray notFoundReply()
{
    return QByteArrayLiteral("HTTP/1.0 404 Not Found\r\n"
                             "Content-Type: text/html; charset=\"utf-8\"\r\n"
                             "Connection: close\r\n"
                             "\r\n"
                             "404 Not Found");
}

QByteArray jsonReply(const QByteArray& body)
{
    return QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n")
           + "Content-Length: " + QByteArray::number(body.size())
           + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

TileServer::TileServer(QObject* parent) : QTcpServer(parent)
{
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
        }
    });
}

void TileServer::setPort(quint16 port)
{
    qInfo().nospace() << "stand-in TileServer::setPort(" << port << ")";
    port_ = port;
}

void TileServer::answer(QTcpSocket* socket)
{
    if (!socket->canReadLine()) return;
    const QList<QByteArray> words = socket->readLine().simplified().split(' ');
    const QByteArray path = words.size() > 1 ? words.at(1) : QByteArray();
    const QByteArray uids = QJsonDocument(QJsonArray()).toJson(QJsonDocument::Indented);
    socket->write(path == "/" ? jsonReply(uids) : notFoundReply());
    socket->disconnectFromHost();
}

// A preview object that serves nothing yet, so that inputs can be listed.
ViewerSource* TileServer::addSource(Source*, const QString&) { return new GDALSource(); }
