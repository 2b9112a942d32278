// velmora-event-collector: a usage-event collector on 127.0.0.1. It prints
// its origin (the value for "services/measurement") on the first line, then
// one line per event posted to /mp/collect: the event's name and the
// body's client id separated by a blank ("engine-start {…}"), and serves
// until it is stopped.

#include <iostream>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "testkit/gui/event_collector.h"

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    fixtures::EventCollector collector;
    if (!collector.listening()) {
        std::cerr << "velmora-event-collector: could not listen on 127.0.0.1\n";
        return 1;
    }
    QObject::connect(&collector.server(), &fixtures::ScriptedHttpServer::requestReceived,
                     [](const fixtures::ReceivedRequest& request) {
                         if (request.path() != "/mp/collect") return;
                         const QJsonObject body = QJsonDocument::fromJson(request.body).object();
                         const QString name =
                             body.value(QLatin1String("events")).toArray().at(0).toObject().value(QLatin1String("name")).toString();
                         std::cout << name.toStdString() << ' '
                                   << body.value(QLatin1String("client_id")).toString().toStdString() << std::endl;
                     });
    std::cout << collector.origin().toStdString() << std::endl;
    return application.exec();
}
