// What a Source exchanges with the visual georeferencer page: its
// transformation, ground control points and cutline as JSON.

#include <ogr_geometry.h>

#include <vector>

#include "app/framework/rich_text.h"
#include "app/messages/error_service.h"
#include "job/inputs/input.h"
#include "sources/inputs/source/source.h"
#include "sources/task/source_task.h"

namespace {

// The form of every position exchanged here: pixel before line, x before y.
QJsonArray pair(double first, double second) { return QJsonArray{first, second}; }

// The JSON value as a number: a number, or a text that reads as one.
bool jsonNumber(const QJsonValue& value, double* out)
{
    if (value.isDouble()) {
        *out = value.toDouble();
        return true;
    }
    // Other JSON types fail here, and so does a missing entry: at() past the end gives an
    // undefined value. A point with a single coordinate is refused that way.
    bool ok = false;
    *out = value.toString().toDouble(&ok);
    return value.isString() && ok;
}

// The result points into the given geometry and lives no longer than it. Null means there is
// nothing to show; notes collects what the page will not show.
const OGRPolygon* displayedPolygon(const OGRGeometry* geometry, QStringList* notes)
{
    if (!geometry) return nullptr;
    // Flattening drops the Z and M variants of the type, so a polygon with heights is recognised
    // as well.
    const OGRwkbGeometryType type = wkbFlatten(geometry->getGeometryType());
    if (type == wkbMultiPolygon) {
        const auto* parts = geometry->toMultiPolygon();
        if (parts->getNumGeometries() == 0) return nullptr;
        if (parts->getNumGeometries() > 1) {
            notes->append(QStringLiteral("Cannot display cutline with more polygons (%1).")
                              .arg(parts->getNumGeometries()));
        }
        return parts->getGeometryRef(0);
    }
    return type == wkbPolygon ? geometry->toPolygon() : nullptr;
}

}  // namespace

// The counterpart of setTransformation, with the same names: order 2 is polynomial and order 3 is
// tps. The object is empty when the input has no explicit georeference, or one that neither name
// nor affine describes.
QJsonObject Source::transformationJson() const
{
    const Georeference* georeference = input_ ? input_->explicitGeoreference() : nullptr;
    if (!georeference) return {};
    // For an affine transformation the type field carries the WKT of its coordinate system, which
    // setTransformation takes back as type.
    if (georeference->kind() == Georeference::KindGeoTransformWithSrs) {
        return {{QStringLiteral("basetype"), QStringLiteral("affine")},
                {QStringLiteral("type"), QString::fromStdString(georeference->srsWkt())}};
    }
    if (georeference->kind() != Georeference::KindGcps) return {};
    const int order = input_->transformOrder();
    if (order == 2) {
        return {{QStringLiteral("basetype"), QStringLiteral("polynomial")},
                {QStringLiteral("type"), QStringLiteral("polynomial")}};
    }
    if (order == 3) return {{QStringLiteral("basetype"), QStringLiteral("tps")}, {QStringLiteral("type"), QStringLiteral("tps")}};
    return {};
}

// Only the two kinds tested here are answered with points; others give an empty array even while
// the cache is filled.
QJsonArray Source::gcpsJson()
{
    const Georeference* georeference = input_ ? input_->georeference() : nullptr;
    if (!georeference || (georeference->kind() != Georeference::KindGcps &&
                          georeference->kind() != Georeference::KindGeoTransformWithSrs)) {
        return {};
    }
    // Filled on the first request and kept until setGcps resets it, so points the page sent come
    // back exactly as it sent them.
    if (gcpCache_.isEmpty()) {
        const GcpList& list = georeference->gcps();
        for (int i = 0; i < list.count(); ++i) {
            const GDAL_GCP& point = list.gcps()[i];
            gcpCache_.append(QJsonObject{{QStringLiteral("pixel"), pair(point.dfGCPPixel, point.dfGCPLine)},
                                         {QStringLiteral("projected_location"), pair(point.dfGCPX, point.dfGCPY)}});
        }
    }
    return gcpCache_;
}

QJsonArray Source::cutlinePoints()
{
    cutlineFound_ = false;
    if (!input_) return {};
    const SourceTaskOutput* tiler = this->tiler();
    // Only a tiler with the raster profile turns this off; with no tiler yet, the tiling scheme is
    // assumed.
    const bool toScheme = !tiler || tiler->profile() != SourceTaskOutput::kRasterProfile;
    std::unique_ptr<Cutline> cutline;
    // Runs even when the points are cached, so a reprojection that has become impossible is
    // reported and gives an empty array, not old points.
    if (input_->prepareReprojection(toScheme, &cutline, errors_ ? errors_->coreError(false) : nullptr) != 0) {
        if (errors_) errors_->showCoreError(QString(), 0);
        return {};
    }
    if (!cutlinePointsCache_.isEmpty()) return cutlinePointsCache_;

    QStringList notes;
    // The polygon belongs to cutline, which has to stay alive until the ring has been copied
    // below.
    const OGRPolygon* polygon = displayedPolygon(cutline ? cutline->geometry.get() : nullptr, &notes);
    if (!polygon) return {};
    if (polygon->getNumInteriorRings() > 0) {
        notes.append(QStringLiteral("Cannot display polygon with holes (%1).").arg(polygon->getNumInteriorRings()));
    }
    if (!notes.isEmpty()) showMessage(ErrorService::MessageWarning, notes.join(QStringLiteral("<br>")));
    // setCutlinePoints relies on this flag to avoid replacing a whole cutline with the one ring
    // shown.
    cutlineShownPartially_ = !notes.isEmpty();
    if (const OGRLinearRing* ring = polygon->getExteriorRing()) {
        for (int i = 0; i < ring->getNumPoints(); ++i) cutlinePointsCache_.append(pair(ring->getX(i), ring->getY(i)));
    }
    cutlineFound_ = true;
    return cutlinePointsCache_;
}

// An empty array removes the cutline; other points become a single polygon without holes.
void Source::setCutlinePoints(const QJsonArray& points)
{
    // The page's cutline is newer than a cutline file still being read.
    if (points.isEmpty()) {
        cancelCutlineLoading();
        if (input_) input_->unsetCutline();
        // Must be emptied before the next call, which would otherwise return the removed points
        // from the cache.
        cutlinePointsCache_ = QJsonArray();
        // Called for its effects, not its result: it resets cutlineFound_ and refills the cache if
        // the input still yields a cutline.
        cutlinePoints();
        emit hasCutlineChanged(hasCutline());
        return;
    }
    // The page shows only the first outer ring of a cutline of several
    // polygons or with holes; getting exactly that ring back keeps the whole.
    if (cutlineShownPartially_ && points == cutlinePointsCache_) return;

    // The geometry is completed before anything stored changes, so one bad point leaves the old
    // cutline, its cache and a running file load as they were.
    auto ring = std::make_unique<OGRLinearRing>();
    for (const QJsonValue& value : points) {
        const QJsonArray point = value.toArray();
        double x = 0, y = 0;
        if (!jsonNumber(point.at(0), &x) || !jsonNumber(point.at(1), &y)) {
            showMessage(ErrorService::MessageError,
                        QStringLiteral("Invalid cutline point [%1, %2] from Visual Georeferencer.")
                            .arg(plainToRichText(point.at(0).toString()), plainToRichText(point.at(1).toString())));
            return;
        }
        ring->addPoint(x, y);
    }
    ring->closeRings();  // GDAL's warper refuses open rings
    auto polygon = std::make_unique<OGRPolygon>();
    // The Directly calls take over ownership, hence release(); keeping the pointer as well would
    // free the ring twice.
    polygon->addRingDirectly(ring.release());
    auto multipolygon = std::make_unique<OGRMultiPolygon>();
    multipolygon->addGeometryDirectly(polygon.release());
    cancelCutlineLoading();
    if (input_) input_->setCutline(Cutline::create(OGRGeometryUniquePtr(multipolygon.release()), 0));
    // The page's own array is kept, not the ring that was closed above, so the page gets back the
    // points it sent.
    cutlinePointsCache_ = points;
    cutlineShownPartially_ = false;
    emit hasCutlineChanged(hasCutline());
}

// The old order and georeference go first so that they cannot mix with the new choice. Points
// therefore have to be sent with setGcps after this call, not before it.
void Source::setTransformation(const QString& type, const QString& basetype, const QJsonArray& coefficients)
{
    if (!input_) return;
    input_->unsetTransformOrder();
    input_->unsetGeoreference();
    if (basetype == QLatin1String("polynomial")) {
        input_->setTransformOrder(2);
    } else if (basetype == QLatin1String("tps")) {
        input_->setTransformOrder(3);
    } else {
        GeoTransform transform{};
        // Needs exactly six readable numbers; the loop stops at the first that is not one, and the
        // fit by order 1 is used.
        bool usable = coefficients.size() == 6;
        for (int i = 0; usable && i < 6; ++i) usable = jsonNumber(coefficients.at(i), &transform[static_cast<size_t>(i)]);
        auto fitted = std::make_unique<Georeference>();
        Georeference::createGeoTransform(fitted.get());
        // Coefficients the core refuses leave a first-order fit of the points.
        if (usable && Georeference::fromGeoTransformWithSrs(transform, type.toUtf8().toStdString(), fitted.get()) == 0) {
            input_->setGeoreference(std::move(fitted));
        } else {
            input_->setTransformOrder(1);
        }
    }
    // A provisional text that already counts as a correct georeference; updateGeoreference, called
    // by setGcps, replaces it with the real one.
    setGeoreference(QStringLiteral("GCPs"));
}

void Source::setGcps(const QJsonArray& gcps)
{
    gcpCache_ = QJsonArray();
    // No points means only the cache is dropped: the input keeps its georeference, and the text is
    // read from it again.
    if (gcps.isEmpty()) {
        updateGeoreference();
        return;
    }
    std::vector<GDAL_GCP> points;
    for (const QJsonValue& value : gcps) {
        const QJsonObject gcp = value.toObject();
        const QJsonArray pixel = gcp.value(QStringLiteral("pixel")).toArray();
        const QJsonArray location = gcp.value(QStringLiteral("projected_location")).toArray();
        // Value-initialised, so the height is 0 and the id and info pointers are null, not random.
        GDAL_GCP point{};
        point.dfGCPPixel = pixel.at(0).toDouble();
        point.dfGCPLine = pixel.at(1).toDouble();
        point.dfGCPX = location.at(0).toDouble();
        point.dfGCPY = location.at(1).toDouble();
        points.push_back(point);
    }
    GcpList list;
    GcpList::create(static_cast<int>(points.size()), points.data(), &list);
    if (const Georeference* fitted = input_ ? input_->explicitGeoreference() : nullptr) {
        // Only a fitted transformation takes points; another kind stays as it is.
        auto replaced = std::make_unique<Georeference>(fitted->clone());
        // The points go into a clone, and the clone replaces the original only when it accepts
        // them.
        if (replaced->setGcps(std::move(list)) == 0) input_->setGeoreference(std::move(replaced));
    } else if (input_) {
        // Reached after a polynomial or tps choice, which leaves no explicit georeference;
        // transformationJson then tells the two apart by the transform order.
        auto georeference = std::make_unique<Georeference>();
        Georeference::fromGcps(std::move(list), georeference.get());
        input_->setGeoreference(std::move(georeference));
    }
    gcpCache_ = gcps;
    updateGeoreference();
}
