#include "preview/sources/packages/folder_source.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/framework/special_file.h"
#include "preview/sources/base/web_mercator.h"
#include "preview/sources/packages/tile_set_connection.h"
#include "preview/sources/packages/tile_set_description.h"

namespace {

const QString metadataFile = QStringLiteral("metadata.json");

}  // namespace

FolderSource::FolderSource(QString folder, qintptr port, StyleLayer* backgroundLayer)
    : ViewerSource(std::move(folder), port, backgroundLayer)
{
}

FolderSource::~FolderSource() { retire(); }

bool FolderSource::isTileFolder(const QString& path)
{
    // A FIFO named metadata.json would hold its reader for good.
    return QFileInfo(path).isDir() && QFileInfo(QDir(path).filePath(metadataFile)).isFile();
}

QByteArray* FolderSource::readTile(int z, int x, int y, int)
{
    QFile file(QDir(filepath()).filePath(QStringLiteral("%1/%2/%3.%4").arg(z).arg(x).arg(y).arg(tileJSON().format())));
    auto* data = new QByteArray;
    // A tile the render left out (sparse output) reads as an empty tile; so
    // does a FIFO in a tile's place, which is not opened.
    if (!isSpecialFile(file.fileName()) && file.open(QIODevice::ReadOnly)) *data = file.readAll();
    return data;
}

int FolderSource::width() const { return pyramidSide(tileJSON().maxzoom()); }

int FolderSource::height() const { return width(); }

TileJSON FolderSource::buildTileJSON()
{
    const QString path = QDir(filepath()).filePath(metadataFile);
    const QJsonDocument json = QJsonDocument::fromJson(folderDescription(path));
    if (!json.isObject()) failTileSet(QStringLiteral("Can't read ") + path);
    QVariantMap map = json.object().toVariantMap();
    readZoomLevels(map, path);
    TileJSON document;
    document.fromVariant(map);
    // Folders are written top row first unless their metadata says otherwise.
    if (!map.contains(QStringLiteral("scheme"))) document.setScheme(QStringLiteral("xyz"));
    if (map.contains(QStringLiteral("scale"))) setScale(map.value(QStringLiteral("scale")).toDouble());
    const TileJSON::TileBounds bounds = document.bounds();
    TileJSON::TileBounds metres;
    if (bounds.valid && boundsToWebMercator(bounds, &metres)) {
        extent_ = boundsRect(metres);
        mapExtent_ = boundsText(metres);
    }
    document.addTile(baseUrl() + QStringLiteral("/sources/%1/{z}/{x}/{y}.%2").arg(uid(), document.format()));
    return document;
}
