/*
 * Answers a tile request by posting the read to the source's queue and blocking the request's
 * thread until the tile is there or the wait gives up. The read checks the address against the
 * source's levels, then either returns the stored tile or makes sure that a rendered file exists
 * and returns its content. The request and the read share a pending object, so either may end
 * first; reads of the same raster file meet in the render set, so that one renders and the others
 * wait.
 */
#include "preview/server/server_tiles.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSaveFile>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "app/utils/temp_folders.h"
#include "app/utils/tile_arithmetic.h"
#include "preview/sources/raster/gdal_source.h"
#include "preview/sources/base/source_guard.h"
#include "preview/sources/packages/tile_set_sources.h"

namespace {

constexpr int serverTileSide = 256;

QString tileContentType(const TileJSON& tileJSON)
{
    if (tileJSON.isVector()) return QStringLiteral("application/vnd.mapbox-vector-tile");
    return QStringLiteral("image/") + tileJSON.format();
}

// Level z has 2^z tiles a side: at z 2, x and y run from 0 to 3. A negative minimum level admits
// no tile.
bool inLevels(const TileJSON& tileJSON, const TileAddress& address)
{
    if (tileJSON.minzoom() < 0 || int(address.z) < tileJSON.minzoom() || int(address.z) > tileJSON.maxzoom()
        || address.z > 30)
        return false;
    const quint64 side = quint64(1) << address.z;
    return address.x < side && address.y < side;
}

// The stored tile, read read-only: a file that vanished is not created, and
// a failed read answers as a missing tile does (404).
QByteArray readPackageTile(ViewerSource& source, const TileAddress& address)
{
    const std::unique_ptr<QByteArray> tile(source.readTile(int(address.z), int(address.x), int(address.y), 0));
    return tile ? *tile : QByteArray();
}

// Renders the tile into `file` through a temporary name; nothing is written
// when the read fails.
void renderTileFile(GDALSource& source, const TileAddress& address, const QString& file)
{
    // Asked again inside the render turn: another read may have finished the file between the
    // caller's check and this call.
    if (QFileInfo::exists(file)) return;
    QDir().mkpath(QFileInfo(file).absolutePath());
    const QRect window = Utils::tilePixelRect(QSize(source.width(), source.height()), int(address.z),
                                              int(address.x), int(address.y), serverTileSide);
    QString failure;
    const QByteArray png = source.readFittedTile(window, serverTileSide, &failure);
    if (png.isEmpty()) {
        qWarning().noquote() << QStringLiteral("couldn't write to buffer ") + failure;
        return;
    }
    // Readers open a file as soon as it exists, without waiting for a render, so it must appear
    // complete. QSaveFile puts it under its final name at commit, and a failed write leaves no
    // partial tile there.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(png) != png.size() || !out.commit())
        qWarning().noquote() << QStringLiteral("Couldn't write tile ") + file;
}

QByteArray readGDALTile(GDALSource& source, const TileAddress& address, TileRenders& renders)
{
    const QString folder = Utils::sourceTempDir(source.uid());
    if (folder.isEmpty()) return {};
    // The folders run level, row, column: z 5, x 3, y 7 in png becomes "5/7/3.png". The full name
    // is also the key that keeps two reads from rendering the same tile.
    const QString file = folder + QStringLiteral("%1/%2/%3.%4").arg(address.z).arg(address.y).arg(address.x).arg(
                                      source.tileJSON().format());
    if (!QFileInfo::exists(file)) renders.once(file, [&] { renderTileFile(source, address, file); });
    // Opened whether or not the render succeeded. After a failed one there is normally no file, so
    // the result is empty and the request gets a 404.
    QFile tile(file);
    if (!tile.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << QStringLiteral("Couldn't read tile ") + file;
        return {};
    }
    return tile.readAll();
}

ServerReply readTileReply(ViewerSource& source, const TileAddress& address, TileRenders& renders)
{
    const TileJSON tileJSON = source.tileJSON();
    // Must come before the reads below, which cast the address to int and rely on its range.
    if (!inLevels(tileJSON, address)) return {};
    if (qobject_cast<MBTilesSource*>(&source)) return {readPackageTile(source, address), tileContentType(tileJSON)};
    if (auto* gdal = qobject_cast<GDALSource*>(&source))
        return {readGDALTile(*gdal, address, renders), QStringLiteral("image/") + tileJSON.format()};
    qWarning("Unkown data source");
    return {};
}

// A tile a request waits for.
struct PendingTile {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    ServerReply reply;

    // The reply and the flag change under the lock, so the waiting request cannot miss the change
    // between its test and its sleep. Notifying after the unlock lets it wake without blocking on
    // the lock again.
    void finish(ServerReply made)
    {
        {
            const std::lock_guard<std::mutex> held(lock);
            reply = std::move(made);
            done = true;
        }
        ended.notify_all();
    }
};

ServerReply unavailableTileReply()
{
    ServerReply reply;
    reply.unavailable = true;
    return reply;
}

}  // namespace

void TileRenders::once(const QString& file, const std::function<void()>& render)
{
    {
        QMutexLocker lock(&mutex_);
        if (rendering_.contains(file)) {
            while (rendering_.contains(file)) rendered_.wait(&mutex_);
            return;
        }
        rendering_.insert(file);
    }
    // Run without the mutex, so different files can render at the same time.
    render();
    QMutexLocker lock(&mutex_);
    // Removed before the wake, as a waiter that still found the name would go back to sleep.
    rendering_.remove(file);
    rendered_.wakeAll();
}

ServerReply tileReply(const std::shared_ptr<SourceGuard>& source, const TileAddress& address,
                      const std::shared_ptr<TileRenders>& renders, const TileWaitBounds& bounds)
{
    const auto wait = std::make_shared<TileWait>(source, bounds);
    // A wait that gives up from the start posts nothing, so the request is answered 503 at once.
    if (wait->givesUp()) return unavailableTileReply();
    auto pending = std::make_shared<PendingTile>();
    wait->post(
        [pending, source, address, renders] {
            // The source may have gone while the read was queued; that gives an empty reply, a
            // 404, rather than the 503 of a wait that ran out.
            const SourceUse use(source);
            pending->finish(use ? readTileReply(*use.get(), address, *renders) : ServerReply());
        },
        [pending] { pending->finish(ServerReply()); });
    std::unique_lock<std::mutex> held(pending->lock);
    // Wakes at least once per step to ask whether to give up. The flag is tested first, so a tile
    // that is ready is returned even if the time has just run out.
    while (!pending->ended.wait_for(held, bounds.step(), [&pending] { return pending->done; })) {
        // A read that began goes on and keeps its tile file; one that did
        // not is never run.
        if (wait->givesUp()) return unavailableTileReply();
    }
    return pending->reply;
}
