/*
 * Translates between a Source and the page's JSON. On the way out, initObject reads the control
 * points once and lets them decide the placement: without them the object carries a box and its
 * centre, with them a transformation. On the way back, apply passes on the cutline and
 * transformation only if they were saved, but sets the control points in every case.
 */
#include "sources/georef/page_data.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QRectF>

#include "sources/inputs/source/source.h"

namespace georefpage {
namespace {

// Replaces the pair first, so that a Windows line end becomes one space and not two.
QString oneLine(QString text)
{
    return text.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '))
        .replace(QLatin1Char('\r'), QLatin1Char(' '));
}

QJsonObject imageObject(const Source& source)
{
    const QJsonObject metadata{
        {QStringLiteral("title"), source.filename()},
        {QStringLiteral("original_format"), source.fileInfo().suffix()},
        {QStringLiteral("original_size"), static_cast<qint64>(source.fileSize())},
    };
    return {
        {QStringLiteral("width"), source.width()},
        {QStringLiteral("height"), source.height()},
        {QStringLiteral("format"), QStringLiteral("BMP")},
        {QStringLiteral("url"), QStringLiteral("gdal://tile/%1/%2/").arg(source.uid(), source.imageStamp())},
        {QStringLiteral("metadata"), metadata},
    };
}

QJsonObject projectionObject(const Source& source)
{
    return {
        {QStringLiteral("name"), source.epsg()},
        {QStringLiteral("wkt"), oneLine(source.wkt())},
        {QStringLiteral("proj4"), oneLine(source.proj4())},
    };
}

// A closed ring in pixels, with the first corner repeated at the end: 200 by 100 gives (0,0),
// (200,0), (200,100), (0,100), (0,0).
QJsonArray wholeImageOutline(const Source& source)
{
    const int w = source.width();
    const int h = source.height();
    return {QJsonArray{0, 0}, QJsonArray{w, 0}, QJsonArray{w, h}, QJsonArray{0, h}, QJsonArray{0, 0}};
}

// "bbox" and "center" of the geographic footprint, or "transformation".
void addPlacement(Source& source, const QJsonArray& gcps, QJsonObject& object)
{
    if (gcps.isEmpty()) {
        const QRectF box = source.previewBounds(nullptr);
        // A box without positive width and height is not valid; the object then gets neither
        // member.
        if (!box.isValid()) return;
        // Two opposite corners, not a size: a box at (10, 40), 5 wide and 3 high, gives 10, 40,
        // 15, 43.
        object.insert(QStringLiteral("bbox"), QJsonArray{box.left(), box.top(), box.left() + box.width(),
                                                         box.top() + box.height()});
        object.insert(QStringLiteral("center"), QJsonArray{box.center().x(), box.center().y()});
        return;
    }
    const QJsonObject transformation = source.transformationJson();
    if (!transformation.isEmpty()) object.insert(QStringLiteral("transformation"), transformation);
}

QString firstProjectionText(const QJsonObject& projection)
{
    // The first member present wins, even if its text is empty; with none present the result is a
    // null string.
    for (const char* member : {"wkt", "name", "proj4"}) {
        const QString key = QLatin1String(member);
        if (projection.contains(key)) return projection.value(key).toString();
    }
    return QString();
}

}  // namespace

QJsonObject initObject(Source& source, const Customer& customer)
{
    QJsonObject object{
        {QStringLiteral("image"), imageObject(source)},
        {QStringLiteral("customer"),
         QJsonObject{{QStringLiteral("os"), customer.os},
                     {QStringLiteral("velmora_version"), customer.version},
                     {QStringLiteral("maps_api"), customer.hostingKey}}},
        {QStringLiteral("projection"), projectionObject(source)},
    };
    const QJsonArray gcps = source.gcpsJson();
    object.insert(QStringLiteral("gcps"), gcps);
    addPlacement(source, gcps, object);
    const QJsonArray cutline = source.cutlinePoints();
    object.insert(QStringLiteral("cutline"), cutline.isEmpty() ? wholeImageOutline(source) : cutline);
    return object;
}

void apply(Source& source, const QJsonObject& saved, bool restore)
{
    if (restore && saved.contains(QStringLiteral("projection")))
        source.setWKTDefinition(firstProjectionText(saved.value(QStringLiteral("projection")).toObject()));
    // A missing cutline leaves the source's own untouched, while a saved empty array is still
    // handed over.
    if (saved.contains(QStringLiteral("cutline")))
        source.setCutlinePoints(saved.value(QStringLiteral("cutline")).toArray());
    const QJsonArray gcps = saved.value(QStringLiteral("gcps")).toArray();
    // A saved transformation is ignored when no control points come with it.
    if (!gcps.isEmpty() && saved.contains(QStringLiteral("transformation"))) {
        const QJsonObject transformation = saved.value(QStringLiteral("transformation")).toObject();
        source.setTransformation(transformation.value(QStringLiteral("type")).toString(),
                                 transformation.value(QStringLiteral("basetype")).toString(),
                                 transformation.value(QStringLiteral("coefs")).toArray());
    }
    // A missing "gcps" member reads as an empty array, so the source is then given an empty list.
    source.setGcps(gcps);
}

}  // namespace georefpage
