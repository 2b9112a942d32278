// velmora-basemap-site: a map API on 127.0.0.1 that answers every request
// with a TileJSON document named after the request's path, whose tiles lie
// on the same origin (and are answered alike). It prints its
// origin on the first line, then one line per request ("GET <target>"), and
// serves until it is stopped.

#include <iostream>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "testkit/gui/scripted_http_server.h"

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    fixtures::ScriptedHttpServer server;
    if (!server.listening()) {
        std::cerr << "velmora-basemap-site: could not listen on 127.0.0.1\n";
        return 1;
    }
    // The tiles are its own too: a map that shows a document asks nothing
    // of the outside.
    const QString tiles = server.origin(QStringLiteral("/tiles/{z}/{x}/{y}.png"));
    server.setHandler([tiles](const fixtures::ReceivedRequest& request) {
        const QJsonObject tileJson{{"name", QString::fromUtf8(request.path())}, {"tiles", QJsonArray{tiles}}};
        return fixtures::ScriptedReply::json(QJsonDocument(tileJson).toJson(QJsonDocument::Compact));
    });
    QObject::connect(&server, &fixtures::ScriptedHttpServer::requestReceived,
                     [](const fixtures::ReceivedRequest& request) {
                         std::cout << request.method.toStdString() << ' ' << request.target.toStdString()
                                   << std::endl;
                     });
    std::cout << server.origin().toStdString() << std::endl;
    return application.exec();
}
