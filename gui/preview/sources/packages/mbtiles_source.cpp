/*
 * Turns the metadata of an MBTiles file into a TileJSON document and a preview style, and reads
 * tiles from its "tiles" table. readMetadata() gathers everything in one map, buildTileJSON()
 * loads that map into the document and derives the extent from the document's bounds, and
 * buildStyleJSON() chooses layers by the finished tileJSON(). Width, height and the vector flag
 * are also asked of tileJSON(), while the extents are members set during the build.
 */
#include "preview/sources/packages/mbtiles_source.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QSet>

#include "preview/sources/packages/tile_set_connection.h"
#include "preview/sources/packages/tile_set_description.h"
#include "preview/sources/base/web_mercator.h"

namespace {

// The metadata rows the preview reads.
const QStringList metadataKeys{QStringLiteral("name"),   QStringLiteral("description"), QStringLiteral("legend"),
                               QStringLiteral("attribution"), QStringLiteral("version"), QStringLiteral("minzoom"),
                               QStringLiteral("maxzoom"), QStringLiteral("bounds"),  QStringLiteral("scheme"),
                               QStringLiteral("center"),  QStringLiteral("format"),  QStringLiteral("json"),
                               QStringLiteral("scale")};

// The metadata rows as a key-to-value map, read within the bound of a
// description; the "json" row adds its top-level keys. SQLite text is UTF-8,
// and so is the JSON read from it: layer names such as "gewässer" arrive
// intact. Raises CommonException naming the file past the bound or for a
// zoom level that would wrap.
QVariantMap readMetadata(const QString& path, QSqlDatabase& database)
{
    QVariantMap map;
    for (const auto& [key, value] : storedDescriptionRows(path, metadataKeys)) {
        if (key != QLatin1String("json")) {
            // A later insert replaces an earlier one, so a key found both in a row of its own and
            // inside the "json" row keeps whichever value was read last.
            map.insert(key, value);
            continue;
        }
        // Text that does not parse as a JSON object gives an empty map, so such a row adds nothing
        // and raises nothing.
        const QVariantMap json = QJsonDocument::fromJson(value.toString().toUtf8()).object().toVariantMap();
        for (auto it = json.cbegin(); it != json.cend(); ++it) map.insert(it.key(), it.value());
    }
    // One missing level is enough to take both from the tiles: a stored minzoom of 3 without a
    // maxzoom, over tiles at levels 2 to 9, ends as 2 and 9.
    if (!map.contains(QStringLiteral("minzoom")) || !map.contains(QStringLiteral("maxzoom"))) {
        QSqlQuery zooms(database);
        if (zooms.exec(QStringLiteral("SELECT min(zoom_level), max(zoom_level) FROM tiles")) && zooms.next()) {
            map.insert(QStringLiteral("minzoom"), zooms.value(0));
            map.insert(QStringLiteral("maxzoom"), zooms.value(1));
        }
    }
    // Done last, so that levels from rows, from the JSON and from the tiles table all pass the
    // same conversion.
    readZoomLevels(map, path);
    return map;
}

}  // namespace

MBTilesSource::MBTilesSource(QObject* parent) : ViewerSource(parent) {}

MBTilesSource::MBTilesSource() : ViewerSource() {}

MBTilesSource::MBTilesSource(QString filepath, qintptr port, StyleLayer* backgroundLayer, QObject* parent)
    : ViewerSource(std::move(filepath), port, backgroundLayer, parent)
{
}

MBTilesSource::MBTilesSource(QString filepath, qintptr port, StyleLayer* backgroundLayer)
    : ViewerSource(std::move(filepath), port, backgroundLayer)
{
}

MBTilesSource::~MBTilesSource() { retire(); }

QByteArray* MBTilesSource::readTile(int z, int x, int y, int requestNumber)
{
    return readStoredTile(filepath(), QStringLiteral("tiles"), z, x, y, requestNumber);
}

int MBTilesSource::width() const { return pyramidSide(tileJSON().maxzoom()); }

int MBTilesSource::height() const { return width(); }

bool MBTilesSource::isVector() const { return tileJSON().isVector(); }

TileJSON MBTilesSource::buildTileJSON()
{
    TileJSON document;
    {
        // The inner block closes the connection as soon as the metadata is in the document; the
        // steps after it need only the document.
        TileSetConnection connection(filepath());
        if (!connection.isOpen()) failTileSet(QStringLiteral("Can't open database ") + filepath());
        const QVariantMap map = readMetadata(filepath(), connection.database());
        if (map.contains(QStringLiteral("scale"))) setScale(map.value(QStringLiteral("scale")).toDouble());
        if (!map.isEmpty()) document.fromVariant(map);
    }
    setExtentFrom(document.bounds());
    // The URL ends in the document's format, so the map has to be loaded first: uid "7" and format
    // "pbf" give "/sources/7/{z}/{x}/{y}.pbf" after the base URL.
    document.addTile(baseUrl() + QStringLiteral("/sources/%1/{z}/{x}/{y}.%2").arg(uid(), document.format()));
    return document;
}

StyleJSON MBTilesSource::buildStyleJSON()
{
    const TileJSON document = tileJSON();
    StyleJSON style = previewStyle(QStringLiteral("MBTiles source"), baseUrl(), uid(), document.isVector());
    if (!document.isVector()) {
        style.setLayers(rasterPreviewLayers(backgroundLayer()));
        return style;
    }
    QSet<QString> layerIds;
    for (const TileVectorLayer& layer : document.vectorLayers()) layerIds.insert(layer.id());
    QList<StyleLayer> kept;
    // Walking the base layers, not the tile set's, keeps their drawing order. A base layer whose
    // source layer the tile set lacks is dropped.
    for (const StyleLayer& layer : baseVectorLayers())
        if (layerIds.contains(layer.sourceLayer())) kept.append(layer);
    style.setLayers(kept);
    return style;
}

void MBTilesSource::setExtentFrom(const TileJSON::TileBounds& bounds)
{
    TileJSON::TileBounds metres;
    // When the bounds cannot be converted, both extents keep their earlier values, which are empty
    // at first.
    if (!boundsToWebMercator(bounds, &metres)) return;
    mapExtent_ = boundsText(metres);
    extent_ = boundsRect(metres);
}
