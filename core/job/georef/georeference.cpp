/*
 * Describes where a raster lies on the map and turns that into a geotransform, sample points in
 * WGS84 or a GDAL pixel transformer. The kind set by the factory methods decides which stored data
 * is read: a transform, bounds or control points. createGeoTransform has to run before
 * fromGeoTransformWithSrs and setGcps, which refuse an object of another kind. The other factories
 * replace the whole object. toGeoTransform is the common step behind sampling and every
 * transformer except the one for control points, which are handed to GDAL as they are.
 */
#include "job/georef/georeference.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <ogr_spatialref.h>

#include <cmath>
#include <type_traits>

#include "job/georef/srs_functions.h"

namespace {

// GDAL reports this transform for a raster that has none, so the factories below treat it as
// missing georeferencing.
constexpr GeoTransform kIdentityTransform = {0, 1, 0, 0, 0, 1};

// Lets a unique_ptr own a GDAL dataset handle, so that each early return closes the dataset.
struct DatasetHandleCloser {
    void operator()(GDALDatasetH dataset) const { GDALClose(dataset); }
};
using DatasetHandleOwner = std::unique_ptr<std::remove_pointer_t<GDALDatasetH>, DatasetHandleCloser>;

GDAL_GCP makePoint(double pixel, double line, double x, double y)
{
    GDAL_GCP point{};
    // With no id or info string attached, a point owns no memory and can be copied or dropped like
    // a plain value.
    point.pszId = nullptr;
    point.pszInfo = nullptr;
    point.dfGCPPixel = pixel;
    point.dfGCPLine = line;
    point.dfGCPX = x;
    point.dfGCPY = y;
    point.dfGCPZ = 0;
    return point;
}

// The SRS text handed to GDAL: empty stays empty (no SRS), anything else is
// parsed and written out again as WKT; none when it does not parse.
std::optional<std::string> gdalSrsText(const std::string& wkt)
{
    if (wkt.empty()) return std::string();
    OGRSpatialReference srs;
    if (!importWktSrs(srs, wkt)) return std::nullopt;
    char* text = nullptr;
    const char* const options[] = {"FORMAT=WKT2_2019", nullptr};
    const OGRErr result = srs.exportToWkt(&text, options);
    std::optional<std::string> canonical;
    if (result == OGRERR_NONE && text) canonical = text;
    // The text is allocated by GDAL and must be released with CPLFree on success and failure
    // alike. The string above has already taken its copy.
    CPLFree(text);
    return canonical;
}

// GDAL takes a null pointer as "no SRS". The pointer returned lives only as long as the string
// passed in.
const char* nullWhenEmpty(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

// The centre longitude of a raster in geographic degrees whose corners reach
// past -180 or 180 degrees; none for any other raster.
std::optional<double> longitudeCentre(const std::string& sourceWkt, const GeoTransform& transform, int width,
                                      int height)
{
    if (sourceWkt.empty()) return std::nullopt;
    OGRSpatialReference srs;
    // The limits of 180 below mean something only in degrees, so a geographic system with another
    // angular unit, such as grads, is left out.
    if (!importWktSrs(srs, sourceWkt) || !srs.IsGeographic() ||
        std::fabs(srs.GetAngularUnits() - CPLAtof(SRS_UA_DEGREE_CONV)) > 1e-9) {
        return std::nullopt;
    }
    // All four corners are looked at because in a rotated raster the longitude also changes with
    // the line.
    double west = HUGE_VAL, east = -HUGE_VAL;
    for (const double pixel : {0.0, static_cast<double>(width)}) {
        for (const double line : {0.0, static_cast<double>(height)}) {
            const double longitude = transform[0] + pixel * transform[1] + line * transform[2];
            west = std::min(west, longitude);
            east = std::max(east, longitude);
        }
    }
    constexpr double kTolerance = 1e-9;
    // The tolerance keeps a raster that ends at 180 up to rounding out of the special case. A
    // raster from -180 to 180 gives none; one from 0 to 360 gives the centre 180.
    if (west >= -180.0 - kTolerance && east <= 180.0 + kTolerance) return std::nullopt;
    // Beyond a full turn the same place occurs twice in the raster, so no centre could make the
    // wrapping unambiguous.
    if (east - west > 360.0 + kTolerance) return std::nullopt;
    return (west + east) / 2.0;
}

// Pixel positions sampled by samplePointsWgs84.
std::vector<std::array<double, 2>> samplePixels(int width, int height, int count)
{
    const double w = width;
    const double h = height;
    if (count == 4) return {{0, 0}, {w, 0}, {w, h}, {0, h}};
    // This is integer division, so the middle falls on a whole pixel: a width of 5 gives 2, not
    // 2.5. The points run clockwise from the top left corner.
    const double halfW = width / 2;
    const double halfH = height / 2;
    return {{0, 0}, {halfW, 0}, {w, 0}, {w, halfH}, {w, h}, {halfW, h}, {0, h}, {0, halfH}};
}

}  // namespace

void GcpList::create(int count, const GDAL_GCP* gcps, GcpList* out)
{
    // The old points go first, so a count below 1 or a null array leaves an empty list.
    out->points_.clear();
    if (count < 1 || !gcps) return;
    out->points_.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const GDAL_GCP& point = gcps[i];
        // Built anew rather than copied whole, so the list keeps no pointer to the caller's id and
        // info strings.
        GDAL_GCP copy = makePoint(point.dfGCPPixel, point.dfGCPLine, point.dfGCPX, point.dfGCPY);
        copy.dfGCPZ = point.dfGCPZ;
        out->points_.push_back(copy);
    }
}

// Only the image side of each point moves; the map coordinates stay, as the place on the ground is
// the same.
void GcpList::scalePixels(double factor)
{
    for (GDAL_GCP& point : points_) {
        point.dfGCPPixel *= factor;
        point.dfGCPLine *= factor;
    }
}

void Georeference::createGeoTransform(Georeference* out)
{
    *out = Georeference();
    out->kind_ = KindGeoTransformWithSrs;
}

int Georeference::fromGeoTransform(const GeoTransform& transform, Georeference* out)
{
    // Tested before the object is reset, so a refused transform leaves the previous georeference
    // in place.
    if (transform == kIdentityTransform) return -1;
    *out = Georeference();
    out->kind_ = KindGeoTransform;
    out->geoTransform_ = transform;
    return 0;
}

int Georeference::fromGeoTransformWithSrs(const GeoTransform& transform, const std::string& srsWkt,
                                          Georeference* georeference)
{
    // Fills in an object prepared by createGeoTransform. On refusal nothing is changed, and points
    // set through setGcps survive either way.
    if (georeference->kind_ != KindGeoTransformWithSrs || transform == kIdentityTransform ||
        srsWkt.empty()) {
        return -1;
    }
    georeference->geoTransform_ = transform;
    georeference->srsWkt_ = srsWkt;
    return 0;
}

void Georeference::fromBounds(const Bounds& bounds, Georeference* out)
{
    *out = Georeference();
    out->kind_ = KindBounds;
    out->bounds_ = bounds;
}

int Georeference::fromCorners(const std::array<double, 6>& corners, int width, int height,
                              Georeference* out)
{
    // The corners are x, y pairs for top left, top right and bottom right. Three points not on one
    // line fix the six terms of an affine transform, so the fourth corner follows from them.
    const GDAL_GCP points[3] = {
        makePoint(0, 0, corners[0], corners[1]),
        makePoint(width, 0, corners[2], corners[3]),
        makePoint(width, height, corners[4], corners[5]),
    };
    GcpList list;
    GcpList::create(3, points, &list);
    fromGcps(std::move(list), out);
    return 0;
}

void Georeference::fromGcps(GcpList list, Georeference* out)
{
    *out = Georeference();
    out->kind_ = KindGcps;
    out->gcps_ = std::move(list);
}

int Georeference::setGcps(GcpList list)
{
    // Here the points are kept beside the transform and do not replace it: toGeoTransform and
    // createPixelTransformer still use the transform for this kind.
    if (kind_ != KindGeoTransformWithSrs) return -1;
    gcps_ = std::move(list);
    return 0;
}

int Georeference::toGeoTransform(int width, int height, GeoTransform* out) const
{
    switch (kind_) {
    case KindGeoTransform:
    case KindGeoTransformWithSrs:
        if (!geoTransform_) return -1;
        *out = *geoTransform_;
        return 0;
    case KindGcps:
        if (gcps_.count() < 1) return -1;
        // TRUE accepts an approximate fit, so points that no affine transform meets exactly still
        // give a result.
        return GDALGCPsToGeoTransform(gcps_.count(), gcps_.gcps(), out->data(), TRUE) ? 0 : -1;
    case KindBounds:
        // Only this kind needs the raster size, which it divides by. Bounds 0..100 both ways on 50
        // by 50 pixels give a pixel width of 2 and a line step of -2, negative because lines run
        // downwards from maxY.
        if (width <= 0 || height <= 0) return -1;
        *out = {bounds_.minX, (bounds_.maxX - bounds_.minX) / width, 0,
                bounds_.maxY, 0, (bounds_.minY - bounds_.maxY) / height};
        return 0;
    default:
        return -1;
    }
}

int Georeference::samplePointsWgs84(int width, int height, const std::string& srsWkt,
                                    std::vector<double>* xs, std::vector<double>* ys,
                                    int count) const
{
    if (count != 4 && count != 8) return -1;
    GeoTransform transform;
    if (toGeoTransform(width, height, &transform) != 0) return -1;
    std::vector<double> x;
    std::vector<double> y;
    for (const auto& [pixel, line] : samplePixels(width, height, count)) {
        double px = 0;
        double py = 0;
        GDALApplyGeoTransform(transform.data(), pixel, line, &px, &py);
        x.push_back(px);
        y.push_back(py);
    }
    // The coordinates are converted in place in local vectors, so the caller's vectors stay
    // untouched when any step fails.
    if (transformToWgs84(srsWkt, count, x.data(), y.data()) != 0) return -1;
    *xs = std::move(x);
    *ys = std::move(y);
    return 0;
}

// The factor is new pixels per old pixel: with 2, a pixel size of 10 becomes 5 and a control point
// at pixel 100 moves to 200. The origin terms stay, since the top left corner does not move.
// Bounds need no change, as their pixel size is worked out from the raster size on demand.
void Georeference::scale(double factor)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative factors.
    if (!(factor > 0) || !std::isfinite(factor)) return;
    if (geoTransform_ && (kind_ == KindGeoTransform || kind_ == KindGeoTransformWithSrs)) {
        GeoTransform& transform = *geoTransform_;
        transform[1] /= factor;
        transform[2] /= factor;
        transform[4] /= factor;
        transform[5] /= factor;
    }
    if (kind_ == KindGcps || kind_ == KindGeoTransformWithSrs) gcps_.scalePixels(factor);
}

PixelTransformer Georeference::createPixelTransformer(int width, int height, int order,
                                                      const std::string& sourceSrs,
                                                      const std::string& targetSrs) const
{
    const std::optional<std::string> sourceWkt = gdalSrsText(sourceSrs);
    const std::optional<std::string> targetWkt = gdalSrsText(targetSrs);
    // An SRS that does not parse stops here, while an empty one passes as "no SRS".
    if (!sourceWkt || !targetWkt) return nullptr;
    if (kind_ == KindGcps) return createGcpTransformer(width, height, order, *sourceWkt, *targetWkt);

    GeoTransform transform;
    if (toGeoTransform(width, height, &transform) != 0) return nullptr;
    const std::optional<double> centre = longitudeCentre(*sourceWkt, transform, width, height);
    // Without a target SRS no longitudes come back from a projection, so the centre is not needed.
    // The null target transform makes the results map coordinates of the target, not pixels.
    if (!centre || targetWkt->empty()) {
        return PixelTransformer(GDALCreateGenImgProjTransformer3(
            nullWhenEmpty(*sourceWkt), transform.data(), nullWhenEmpty(*targetWkt), nullptr));
    }
    // Longitudes past 180 degrees (0..360 grids, images across the
    // antimeridian): points coming back from the target wrap around the
    // image's own centre longitude, as GDAL's warper does for such files.
    OGRSpatialReference source, target;
    // The geotransform gives longitude as x. A system defined with latitude first would otherwise
    // have its coordinates read the wrong way round.
    source.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    target.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (source.importFromWkt(sourceWkt->c_str()) != OGRERR_NONE ||
        target.importFromWkt(targetWkt->c_str()) != OGRERR_NONE) {
        return nullptr;
    }
    CPLStringList options;
    // Seventeen digits carry the double through text without loss. With a centre of 180, a
    // longitude of -170 coming back from the target is taken as 190 and falls inside a 0..360
    // raster.
    options.SetNameValue("CENTER_LONG", CPLSPrintf("%.17g", *centre));
    return PixelTransformer(GDALCreateGenImgProjTransformer4(OGRSpatialReference::ToHandle(&source), transform.data(),
                                                             OGRSpatialReference::ToHandle(&target), nullptr,
                                                             options.List()));
}

PixelTransformer Georeference::createGcpTransformer(int width, int height, int order,
                                                    const std::string& sourceWkt,
                                                    const std::string& targetWkt) const
{
    if (order < 0 || order > 3 || width <= 0 || height <= 0) return nullptr;
    GDALDriverH vrtDriver = GDALGetDriverByName("VRT");
    if (!vrtDriver) return nullptr;
    // A dataset without bands or a file name, made only to carry the control points, because
    // GDAL's transformer reads them from a dataset.
    DatasetHandleOwner dataset(GDALCreate(vrtDriver, "", width, height, 0, GDT_Byte, nullptr));
    if (!dataset) return nullptr;
    // The projection stays empty here; the source SRS is given through SRC_SRS below.
    if (GDALSetGCPs(dataset.get(), gcps_.count(), gcps_.gcps(), "") != CE_None) return nullptr;

    CPLStringList options;
    if (!sourceWkt.empty()) options.SetNameValue("SRC_SRS", sourceWkt.c_str());
    if (!targetWkt.empty()) options.SetNameValue("DST_SRS", targetWkt.c_str());
    // Orders 1 and 2 are polynomial degrees, but 3 selects a thin plate spline, not a cubic. Order
    // 0 sets no method and leaves the choice to GDAL.
    if (order == 1 || order == 2) {
        options.SetNameValue("SRC_METHOD", "GCP_POLYNOMIAL");
        options.SetNameValue("MAX_GCP_ORDER", order == 1 ? "1" : "2");
    } else if (order == 3) {
        options.SetNameValue("SRC_METHOD", "GCP_TPS");
    }
    return PixelTransformer(GDALCreateGenImgProjTransformer2(dataset.get(), nullptr, options.List()));
}
