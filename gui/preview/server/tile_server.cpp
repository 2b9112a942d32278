/*
 * Sets up the tile server, hands each incoming connection to a pool thread and lets those threads
 * look up sources by uid. A connection becomes a worker holding the raw server pointer, so the
 * destructor must outlast every worker. Lookups share the source map with the code that adds and
 * removes sources, so they take the mutex.
 */
#include "preview/server/tile_server.h"

#include <QDebug>
#include <QMutexLocker>

#include "app/identity/program_folder.h"
#include "app/utils/temp_folders.h"
#include "preview/server/server_response_worker.h"
#include "preview/server/server_tiles.h"
#include "preview/sources/base/viewer_source.h"

namespace {

StyleLayer whiteBackground()
{
    StyleLayer layer;
    layer.setId(QStringLiteral("background"));
    layer.setType(QStringLiteral("background"));
    layer.setPaint({{QStringLiteral("background-color"), QStringLiteral("#ffffff")}});
    return layer;
}

// "Fonts" in the program's folder as found at its start; none when that
// folder was not found, never one of the working folder.
QString fontsBesideTheProgram()
{
    const QString folder = programFolder().path;
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/Fonts");
}

}  // namespace

TileServer::TileServer(QObject* parent)
    : QTcpServer(parent),
      backgroundLayer_(std::make_shared<StyleLayer>(whiteBackground())),
      spriteImage_(Utils::readFile(QStringLiteral(":/Assets/Application/Viewer/sprite.png"))),
      spriteIndex_(Utils::readFile(QStringLiteral(":/Assets/Application/Viewer/sprite.json"))),
      fontsFolder_(fontsBesideTheProgram()),
      renders_(std::make_shared<TileRenders>())
{
    requests_.setMaxThreadCount(16);
    previewWork_.setPatience(kPreviewPatience, kPreviewOverdue);
}

TileServer::~TileServer()
{
    // Closing first stops new connections from queueing workers; the wait then lets queued and
    // running ones finish before the members they read are destroyed.
    close();
    requests_.waitForDone();
}

void TileServer::setAddress(const QHostAddress& address) { address_ = address; }

void TileServer::setPort(quint16 port) { port_ = port; }

void TileServer::incomingConnection(qintptr socketDescriptor)
{
    // QTcpServer's default would make a socket on this thread; here only the descriptor goes on,
    // and a seventeenth simultaneous connection queues.
    requests_.start(new ServerResponseWorker(socketDescriptor, this));
}

SourceUse TileServer::useSource(const QString& uid) const
{
    QMutexLocker lock(&mutex_);
    // The pointer leads into the map, so the guard is copied out before the lock goes.
    const Kept* kept = served(uid);
    return kept ? SourceUse(kept->guard) : SourceUse();
}

QStringList TileServer::sourceUids() const
{
    QMutexLocker lock(&mutex_);
    QStringList uids;
    for (auto it = sources_.cbegin(); it != sources_.cend(); ++it)
        if (!it->isEmpty() && !it->constLast().guard->retired()) uids.append(it.key());
    return uids;
}

void TileServer::clearCache() { Utils::removeTempRoot(); }
