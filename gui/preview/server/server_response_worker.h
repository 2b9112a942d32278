#pragma once
// Answers one connection of the tile server on the server's request pool:
// reads the request line and headers (at most 8 KiB, within 5 s, else the
// connection is closed), refuses requests for any host but the server's own
// loopback name and port, routes the rest and writes one reply with
// "Connection: close".

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

#include "preview/sources/base/worker.h"

class TileServer;

// A reply's body and content type; an empty body is answered 404, and an
// unavailable one (a tile whose read did not end in time) 503, to be asked
// again later.
struct ServerReply {
    QByteArray body;
    QString contentType;
    bool unavailable = false;
};

class ServerResponseWorker : public Worker {
    Q_OBJECT

public:
    ServerResponseWorker(qintptr socketDescriptor, TileServer* server);

    void run() override;

    // The full reply bytes for a body and content type.
    static QByteArray replyBytes(const ServerReply& reply);

private:
    qintptr socketDescriptor_;
    TileServer* server_;
};

// The reply to one request line; null (no reply, connection closed) for
// a method other than GET.
std::optional<ServerReply> answerRequestLine(const QByteArray& line, const TileServer& server);

// Whether the header lines name exactly one Host, and that host is
// 127.0.0.1, localhost or [::1] with the port given.
bool isOwnHost(const QList<QByteArray>& headerLines, quint16 port);
