#include "job/cutlines/cutline_reprojection.h"

#include <gdal.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "job/cutlines/cutline_transformers.h"
#include "job/cutlines/cutline_validity.h"
#include "job/cutlines/cutline_wrapping.h"
#include "job/georef/georeference.h"
#include "job/georef/srs_functions.h"
#include "job/georef/srs_owner.h"
#include "job/inputs/input.h"
#include "job/schemes/bounds.h"
#include "job/tiling_job.h"

namespace {

// Points per edge when the footprint box is carried into another system, so
// that curved edges are followed.
constexpr int kBoxDensifyPoints = 21;
// The clip rectangle's edges are cut into steps of its shorter side over
// kBoxDensifyPoints + 1, but never more than this many steps per side of
// its longer side's length.
constexpr double kMaxClipSteps = 64.0;
// With cutline blending the footprint box grows by this many degrees, within
// these limits.
constexpr double kBlendingMarginDegrees = 3.0;
constexpr double kMaxLongitude = 180.0;
constexpr double kMaxLatitude = 86.0;
// The clip rectangle grows by this many blending distances.
constexpr double kBlendingBufferFactor = 1.5;
constexpr int kBufferQuarterSegments = 30;
// A polygon that GEOS cannot intersect is widened this much and tried again.
constexpr double kRetryWidening = 1e-5;

struct SourceCutline {
    const Cutline* cutline = nullptr;
    bool global = false;
};

SourceCutline effectiveCutline(const Input& input)
{
    if (const Cutline* own = input.cutline()) return {own, false};
    const TilingJob* job = input.job();
    if (job && job->cutline()) return {job->cutline(), true};
    return {};
}

std::optional<double> blendingDistance(const Input& input)
{
    double distance = 0.0;
    if (input.cutlineBlending(&distance) != 0) return std::nullopt;
    return distance;
}

bool sameSrs(const OGRSpatialReference* first, const OGRSpatialReference* second)
{
    return first && second && first->IsSame(second);
}

SrsOwner wgs84SrsOwner()
{
    SrsOwner srs = makeSrs();
    srs->SetWellKnownGeogCS("WGS84");
    srs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
}

// `value` moved by `by` but never past `limit`, unless it was past it already.
double widenedWithin(double value, double by, double limit)
{
    return by < 0 ? std::max(value + by, std::min(value, limit)) : std::min(value + by, std::max(value, limit));
}

// The rectangle the input's corners span in its own system; none without a
// geotransform.
std::optional<Bounds> footprintRectangle(const Input& input)
{
    const Georeference* georeference = input.georeference();
    GeoTransform transform;
    if (!georeference || georeference->toGeoTransform(input.width(), input.height(), &transform) != 0) {
        return std::nullopt;
    }
    Bounds rectangle{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const double pixel : {0.0, double(input.width())}) {
        for (const double line : {0.0, double(input.height())}) {
            double x = 0, y = 0;
            GDALApplyGeoTransform(transform.data(), pixel, line, &x, &y);
            rectangle = {std::min(rectangle.minX, x), std::min(rectangle.minY, y), std::max(rectangle.maxX, x),
                         std::max(rectangle.maxY, y)};
        }
    }
    return rectangle;
}

// The box grown by the blending margin, never past the limits it was within.
Bounds widenedForBlending(Bounds box)
{
    box.minX = widenedWithin(box.minX, -kBlendingMarginDegrees, -kMaxLongitude);
    box.maxX = widenedWithin(box.maxX, kBlendingMarginDegrees, kMaxLongitude);
    box.minY = widenedWithin(box.minY, -kBlendingMarginDegrees, -kMaxLatitude);
    box.maxY = widenedWithin(box.maxY, kBlendingMarginDegrees, kMaxLatitude);
    return box;
}

// The input's footprint as a WGS 84 longitude, latitude box, widened when
// the cutline is blended. Its rectangle in the input's system is carried
// with points along its edges, so that the box holds an edge that bulges
// between its corners and a pole inside; one across the antimeridian takes
// every longitude. None when the footprint cannot be computed.
std::optional<Bounds> footprintBox(const Input& input, const OGRSpatialReference& inputSrs,
                                   std::optional<double> blending)
{
    const std::optional<Bounds> rectangle = footprintRectangle(input);
    if (!rectangle) return std::nullopt;
    const SrsOwner wgs84 = wgs84SrsOwner();
    CoordinateTransformationOwner transformation = newCoordinateTransformation(&inputSrs, wgs84.get());
    Bounds box;
    if (!transformation || !transformation->TransformBounds(rectangle->minX, rectangle->minY, rectangle->maxX,
                                                            rectangle->maxY, &box.minX, &box.minY, &box.maxX,
                                                            &box.maxY, kBoxDensifyPoints)) {
        return std::nullopt;
    }
    if (box.minX > box.maxX) {
        box.minX = -kMaxLongitude;
        box.maxX = kMaxLongitude;
    }
    return blending ? widenedForBlending(box) : box;
}

// The WGS 84 box in `target`, densified along its edges. In a geographic
// target a box across the antimeridian comes back with minX > maxX.
int transformBox(const Bounds& box, const OGRSpatialReference& target, Bounds* out)
{
    const SrsOwner wgs84 = wgs84SrsOwner();
    if (wgs84->IsSame(&target)) {
        *out = box;
        return 0;
    }
    CoordinateTransformationOwner transformation = newCoordinateTransformation(wgs84.get(), &target);
    if (!transformation) return -1;
    const bool transformed = transformation->TransformBounds(
        box.minX, box.minY, box.maxX, box.maxY, &out->minX, &out->minY, &out->maxX, &out->maxY,
        kBoxDensifyPoints);
    return transformed ? 0 : -1;
}

// The box as a polygon with points along its edges: its edges are straight in
// the cutline's system only, and once carried into the input's system, where
// the polygons cut by them are straight between their points, they must
// still enclose the footprint. The steps follow the shorter side, so that a
// long narrow box (a footprint across the antimeridian takes every
// longitude) does not bend away from its long edges between two points.
OGRGeometryUniquePtr makeClipArea(const Bounds& box, std::optional<double> blending)
{
    auto ring = std::make_unique<OGRLinearRing>();
    ring->addPoint(box.minX, box.minY);
    ring->addPoint(box.minX, box.maxY);
    ring->addPoint(box.maxX, box.maxY);
    ring->addPoint(box.maxX, box.minY);
    ring->addPoint(box.minX, box.minY);
    auto rectangle = std::make_unique<OGRPolygon>();
    rectangle->addRingDirectly(ring.release());
    const double shorter = std::min(box.width(), box.height());
    const double longer = std::max(box.width(), box.height());
    rectangle->segmentize(std::max(shorter, longer / kMaxClipSteps) / (kBoxDensifyPoints + 1));
    if (!blending) return OGRGeometryUniquePtr(rectangle.release());
    return OGRGeometryUniquePtr(rectangle->Buffer(kBlendingBufferFactor * *blending, kBufferQuarterSegments));
}

// The part of `polygon` inside `area`; none when GEOS gives nothing.
OGRGeometryUniquePtr intersectPolygon(const OGRPolygon& polygon, const OGRGeometry& area)
{
    OGRGeometryUniquePtr part(polygon.Intersection(&area));
    if (part) return part;
    const OGRGeometryUniquePtr widened(polygon.Buffer(kRetryWidening));
    return OGRGeometryUniquePtr(widened ? widened->Intersection(&area) : nullptr);
}

// The cutline without its polygons that miss `box` and with the others cut
// to it. Every polygon part of an intersection is kept as a polygon of its
// own; parts without area are dropped.
OGRGeometryUniquePtr clipToBox(const OGRGeometry& cutline, const Bounds& box, std::optional<double> blending)
{
    const OGRGeometryUniquePtr area = makeClipArea(box, blending);
    if (!area || cutline.Within(area.get())) return OGRGeometryUniquePtr(cutline.clone());

    std::vector<const OGRPolygon*> polygons;
    collectPolygons(cutline, &polygons);
    auto clipped = std::make_unique<OGRMultiPolygon>();
    for (const OGRPolygon* polygon : polygons) {
        if (!polygon->Intersects(area.get())) continue;
        const OGRGeometryUniquePtr part = intersectPolygon(*polygon, *area);
        if (!part || part->IsEmpty()) {
            clipped->addGeometry(polygon);
            continue;
        }
        std::vector<const OGRPolygon*> pieces;
        collectPolygons(*part, &pieces);
        for (const OGRPolygon* piece : pieces) clipped->addGeometry(piece);
    }
    clipped->assignSpatialReference(cutline.getSpatialReference());
    return OGRGeometryUniquePtr(clipped.release());
}

// Drops the parts of the cutline far from the input, so that they need not
// be carried into the input's system, where they may land anywhere (a
// transverse Mercator system carries the far side of the earth over its
// own zone).
int clipToFootprint(const Input& input, const OGRSpatialReference& inputSrs, const OGRSpatialReference& cutlineSrs,
                    OGRGeometryUniquePtr* geometry)
{
    const std::optional<double> blending = blendingDistance(input);
    const std::optional<Bounds> footprint = footprintBox(input, inputSrs, blending);
    if (!footprint) return 0;
    Bounds box;
    if (transformBox(*footprint, cutlineSrs, &box) != 0) return -1;
    // A box across the antimeridian (west of it east of its east edge) is
    // not one rectangle: the cutline is then kept whole.
    if (!box.isValid()) return 0;
    *geometry = clipToBox(**geometry, box, blending);
    return 0;
}

// The system the cutline's coordinates are in: the one attached to it; for
// the job's cutline the job's "-srs"; else the input's. Null when there is
// none; -1 when the job's text does not parse.
int cutlineSrsOf(const Input& input, const Cutline& cutline, bool global,
                 const OGRSpatialReference* inputSrs, SrsOwner* out)
{
    if (const OGRSpatialReference* attached = cutline.geometry->getSpatialReference()) {
        *out = copySrs(*attached);
        return 0;
    }
    std::string jobWkt;
    if (global && input.job() && input.job()->srs(&jobWkt) == 0) {
        *out = makeSrs();
        return importWktSrs(**out, jobWkt) ? 0 : -1;
    }
    if (inputSrs) *out = copySrs(*inputSrs);
    return 0;
}

// A cutline in a projected system that goes round a pole or across the
// antimeridian, for an input whose system tears the antimeridian apart, is
// carried into longitude, latitude here, where it is followed across the
// tear and laid over the input's footprint; `cutlineSrs` becomes the system
// it is then in. -1 with (8, 9) naming the cutline when it cannot be laid
// out as one region: it is refused, never cut as another one.
int carryAcrossTheAntimeridian(const Input& input, const Cutline& cutline, const OGRSpatialReference& inputSrs,
                               SrsOwner* cutlineSrs, OGRGeometryUniquePtr* geometry, ErrorInfo* error)
{
    if (!(*cutlineSrs)->IsProjected() || !tearsAntimeridian(inputSrs)) return 0;
    const std::optional<double> blending = blendingDistance(input);
    const bool geographic = inputSrs.IsGeographic();
    SrsOwner lonLat = geographic ? copySrs(inputSrs) : wgs84SrsOwner();
    std::optional<Bounds> area = geographic ? footprintRectangle(input) : footprintBox(input, inputSrs, blending);
    if (area && geographic && blending) *area = widenedForBlending(*area);
    const Bounds world{-kMaxLongitude, -90.0, kMaxLongitude, 90.0};
    OGRGeometryUniquePtr carried;
    std::string reason;
    const int result = wrapCutlineToLongitudeLatitude(**geometry, **cutlineSrs, *lonLat, area.value_or(world),
                                                      &carried, &reason);
    if (result < 0) {
        setError(error, 8, 9, cutlineName(cutline), input.path(), reason);
        return -1;
    }
    if (result > 0) {
        *geometry = std::move(carried);
        *cutlineSrs = std::move(lonLat);
    }
    return 0;
}

// GEOS's reason for the first polygon of the geometry it finds invalid;
// empty when there is none.
std::string invalidPolygonReason(const OGRGeometry& geometry)
{
    std::vector<const OGRPolygon*> polygons;
    collectPolygons(geometry, &polygons);
    for (const OGRPolygon* polygon : polygons) {
        std::string reason = cutlineInvalidity(*polygon);
        if (!reason.empty()) return reason;
    }
    return {};
}

int reproject(OGRGeometry& geometry, const OGRSpatialReference& source, const OGRSpatialReference& target)
{
    CoordinateTransformationOwner transformation = newCoordinateTransformation(&source, &target);
    if (!transformation || geometry.transform(transformation.get()) != OGRERR_NONE) return -1;
    geometry.assignSpatialReference(nullptr);
    return 0;
}

int transformRing(OGRLinearRing& ring, OGRCoordinateTransformation& transformer)
{
    const int count = ring.getNumPoints();
    if (count == 0) return 0;
    std::vector<OGRRawPoint> points(static_cast<size_t>(count));
    std::vector<double> x(points.size());
    std::vector<double> y(points.size());
    std::vector<double> z(points.size());
    ring.getPoints(points.data(), z.data());
    for (size_t i = 0; i < points.size(); ++i) {
        x[i] = points[i].x;
        y[i] = points[i].y;
    }
    if (!transformer.Transform(count, x.data(), y.data(), z.data(), nullptr, nullptr)) return -1;
    const auto finite = [](double value) { return std::isfinite(value); };
    if (!std::all_of(x.begin(), x.end(), finite) || !std::all_of(y.begin(), y.end(), finite)) return -1;
    ring.setPoints(count, x.data(), y.data(), ring.Is3D() ? z.data() : nullptr);
    return 0;
}

// Every vertex of every ring through `transformer`, in place: polygons and
// rings keep their order. -1 for geometries that are not polygons.
int transformToPixels(OGRGeometry& geometry, OGRCoordinateTransformation& transformer)
{
    switch (wkbFlatten(geometry.getGeometryType())) {
    case wkbPolygon:
        for (OGRLinearRing* ring : *geometry.toPolygon()) {
            if (transformRing(*ring, transformer) != 0) return -1;
        }
        return 0;
    case wkbMultiPolygon:
    case wkbGeometryCollection:
        for (OGRGeometry* part : *geometry.toGeometryCollection()) {
            if (transformToPixels(*part, transformer) != 0) return -1;
        }
        return 0;
    default:
        return -1;
    }
}

OGRGeometryUniquePtr transformationFailed(const Input& input, ErrorInfo* error)
{
    setError(error, 4, 10, input.path());
    return nullptr;
}

// A georeferenced cutline in the input's pixel space. Every failure is
// recorded: an input that should be cut is never rendered uncut.
OGRGeometryUniquePtr georeferencedToPixels(const Input& input, const Cutline& cutline, bool global,
                                           ErrorInfo* error)
{
    std::string inputWkt;
    const bool inputHasSrs = input.srs(&inputWkt) >= 0;
    const Georeference* georeference = input.georeference();
    if (!georeference) return transformationFailed(input, error);
    SrsOwner inputSrs;
    if (inputHasSrs) {
        inputSrs = makeSrs();
        if (!importWktSrs(*inputSrs, inputWkt)) {
            setError(error, 8, 6);
            return nullptr;
        }
    }
    SrsOwner cutlineSrs;
    if (cutlineSrsOf(input, cutline, global, inputSrs.get(), &cutlineSrs) != 0) {
        return transformationFailed(input, error);
    }

    // A cutline is judged as it is given, in its own system, wherever it is
    // given: a polygon unsound there is refused however far from the input.
    if (const std::string reason = invalidPolygonReason(*cutline.geometry); !reason.empty()) {
        setError(error, 8, 9, cutlineName(cutline), input.path(), reason);
        return nullptr;
    }
    OGRGeometryUniquePtr geometry(cutline.geometry->clone());
    if (inputSrs && cutlineSrs && clipToFootprint(input, *inputSrs, *cutlineSrs, &geometry) != 0) {
        return transformationFailed(input, error);
    }
    if (inputSrs && cutlineSrs && !sameSrs(cutlineSrs.get(), inputSrs.get()) &&
        carryAcrossTheAntimeridian(input, cutline, *inputSrs, &cutlineSrs, &geometry, error) != 0) {
        return nullptr;
    }
    // The polygons as given (clipped): the warper gets them repaired where
    // only their way into pixels made them invalid.
    const OGRGeometryUniquePtr given(geometry->clone());
    // The job's cutline is always carried into the input's system; the
    // input's own ones when they say they are in another one.
    if (cutlineSrs && !sameSrs(cutlineSrs.get(), inputSrs.get()) && (global || inputSrs)) {
        if (!inputSrs || reproject(*geometry, *cutlineSrs, *inputSrs) != 0) {
            return transformationFailed(input, error);
        }
    }

    PixelTransformer transformer = georeference->createPixelTransformer(
        input.width(), input.height(), input.transformOrder(), inputHasSrs ? inputWkt : std::string(), {});
    if (!transformer) {
        setError(error, 4, 9, input.path());
        return nullptr;
    }
    CutlineInverseTransformer toPixels(std::move(transformer));
    if (transformToPixels(*geometry, toPixels) != 0) return transformationFailed(input, error);
    repairPolygonsBentByTransformation(*given, &geometry);
    geometry->assignSpatialReference(nullptr);
    return geometry;
}

}  // namespace

int prepareCutlineReprojection(const Input& input, bool allowGeoreferenced,
                               std::unique_ptr<Cutline>* out, ErrorInfo* error)
{
    const auto [cutline, global] = effectiveCutline(input);
    if (!cutline || !cutline->geometry) return -1;
    if (cutline->projected && !allowGeoreferenced) return -1;
    if (!cutline->projected) {
        *out = Cutline::create(OGRGeometryUniquePtr(cutline->geometry->clone()), 0);
        return 0;
    }
    OGRGeometryUniquePtr pixels = georeferencedToPixels(input, *cutline, global, error);
    if (!pixels) return -1;
    *out = Cutline::create(std::move(pixels), 0);
    return 0;
}
