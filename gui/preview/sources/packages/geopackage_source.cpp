/*
 * Builds the TileJSON document, extents and resolution of a preview from a GeoPackage's tables and
 * hands out its stored tiles. buildTileJSON() does the table reading and leaves the results in
 * members that the header's getters return, so those getters give defaults until it has run.
 * readTile() depends on it too, since it reads the table whose name was found there. A required
 * row that is missing ends the build through failTileSet(), which throws.
 */
#include "preview/sources/packages/geopackage_source.h"

#include <cmath>

#include <QSqlQuery>
#include <QSqlRecord>

#include "app/utils/sql_utils.h"
#include "preview/sources/packages/tile_set_connection.h"
#include "preview/sources/packages/tile_set_description.h"

namespace {

// Runs the statement with ":table" bound; true when a row came back.
bool firstRow(QSqlQuery& query, const QString& statement, const QString& table)
{
    query.prepare(statement);
    // Binding only when the placeholder is present lets the same helper run the gpkg_contents
    // lookups, which have no ":table" and pass a null string.
    if (statement.contains(QLatin1String(":table"))) query.bindValue(QStringLiteral(":table"), table);
    // On true the query stands on its first row, and callers read the columns from that same
    // object before using it again. A failed statement and an empty result both give false.
    return query.exec() && query.next();
}

// Joins four neighbouring columns in query order: with first = 1 and 0, 0, 10, 20 in columns 1 to
// 4, the text is "[0, 0, 10, 20]".
QString extentText(const QSqlQuery& query, int first)
{
    QStringList values;
    for (int column = first; column < first + 4; ++column) values << query.value(column).toString();
    return QStringLiteral("[%1]").arg(values.join(QStringLiteral(", ")));
}

// One query lists the layers, and a second prepared query runs again for each of them to collect
// its fields. A failed layer query gives an empty list and a failed field query an empty field
// map; neither raises.
QVariantList readVectorLayers(QSqlDatabase& database, const QString& table)
{
    QVariantList layers;
    QSqlQuery query(database);
    query.prepare(QStringLiteral("SELECT id, name, description, minzoom, maxzoom FROM gpkgext_vt_layers "
                                 "WHERE table_name = :table"));
    query.bindValue(QStringLiteral(":table"), table);
    if (!query.exec()) return layers;
    QSqlQuery fieldQuery(database);
    fieldQuery.prepare(QStringLiteral("SELECT name, type FROM gpkgext_vt_fields WHERE layer_id = :layer"));
    while (query.next()) {
        QVariantMap fields;
        // The id column serves only to find the fields; the entry's "id" is filled from the name
        // column.
        fieldQuery.bindValue(QStringLiteral(":layer"), query.value(0));
        if (fieldQuery.exec())
            while (fieldQuery.next()) fields.insert(fieldQuery.value(0).toString(), fieldQuery.value(1));
        layers.append(QVariantMap{{QStringLiteral("id"), query.value(1)},
                                  {QStringLiteral("description"), query.value(2)},
                                  {QStringLiteral("minzoom"), query.value(3)},
                                  {QStringLiteral("maxzoom"), query.value(4)},
                                  {QStringLiteral("fields"), fields}});
    }
    return layers;
}

}  // namespace

GeopackageSource::GeopackageSource(QObject* parent) : ViewerSource(parent) {}

GeopackageSource::GeopackageSource() : ViewerSource() {}

GeopackageSource::GeopackageSource(QString filepath, qintptr port, StyleLayer* backgroundLayer, QObject* parent)
    : ViewerSource(std::move(filepath), port, backgroundLayer, parent)
{
}

GeopackageSource::GeopackageSource(QString filepath, qintptr port, StyleLayer* backgroundLayer)
    : ViewerSource(std::move(filepath), port, backgroundLayer)
{
}

// Called here and not left to the base class, because this class's members are already destroyed
// when a base destructor runs.
GeopackageSource::~GeopackageSource() { retire(); }

QByteArray* GeopackageSource::readTile(int z, int x, int y, int requestNumber)
{
    return readStoredTile(filepath(), tableName_, z, x, y, requestNumber);
}

int GeopackageSource::width() const { return pyramidSide(tileJSON().maxzoom()); }

int GeopackageSource::height() const { return width(); }

QString GeopackageSource::zeroResolution() const
{
    // Doubles the deepest level's pixel size once per level to reach level 0: a size of 10 at
    // maxZoom() 2 gives 40, written with 15 decimals.
    return QString::number(std::pow(2.0, maxZoom()) * maxResolution_.toDouble(), 'f', 15);
}

TileJSON GeopackageSource::buildTileJSON()
{
    TileJSON document;
    QVariantMap map{{QStringLiteral("minzoom"), 0}, {QStringLiteral("maxzoom"), 0}, {QStringLiteral("scheme"), "xyz"}};
    TileSetConnection connection(filepath());
    if (!connection.isOpen()) failTileSet(QStringLiteral("Can't open database ") + filepath());
    // Learned here, where the file is open off the window's thread: the map
    // asks at every display.
    mbtiles_ = SqlUtils::isMBTiles(filepath());
    QSqlQuery query(connection.database());
    const QString contents = QStringLiteral("SELECT table_name FROM gpkg_contents WHERE data_type = '%1' LIMIT 1");
    // Raster tiles win when the file holds both kinds. When they are found the second lookup is
    // skipped, so in either case the query still stands on the row whose table_name is read below.
    vector_ = !firstRow(query, contents.arg(QStringLiteral("tiles")), QString());
    if (vector_ && !firstRow(query, contents.arg(QStringLiteral("vector-tiles")), QString()))
        failTileSet(QStringLiteral("Can't find tiles or vector-tiles table in GeoPackage ") + filepath());
    tableName_ = query.value(0).toString();
    const QString details =
        QStringLiteral("Can't find details for tiles table %1 in GeoPackage %2").arg(tableName_, filepath());

    if (!firstRow(query,
                  QStringLiteral("SELECT description, min_x, min_y, max_x, max_y, srs_id FROM gpkg_contents "
                                 "WHERE table_name = :table"),
                  tableName_))
        failTileSet(details);
    mapExtent_ = extentText(query, 1);
    extent_ = QRectF();
    extent_.setLeft(query.value(1).toDouble());
    // The smaller y goes to the bottom and the larger to the top, so the rectangle points up as
    // map coordinates do. For y from 0 to 20, Qt's height() is -20.
    extent_.setBottom(query.value(2).toDouble());
    extent_.setRight(query.value(3).toDouble());
    extent_.setTop(query.value(4).toDouble());
    epsg_ = QStringLiteral("EPSG:%1").arg(query.value(5).toString());
    map.insert(QStringLiteral("name"), query.value(0).toString());

    const QString deepest = QStringLiteral("SELECT %1 FROM gpkg_tile_matrix WHERE table_name = :table "
                                           "ORDER BY zoom_level DESC LIMIT 1");
    // Sorting by level downwards with LIMIT 1 picks the deepest level, and its tile size is taken
    // for the whole set.
    if (firstRow(query, deepest.arg(QStringLiteral("zoom_level, tile_width, tile_height")), tableName_)) {
        map.insert(QStringLiteral("maxzoom"), zoomLevel(query.value(0).toString(), QStringLiteral("maxzoom"), filepath()));
        setTileSize(query.value(1).toInt(), query.value(2).toInt());
    }
    if (!firstRow(query, deepest.arg(QStringLiteral("pixel_x_size")), tableName_)) failTileSet(details);
    // Kept as text for maxResolution(); zeroResolution() converts it to a number when asked.
    maxResolution_ = query.value(0).toString();
    if (!firstRow(query,
                  QStringLiteral("SELECT min_x, min_y, max_x, max_y FROM gpkg_tile_matrix_set WHERE table_name = "
                                 ":table"),
                  tableName_))
        failTileSet(QStringLiteral("Can't find grid details for tiles table %1 in GeoPackage %2").arg(tableName_, filepath()));
    // The grid's extent comes from the tile matrix set, while mapExtent_ came from gpkg_contents,
    // so the two may differ.
    gridExtent_ = extentText(query, 0);
    // This reads the file by its path, not through the connection above. Without such a row the
    // document simply gets no attribution.
    const auto attribution = storedDescriptionRows(filepath(), {QStringLiteral("attribution")});
    if (!attribution.isEmpty()) map.insert(attribution.first().first, attribution.first().second.toString());
    if (vector_) map.insert(QStringLiteral("vector_layers"), readVectorLayers(connection.database(), tableName_));
    document.fromVariant(map);
    document.addTile(baseUrl() + QStringLiteral("/sources/%1/{z}/{x}/{y}.%2").arg(uid(), document.format()));
    return document;
}
