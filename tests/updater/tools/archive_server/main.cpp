// velmora-archive-server FOLDER
// Serves the files of FOLDER on 127.0.0.1 (a port of the system's choice,
// printed as "port N") until it is ended.

#include <cstdio>

#include <QCoreApplication>

#include "support/archive_server.h"

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmora-archive-server FOLDER\n");
        return 2;
    }
    updatertest::ArchiveServer server;
    server.serveFolder(QString::fromLocal8Bit(argv[1]));
    std::printf("port %u\n", static_cast<unsigned>(server.port()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}
