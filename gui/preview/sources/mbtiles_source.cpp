/*
 * Shows an MBTiles database as a preview source. When the base's `init` calls `buildTileJSON`, it
 * opens the database for a moment, fills the document from the map `readMetadata` returns, sets
 * the extent from the document's bounds and adds the tile URL. `readTile` does not share that
 * connection: it passes the file's path, the table name and the tile's position to
 * `readStoredTile`. The size and the vector flag come from the cached document, so they count only
 * after `init`.
 */
#include "preview/sources/mbtiles_source.h"

#include <cmath>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QSqlRecord>

#include "preview/sources/tile_set_connection.h"

namespace {

constexpr double kEarthRadius = 6378137.0;

// Web Mercator metres of a WGS84 point; false where the projection has none.
bool toWebMercator(double lon, double lat, double* x, double* y)
{
    // Longitude 180 gives x = 6378137 * pi, about 20037508.34; latitude 0 gives tan(pi/4) = 1,
    // whose logarithm puts y at about 0. A latitude of 100 makes the tangent negative and y NaN,
    // which the last line reports as false.
    constexpr double degrees = M_PI / 180.0;
    *x = kEarthRadius * lon * degrees;
    *y = kEarthRadius * std::log(std::tan(M_PI / 4.0 + lat * degrees / 2.0));
    return std::isfinite(*x) && std::isfinite(*y);
}

// The metadata rows as a key-to-value map; the "json" row adds its
// top-level keys.
QVariantMap readMetadata(QSqlDatabase& database)
{
    QVariantMap map;
    QSqlQuery query(database);
    if (!query.exec(QStringLiteral("SELECT * FROM metadata WHERE name IN ('name', 'description', 'legend', "
                                   "'attribution',   'version', 'minzoom', 'maxzoom', 'bounds', 'scheme', 'center', "
                                   "'format', 'json', 'scale');")))
        return map;
    while (query.next()) {
        const QString key = query.value(QStringLiteral("name")).toString();
        const QVariant value = query.value(QStringLiteral("value"));
        if (key != QLatin1String("json")) {
            map.insert(key, value);
            continue;
        }
        const QVariantMap json = QJsonDocument::fromJson(value.toString().toLatin1()).object().toVariantMap();
        for (auto it = json.cbegin(); it != json.cend(); ++it) map.insert(it.key(), it.value());
    }
    if (!map.contains(QStringLiteral("minzoom")) || !map.contains(QStringLiteral("maxzoom"))) {
        QSqlQuery zooms(database);
        if (zooms.exec(QStringLiteral("SELECT min(zoom_level), max(zoom_level) FROM tiles")) && zooms.next()) {
            map.insert(QStringLiteral("minzoom"), zooms.value(0).toInt());
            map.insert(QStringLiteral("maxzoom"), zooms.value(1).toInt());
        }
    }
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

// Waits here, while this class's members and its `readTile` still exist for the running reads; the
// base destructor would wait only after they are gone.
MBTilesSource::~MBTilesSource() { retire(); }

QByteArray* MBTilesSource::readTile(int z, int x, int y, int requestNumber)
{
    return readStoredTile(filepath(), QStringLiteral("tiles"), z, x, y, requestNumber);
}

int MBTilesSource::width() const { return 256 << tileJSON().maxzoom(); }

int MBTilesSource::height() const { return width(); }

bool MBTilesSource::isVector() const { return tileJSON().isVector(); }

TileJSON MBTilesSource::buildTileJSON()
{
    TileJSON document;
    {
        TileSetConnection connection(filepath());
        if (!connection.isOpen()) failTileSet(QStringLiteral("Can't open database ") + filepath());
        const QVariantMap map = readMetadata(connection.database());
        if (map.contains(QStringLiteral("scale"))) setScale(map.value(QStringLiteral("scale")).toDouble());
        // With an empty map the document keeps its default values, and the steps after this block
        // work from those.
        if (!map.isEmpty()) document.fromVariant(map);
    }
    setExtentFrom(document.bounds());
    // Only %1 and %2 are replaced: uid "ab12" and format "png" give a path of
    // "/sources/ab12/{z}/{x}/{y}.png", with the braces left for the reader of the document to fill
    // in.
    document.addTile(baseUrl() + QStringLiteral("/sources/%1/{z}/{x}/{y}.%2").arg(uid(), document.format()));
    return document;
}

void MBTilesSource::setExtentFrom(const TileJSON::TileBounds& bounds)
{
    double west = 0, south = 0, east = 0, north = 0;
    // Both corners go into locals first, so a corner that fails leaves `mapExtent_` and `extent_`
    // as they were.
    if (!toWebMercator(bounds.west, bounds.south, &west, &south) ||
        !toWebMercator(bounds.east, bounds.north, &east, &north))
        return;
    QStringList numbers;
    // Fixed notation keeps large values free of exponents; the order is west, south, east, north.
    for (double value : {west, south, east, north}) numbers << QString::number(value, 'f', 9);
    mapExtent_ = QStringLiteral("[%1]").arg(numbers.join(QStringLiteral(", ")));
    extent_ = QRectF();
    // North goes to top although it is the larger number, as in the base's `extentRect`: south 0
    // and north 5 give a height() of -5.
    extent_.setLeft(west);
    extent_.setBottom(south);
    extent_.setRight(east);
    extent_.setTop(north);
}
