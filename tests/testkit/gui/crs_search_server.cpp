/*
 * Listens on a loopback port, reads just the request line of each connection, and answers once
 * before closing it. The request is recorded and its answer chosen on arrival; a timer then sends
 * that answer after its delay. Hit lists are built with GDAL's own WKT for the coordinate systems,
 * apart from one entry made unreadable on purpose. Waiting for requests runs the event loop,
 * because the same thread also has to serve them.
 */
#include "testkit/gui/crs_search_server.h"

#include <cpl_conv.h>
#include <ogr_spatialref.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace fixtures {

namespace {

QString wktOf(int epsg)
{
    OGRSpatialReference srs;
    srs.importFromEPSG(epsg);
    char* raw = nullptr;
    srs.exportToWkt(&raw);
    // The text is copied before the buffer is released; GDAL allocated it, so it must go back
    // through CPLFree.
    const QString wkt = QString::fromUtf8(raw);
    CPLFree(raw);
    return wkt;
}

QJsonObject hit(int code, const QString& name, const QString& wkt, double accuracy)
{
    return QJsonObject{{"id", QJsonObject{{"authority", "EPSG"}, {"code", code}}},
                       {"kind", "CRS-GEOGCRS"},
                       {"name", name},
                       {"area", QStringLiteral("Area of %1").arg(name)},
                       {"unit", "degree (supplier to define representation)"},
                       {"accuracy", accuracy},
                       {"exports", QJsonObject{{"wkt", wkt}, {"proj4", "+proj=longlat +datum=WGS84 +no_defs"}}},
                       {"default_transformation", QJsonObject{{"code", 1149}}}};
}

// The first hit has two transformations: one with a WKT of its own, one
// whose WKT does not read.
QJsonObject firstHit()
{
    // This system ends up with no "accuracy" field at all, while its two transformations carry 1
    // and 0.5, so a reader meets both the absent and the present case.
    QJsonObject system = hit(4326, "WGS 84", wktOf(4326), 0);
    system.remove("accuracy");
    system["transformations"] = QJsonArray{hit(4258, "ETRS89 to WGS 84 (1)", wktOf(4258), 1),
                                           hit(1, "Broken transformation", "not a WKT", 0.5)};
    return system;
}

QByteArray response(int status, const QByteArray& type, const QByteArray& body)
{
    // The length is counted in bytes of the encoded body, and the close header matches the
    // disconnect that follows each answer.
    return "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Error")
           + "\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size())
           + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

CrsSearchServer::CrsSearchServer(QObject* parent) : QObject(parent)
{
    // Port 0 lets the system pick a free port, which is read back when the base address is built.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is drained.
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString CrsSearchServer::base() const
{
    return QStringLiteral("http://127.0.0.1:%1/coordinates/").arg(server_.serverPort());
}

bool CrsSearchServer::waitForRequests(int count, int timeoutMilliseconds) const
{
    // Each pass handles events for up to about 20 ms, and requests are recorded during it. The
    // final comparison also counts one that came in the last pass. With a timeout of 0 no events
    // run and only the present count is tested.
    const QDeadlineTimer deadline(timeoutMilliseconds);
    while (requests_.size() < count && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return requests_.size() >= count;
}

QByteArray CrsSearchServer::hitsBody(int total, int limit)
{
    QJsonArray results;
    // A total of 40 with a limit of 10 gives 10 results but still reports 40. A missing limit
    // reads as 0 and gives an empty list. After the special first entry, entry 1 has code 32601,
    // name "Hit 1" and accuracy 1.
    const int count = qMin(total, limit);
    for (int i = 0; i < count; ++i)
        results.append(i == 0 ? firstHit() : hit(32600 + i, QStringLiteral("Hit %1").arg(i), wktOf(3857), i));
    return QJsonDocument(QJsonObject{{"total", total}, {"results", results}}).toJson(QJsonDocument::Compact);
}

void CrsSearchServer::readRequest(QTcpSocket* socket)
{
    // More data can arrive after the request line, so the mark on the socket prevents a second
    // answer; until a whole line is there, the next arrival tries again.
    if (socket->property("answered").toBool() || !socket->canReadLine()) return;
    const QList<QByteArray> line = socket->readLine().trimmed().split(' ');
    socket->setProperty("answered", true);
    const QString target = line.size() >= 2 ? QString::fromLatin1(line.at(1)) : QString();
    requests_.append(target);
    // Taken now and not when the delay ends, so the script follows the order of requests even if a
    // later answer is sent sooner.
    const Answer next = script_.isEmpty() ? defaultAnswer_ : script_.dequeue();
    // The socket is the timer's context: if the client leaves and the socket is deleted during the
    // delay, the answer is dropped.
    QTimer::singleShot(next.delayMilliseconds, socket, [this, socket, next, target] {
        const QUrlQuery query(QUrl(target).query());
        const int limit = query.queryItemValue(QStringLiteral("limit")).toInt();
        switch (next.kind) {
        case Kind::Hits: socket->write(response(200, "application/json", hitsBody(next.total, limit))); break;
        case Kind::Malformed: socket->write(response(200, "text/html", "<html>busy</html>")); break;
        case Kind::Error: socket->write(response(500, "text/plain", "internal error")); break;
        }
        // Closes only after the pending bytes have been written.
        socket->disconnectFromHost();
    });
}

}  // namespace fixtures
