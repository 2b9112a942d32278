#include "preview/server/server_tiles.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <memory>

#include "app/utils/temp_folders.h"
#include "app/utils/tile_arithmetic.h"
#include "preview/sources/raster/gdal_source.h"
#include "preview/server/tile_server.h"
#include "preview/sources/packages/tile_set_sources.h"

namespace {

constexpr int serverTileSide = 256;

QString tileContentType(const TileJSON& tileJSON)
{
    if (tileJSON.isVector()) return QStringLiteral("application/vnd.mapbox-vector-tile");
    return QStringLiteral("image/") + tileJSON.format();
}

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
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(png) != png.size() || !out.commit())
        qWarning().noquote() << QStringLiteral("Couldn't write tile ") + file;
}

QByteArray readGDALTile(GDALSource& source, const TileAddress& address, const TileServer& server)
{
    const QString folder = Utils::sourceTempDir(source.uid());
    if (folder.isEmpty()) return {};
    const QString file = folder + QStringLiteral("%1/%2/%3.%4").arg(address.z).arg(address.y).arg(address.x).arg(
                                      source.tileJSON().format());
    if (!QFileInfo::exists(file)) server.renderOnce(file, [&] { renderTileFile(source, address, file); });
    QFile tile(file);
    if (!tile.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << QStringLiteral("Couldn't read tile ") + file;
        return {};
    }
    return tile.readAll();
}

}  // namespace

ServerReply tileReply(ViewerSource& source, const TileAddress& address, const TileServer& server)
{
    const TileJSON tileJSON = source.tileJSON();
    if (!inLevels(tileJSON, address)) return {};
    if (qobject_cast<MBTilesSource*>(&source)) return {readPackageTile(source, address), tileContentType(tileJSON)};
    if (auto* gdal = qobject_cast<GDALSource*>(&source))
        return {readGDALTile(*gdal, address, server), QStringLiteral("image/") + tileJSON.format()};
    qWarning("Unkown data source");
    return {};
}
