/*
 * Converts a TileJSON document to and from a variant map and offers its bounds as text or as a
 * rectangle. Reading accepts real JSON lists as well as comma-separated text, which numberList and
 * numberOf bring to the same numbers. The order of reading matters: bounds and lowest zoom come
 * before the centre, which is derived from them when the map has none. Writing leaves out empty
 * texts but keeps lists, zooms, format and areas even at their defaults.
 */
#include "preview/documents/tile_json.h"

namespace {

using TileBounds = TileJSON::TileBounds;

void putIfNotEmpty(QVariantMap& map, const QString& key, const QString& value)
{
    if (!value.isEmpty()) map.insert(key, value);
}

// A missing key keeps the field's present value, whereas a key with an empty text clears it.
void readIfPresent(const QVariantMap& map, const QString& key, QString& field)
{
    if (map.contains(key)) field = map.value(key).toString();
}

QVariantList boundsList(const TileBounds& bounds)
{
    return {bounds.west, bounds.south, bounds.east, bounds.north};
}

// A list of numbers, or the comma-separated text MBTiles metadata holds.
QVariantList numberList(const QVariant& value)
{
    // The text "10,40,20,50" gives four text parts, which numberOf converts later; a missing value
    // gives an empty list.
    if (value.typeId() != QMetaType::QString) return value.toList();
    QVariantList parts;
    for (const QString& part : value.toString().split(QLatin1Char(','))) parts.append(part);
    return parts;
}

// Text that is not a number yields 0 and no error.
double numberOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString) return value.toString().trimmed().toDouble();
    return value.toDouble();
}

void readBounds(const QVariantMap& map, const QString& key, TileBounds& bounds)
{
    const QVariantList list = numberList(map.value(key));
    // Anything but four numbers clears only the valid flag. The numbers stay as they were, which
    // in a new document is the whole world, -180 to 180 and -90 to 90.
    if (list.size() != 4) {
        bounds.valid = false;
        return;
    }
    // The constructor with four numbers also sets valid; their order must be west, south, east,
    // north.
    bounds = TileBounds(numberOf(list[0]), numberOf(list[1]), numberOf(list[2]), numberOf(list[3]));
}

}  // namespace

QVariantMap TileVectorLayer::toVariant() const
{
    return {{QStringLiteral("id"), id_},
            {QStringLiteral("fields"), fields_},
            {QStringLiteral("description"), description_},
            {QStringLiteral("minzoom"), minzoom_},
            {QStringLiteral("maxzoom"), maxzoom_}};
}

void TileVectorLayer::fromVariant(const QVariantMap& map)
{
    id_ = map.value(QStringLiteral("id")).toString();
    fields_ = map.value(QStringLiteral("fields")).toMap();
    description_ = map.value(QStringLiteral("description")).toString();
    minzoom_ = map.value(QStringLiteral("minzoom")).toInt();
    maxzoom_ = map.value(QStringLiteral("maxzoom")).toInt();
}

bool TileJSON::isVector() const { return format_ == QLatin1String("pbf"); }

void TileJSON::setCenter(double x, double y, double zoom)
{
    centerX_ = x;
    centerY_ = y;
    centerZoom_ = zoom;
}

QVariantMap TileJSON::toVariant() const
{
    QVariantMap map;
    map.insert(QStringLiteral("tilejson"), tilejson_);
    putIfNotEmpty(map, QStringLiteral("name"), name_);
    putIfNotEmpty(map, QStringLiteral("description"), description_);
    putIfNotEmpty(map, QStringLiteral("legend"), legend_);
    map.insert(QStringLiteral("version"), version_);
    putIfNotEmpty(map, QStringLiteral("attribution"), attribution_);
    putIfNotEmpty(map, QStringLiteral("scheme"), scheme_);
    putIfNotEmpty(map, QStringLiteral("crs"), crs_);
    putIfNotEmpty(map, QStringLiteral("crs_wkt"), crsWkt_);
    map.insert(QStringLiteral("tiles"), tiles_);
    map.insert(QStringLiteral("minzoom"), minzoom_);
    map.insert(QStringLiteral("maxzoom"), maxzoom_);
    map.insert(QStringLiteral("format"), format_);
    // Written whether or not the bounds are valid, and the flag itself is not part of the
    // document.
    map.insert(QStringLiteral("bounds"), boundsList(bounds_));
    map.insert(QStringLiteral("extent"), boundsList(extent_));
    map.insert(QStringLiteral("center"), QVariantList{centerX_, centerY_, centerZoom_});
    map.insert(QStringLiteral("vector_layers"), vectorLayersToVariant(vectorLayers_));
    map.insert(QStringLiteral("tile_matrix_set"), tileMatrixSet_);
    return map;
}

void TileJSON::fromVariant(const QVariantMap& map)
{
    // Unlike the fields below, these two fall back to their defaults when the key is missing, even
    // if the document held other values before.
    tilejson_ = map.value(QStringLiteral("tilejson"), QStringLiteral("2.2.0")).toString();
    version_ = map.value(QStringLiteral("version"), QStringLiteral("1.0.0")).toString();
    readIfPresent(map, QStringLiteral("name"), name_);
    readIfPresent(map, QStringLiteral("description"), description_);
    readIfPresent(map, QStringLiteral("legend"), legend_);
    readIfPresent(map, QStringLiteral("attribution"), attribution_);
    readIfPresent(map, QStringLiteral("scheme"), scheme_);
    readIfPresent(map, QStringLiteral("crs"), crs_);
    readIfPresent(map, QStringLiteral("crs_wkt"), crsWkt_);
    if (map.contains(QStringLiteral("tiles"))) tiles_ = map.value(QStringLiteral("tiles")).toStringList();
    if (map.contains(QStringLiteral("minzoom"))) minzoom_ = map.value(QStringLiteral("minzoom")).toInt();
    if (map.contains(QStringLiteral("maxzoom"))) maxzoom_ = map.value(QStringLiteral("maxzoom")).toInt();
    readIfPresent(map, QStringLiteral("format"), format_);
    readBounds(map, QStringLiteral("bounds"), bounds_);
    readBounds(map, QStringLiteral("extent"), extent_);
    if (map.contains(QStringLiteral("center"))) {
        const QVariantList center = numberList(map.value(QStringLiteral("center")));
        // A centre without exactly three numbers is ignored, and the earlier centre stays.
        if (center.size() == 3) setCenter(numberOf(center[0]), numberOf(center[1]), numberOf(center[2]));
    } else {
        // Bounds 10, 40, 20, 50 with lowest zoom 3 give the centre 15, 45 at zoom 3. This relies
        // on both having been read above.
        setCenter((bounds_.west + bounds_.east) / 2, (bounds_.north + bounds_.south) / 2, double(minzoom_));
    }
    // Emptied first, so that reading into a used document replaces its layers rather than adding
    // to them.
    vectorLayers_.clear();
    for (const QVariant& entry : map.value(QStringLiteral("vector_layers")).toList()) {
        TileVectorLayer layer;
        layer.fromVariant(entry.toMap());
        vectorLayers_.append(layer);
    }
    tileMatrixSet_ = map.value(QStringLiteral("tile_matrix_set")).toMap();
}

QVariantList vectorLayersToVariant(const QList<TileVectorLayer>& layers)
{
    QVariantList list;
    for (const TileVectorLayer& layer : layers) list.append(layer.toVariant());
    return list;
}

QString boundsText(const TileJSON::TileBounds& bounds)
{
    // Fixed notation avoids exponents for tiny values: -180 is written as -180.000000000.
    return QStringLiteral("[%1, %2, %3, %4]")
        .arg(bounds.west, 0, 'f', 9)
        .arg(bounds.south, 0, 'f', 9)
        .arg(bounds.east, 0, 'f', 9)
        .arg(bounds.north, 0, 'f', 9);
}

// The top is the north edge, and latitude grows upwards, so the height comes out negative: north
// 50 and south 40 give -10. QRectF calls such a rectangle invalid and empty, so use its edges, or
// normalize it before testing or intersecting.
QRectF boundsRect(const TileJSON::TileBounds& bounds)
{
    QRectF rect;
    rect.setLeft(bounds.west);
    rect.setTop(bounds.north);
    rect.setRight(bounds.east);
    rect.setBottom(bounds.south);
    return rect;
}

// previewStyle stores this word as the type of its source, and the map page's documents carry it
// on.
QString sourceTypeFor(bool isVector) { return isVector ? QStringLiteral("vector") : QStringLiteral("raster"); }
