#pragma once
// A usage-event collector on 127.0.0.1 for the tests of the analytics
// service and the programs that send events. It answers POST /mp/collect
// with 204 and keeps every body it receives; other paths get 404. Plain
// HTTP, or TLS with a self-signed certificate that a checking client
// refuses. It runs on the thread that made it: an event loop must run for
// it to answer.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include "testkit/gui/scripted_http_server.h"

namespace fixtures {

class EventCollector {
public:
    explicit EventCollector(ScriptedHttpServer::Transport transport = ScriptedHttpServer::Transport::Plain);

    bool listening() const { return server_.listening(); }
    // The measurement origin to configure: "http://127.0.0.1:<port>".
    QString origin() const { return server_.origin(); }

    // Every request that reached the server, of any path, oldest first.
    QList<ReceivedRequest> requests() const { return server_.requests(); }
    // The bodies posted to /mp/collect, oldest first.
    QList<QByteArray> bodies() const;
    // The one event object of each posted body ("name" and "params").
    QList<QJsonObject> events() const;
    QStringList eventNames() const;
    // The first event of that name; empty when none arrived.
    QJsonObject event(const QString& name) const;
    // Runs the event loop until `count` requests arrived; false on timeout.
    bool waitForRequests(int count, int timeoutMilliseconds = kBackstopMs) const
    {
        return server_.waitForRequests(count, timeoutMilliseconds);
    }

    // The server underneath, for its request signal.
    ScriptedHttpServer& server() { return server_; }

private:
    ScriptedHttpServer server_;
};

}  // namespace fixtures
