// velmora-update-site VERSION: a download server on 127.0.0.1 whose update
// feeds (release, beta and testing channels) offer VERSION for this
// platform, with the installer under /engine/release/. It prints its origin
// on the first line, then one line per request ("METHOD <target>", and for
// a request with a body " <body>" on the same line, line breaks removed),
// and serves until it is stopped. Other paths answer 204.

#include <iostream>

#include <QCoreApplication>

#include "testkit/gui/feed_server.h"

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: velmora-update-site VERSION\n";
        return 2;
    }
    fixtures::FeedServer server;
    if (!server.listening()) {
        std::cerr << "velmora-update-site: could not listen on 127.0.0.1\n";
        return 1;
    }
    const QByteArray feed =
        fixtures::appcast({fixtures::offering(QString::fromLocal8Bit(argv[1]), server.installerUrl())});
    server.setHandler([feed](const fixtures::ReceivedRequest& request) {
        if (!request.path().endsWith("/appcast.xml")) return fixtures::ScriptedReply::text(204, {});
        fixtures::ScriptedReply reply;
        reply.body = feed;
        reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/xml")));
        return reply;
    });
    QObject::connect(&server, &fixtures::ScriptedHttpServer::requestReceived,
                     [](const fixtures::ReceivedRequest& request) {
                         QByteArray line = request.method + ' ' + request.target;
                         if (!request.body.isEmpty()) line += ' ' + QByteArray(request.body).replace('\n', "");
                         std::cout << line.toStdString() << std::endl;
                     });
    std::cout << server.origin().toStdString() << std::endl;
    return application.exec();
}
