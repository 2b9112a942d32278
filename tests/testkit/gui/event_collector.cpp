/*
 * Accepts events posted to one path and reads them back from the server's request record. Nothing
 * is stored here: each query filters and parses that record anew, so it reflects all requests
 * recorded up to the call.
 */
#include "testkit/gui/event_collector.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace fixtures {

namespace {

const QString collectPath = QStringLiteral("/mp/collect");

}  // namespace

EventCollector::EventCollector(ScriptedHttpServer::Transport transport) : server_(transport)
{
    server_.setHandler([](const ReceivedRequest& request) {
        const bool collect = request.method == "POST" && request.path() == collectPath.toUtf8();
        // Refused requests are recorded by the server as well, which is why reading the bodies
        // repeats this test.
        return collect ? ScriptedReply::text(204, {}) : ScriptedReply::text(404, "not found");
    });
}

QList<QByteArray> EventCollector::bodies() const
{
    QList<QByteArray> posted;
    for (const ReceivedRequest& request : server_.requests()) {
        if (request.method == "POST" && request.path() == collectPath.toUtf8()) posted.append(request.body);
    }
    return posted;
}

QList<QJsonObject> EventCollector::events() const
{
    QList<QJsonObject> found;
    for (const QByteArray& body : bodies())
        found.append(QJsonDocument::fromJson(body).object().value(QLatin1String("events")).toArray().at(0).toObject());
    return found;
}

QStringList EventCollector::eventNames() const
{
    QStringList names;
    for (const QJsonObject& event : events()) names.append(event.value(QLatin1String("name")).toString());
    return names;
}

QJsonObject EventCollector::event(const QString& name) const
{
    // With repeated names the earliest recorded event is returned.
    for (const QJsonObject& found : events()) {
        if (found.value(QLatin1String("name")).toString() == name) return found;
    }
    return {};
}

}  // namespace fixtures
