// velmora-crs-search-server TOTAL: the scripted coordinate-system search
// service on 127.0.0.1 as a program of its own, answering every search with
// TOTAL hits. It prints its base address on the first line and serves until
// it is stopped.

#include <iostream>

#include <QCoreApplication>

#include "testkit/gui/crs_search_server.h"

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    bool ok = false;
    const int total = argc == 2 ? QString::fromLocal8Bit(argv[1]).toInt(&ok) : 0;
    if (!ok || total < 0) {
        std::cerr << "Usage: velmora-crs-search-server TOTAL\n";
        return 2;
    }
    fixtures::CrsSearchServer server;
    if (server.base().contains(QLatin1String(":0/"))) {
        std::cerr << "velmora-crs-search-server: could not listen on 127.0.0.1\n";
        return 1;
    }
    server.setDefaultAnswer({fixtures::CrsSearchServer::Kind::Hits, total, 0});
    std::cout << server.base().toStdString() << std::endl;
    return application.exec();
}
