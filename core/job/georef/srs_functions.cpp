/*
 * Coordinate-system helpers that take WKT texts, parse them into short-lived OSR objects and
 * report failure by return value. The two WGS 84 point functions share one worker, which calls
 * GDAL on copies of the arrays, so a failed call leaves the caller's points as they were.
 * Transformations come from a factory that wraps GDAL's object in a class that turns down
 * non-finite or huge coordinates first. The KML viewpoint builds on the bounds conversion, which
 * builds on the point functions.
 */
#include "job/georef/srs_functions.h"

#include <cpl_conv.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace {

// Metres; turns the central angles of computeKmlLookAt into lengths along the ground.
constexpr double kEarthRadius = 6378137.0;
// Far beyond any coordinate on the earth in any unit; PROJ turns for good
// normalising longitudes of values much larger than this.
constexpr double kLargestCoordinate = 1e12;

// GDAL's transformation behind the rule on coordinates.
class CheckedTransformation final : public OGRCoordinateTransformation {
public:
    explicit CheckedTransformation(CoordinateTransformationOwner inner) : inner_(std::move(inner)) {}

    OGRSpatialReference* GetSourceCS() override { return inner_->GetSourceCS(); }
    OGRSpatialReference* GetTargetCS() override { return inner_->GetTargetCS(); }
    bool GetEmitErrors() const override { return inner_->GetEmitErrors(); }
    void SetEmitErrors(bool emit) override { inner_->SetEmitErrors(emit); }

    // One bad coordinate fails the whole call, even if the other points are fine, and leaves the
    // coordinate arrays untouched. Only x and y are checked; z and time pass through as given.
    int Transform(int count, double* xs, double* ys, double* zs, double* ts, int* succeeded) override
    {
        if (count > 0 && !(transformable(count, xs) && transformable(count, ys))) {
            // The flag array is optional. It is filled here because GDAL never runs on this path,
            // and a caller reading the flags would otherwise see stale values.
            if (succeeded) std::fill(succeeded, succeeded + count, FALSE);
            return FALSE;
        }
        return inner_->Transform(count, xs, ys, zs, ts, succeeded);
    }
    int TransformBounds(double minX, double minY, double maxX, double maxY, double* outMinX, double* outMinY,
                        double* outMaxX, double* outMaxY, int densifyPoints) override
    {
        const double corners[4] = {minX, minY, maxX, maxY};
        if (!transformable(4, corners)) return FALSE;
        return inner_->TransformBounds(minX, minY, maxX, maxY, outMinX, outMinY, outMaxX, outMaxY, densifyPoints);
    }
    // Copies and inverses are wrapped too, so the coordinate rule still holds for a transformation
    // derived from this one. The caller owns the result.
    OGRCoordinateTransformation* Clone() const override { return wrap(inner_->Clone()); }
    OGRCoordinateTransformation* GetInverse() const override { return wrap(inner_->GetInverse()); }

private:
    static bool transformable(int count, const double* values)
    {
        return std::all_of(values, values + count, isTransformableCoordinate);
    }
    static OGRCoordinateTransformation* wrap(OGRCoordinateTransformation* inner)
    {
        return inner ? new CheckedTransformation(CoordinateTransformationOwner(inner)) : nullptr;
    }

    CoordinateTransformationOwner inner_;
};

// Without the traditional order, GDAL 3 would follow the authority's definition of WGS 84 and put
// latitude first, swapping x and y for callers.
OGRSpatialReference wgs84Srs()
{
    OGRSpatialReference srs;
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    srs.SetWellKnownGeogCS("WGS84");
    return srs;
}

// Transforms the points between the two systems; the arrays change only when
// every point succeeded.
int transformPoints(const OGRSpatialReference& source, const OGRSpatialReference& target,
                    int count, double* xs, double* ys)
{
    if (count < 0 || (count > 0 && (!xs || !ys))) return -1;
    if (count == 0) return 0;
    CoordinateTransformationOwner transformation = newCoordinateTransformation(&source, &target);
    if (!transformation) return -1;
    // GDAL transforms in place, so it works on copies; the caller's arrays are written only after
    // every check has passed.
    std::vector<double> x(xs, xs + count);
    std::vector<double> y(ys, ys + count);
    if (!transformation->Transform(static_cast<size_t>(count), x.data(), y.data())) return -1;
    // GDAL marks a point it could not transform with HUGE_VAL, so infinities are refused even when
    // the call itself reports success.
    const auto finite = [](double value) { return std::isfinite(value); };
    if (!std::all_of(x.begin(), x.end(), finite) || !std::all_of(y.begin(), y.end(), finite)) return -1;
    std::copy(x.begin(), x.end(), xs);
    std::copy(y.begin(), y.end(), ys);
    return 0;
}

double degreesToRadians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// Haversine central angle between two geographic points, in radians.
double greatCircleAngle(double lon1, double lat1, double lon2, double lat2)
{
    const double phi1 = degreesToRadians(lat1);
    const double phi2 = degreesToRadians(lat2);
    const double halfDeltaPhi = (phi2 - phi1) / 2;
    const double halfDeltaLambda = degreesToRadians(lon2 - lon1) / 2;
    double h = std::sin(halfDeltaPhi) * std::sin(halfDeltaPhi) +
               std::cos(phi1) * std::cos(phi2) * std::sin(halfDeltaLambda) * std::sin(halfDeltaLambda);
    // Rounding may push h just past 1 for antipodal points.
    h = std::clamp(h, 0.0, 1.0);
    // h is the squared sine of half the angle. For two equator points 90 degrees apart h is 0.5,
    // both roots are equal, and the result is pi / 2.
    return 2 * std::atan2(std::sqrt(h), std::sqrt(1 - h));
}

}  // namespace

bool importWktSrs(OGRSpatialReference& srs, const std::string& wkt)
{
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return !wkt.empty() && srs.importFromWkt(wkt.c_str()) == OGRERR_NONE;
}

// The code is optional: with a null pointer the return value alone tells whether an identifier was
// found.
int identifyEpsgCode(const std::string& wkt, std::string* code)
{
    OGRSpatialReference srs;
    if (!importWktSrs(srs, wkt)) return -1;
    if (srs.AutoIdentifyEPSG() != OGRERR_NONE) return 0;
    const char* authorityName = srs.GetAuthorityName(nullptr);
    const char* authorityCode = srs.GetAuthorityCode(nullptr);
    if (!authorityName || !authorityCode) return 0;
    if (code) *code = std::string(authorityName) + ":" + authorityCode;
    return 1;
}

double srsLinearUnits(const std::string& wkt, std::string* unitName)
{
    if (unitName) unitName->clear();
    OGRSpatialReference srs;
    if (!importWktSrs(srs, wkt)) return 1.0;
    const char* linearName = nullptr;
    // The names GDAL returns belong to srs, so they are copied into the caller's string before srs
    // goes out of scope.
    const double linearUnits = srs.GetLinearUnits(&linearName);
    // The WKT writes the unit with 15 digits, so compare with a tolerance.
    const char* rootUnit = srs.GetAttrValue("UNIT", 1);
    // The tolerance is relative to the unit's size. With a degree UNIT at the root, 0.01745
    // against a linear unit of 1.0 differs clearly, which selects the angular branch.
    const bool rootUnitDiffers =
        rootUnit && std::fabs(std::atof(rootUnit) - linearUnits) > 1e-12 * std::fabs(linearUnits);
    if (srs.IsGeographic() || rootUnitDiffers) {
        const char* angularName = nullptr;
        const double radians = srs.GetAngularUnits(&angularName);
        if (unitName && angularName) *unitName = angularName;
        // For degrees on WGS 84: 0.0174533 * 6378137, about 111319.49 metres.
        return radians * srs.GetSemiMajor();
    }
    if (unitName && linearName) *unitName = linearName;
    return linearUnits;
}

std::optional<std::string> srsToProj4(const std::string& wkt)
{
    OGRSpatialReference srs;
    if (!importWktSrs(srs, wkt)) return std::nullopt;
    char* proj4 = nullptr;
    const OGRErr result = srs.exportToProj4(&proj4);
    std::optional<std::string> text;
    if (result == OGRERR_NONE && proj4) text = proj4;
    // The text is GDAL's allocation and is freed on failure as well; CPLFree accepts null.
    CPLFree(proj4);
    return text;
}

// The limit itself is accepted, on either side of zero.
bool isTransformableCoordinate(double value)
{
    return std::isfinite(value) && std::abs(value) <= kLargestCoordinate;
}

CoordinateTransformationOwner newCoordinateTransformation(const OGRSpatialReference* source,
                                                          const OGRSpatialReference* target)
{
    CoordinateTransformationOwner inner(OGRCreateCoordinateTransformation(source, target));
    if (!inner) return nullptr;
    return CoordinateTransformationOwner(new CheckedTransformation(std::move(inner)));
}

// Only two opposite corners are carried over, and they are not sorted afterwards. A box across the
// antimeridian can therefore come back with its west edge above its east edge, which
// computeKmlLookAt relies on to detect the crossing.
int boundsToWgs84(const std::string& wkt, const Bounds& bounds, Bounds* out)
{
    // Empty bounds (a run without features) hold the largest doubles the
    // wrong way round: no place to carry anywhere.
    if (bounds.isEmpty()) return -1;
    double xs[2] = {bounds.minX, bounds.maxX};
    double ys[2] = {bounds.minY, bounds.maxY};
    if (transformToWgs84(wkt, 2, xs, ys) != 0) return -1;
    *out = {xs[0], ys[0], xs[1], ys[1]};
    return 0;
}

int transformFromWgs84(const std::string& wkt, int count, double* xs, double* ys)
{
    OGRSpatialReference srs;
    if (!importWktSrs(srs, wkt)) return -1;
    return transformPoints(wgs84Srs(), srs, count, xs, ys);
}

int transformToWgs84(const std::string& wkt, int count, double* xs, double* ys)
{
    OGRSpatialReference srs;
    if (!importWktSrs(srs, wkt)) return -1;
    return transformPoints(srs, wgs84Srs(), count, xs, ys);
}

// The three outputs are written only on success.
int computeKmlLookAt(const std::string& wkt, const Bounds& bounds, double* longitude,
                     double* latitude, double* range)
{
    Bounds geographic;
    if (boundsToWgs84(wkt, bounds, &geographic) != 0) return -1;
    const double west = geographic.minX;
    const double south = geographic.minY;
    const double north = geographic.maxY;
    double east = geographic.maxX;
    // A box crossing the antimeridian (or one whose east edge wrapped onto its
    // west edge, as a whole-world box may).
    if (west >= east) east += 360;

    // From 170 to -160, east has become 200, so the centre is 185 and is brought back to -175
    // below. The distances are measured before that step.
    double centerLongitude = (east - west) / 2 + west;
    const double centerLatitude = (north - south) / 2 + south;
    const double northSouth = greatCircleAngle(centerLongitude, south, centerLongitude, north) * kEarthRadius;
    const double eastWest = greatCircleAngle(west, centerLatitude, east, centerLatitude) * kEarthRadius;
    // KML longitudes lie within -180..180.
    if (centerLongitude > 180) centerLongitude -= 360;

    const double a = degreesToRadians(45 / 1.4 - 2);
    // The larger extent decides, so the whole box counts. The cap at a right angle keeps the sine
    // below from falling again as boxes grow.
    const double b = std::min(std::numbers::pi / 2, std::max(northSouth, eastWest) / 12756274 + a);
    // The square root below equals 1 / sin(a). The range is thus 0 when b equals a and grows with
    // b, up to about 9,485,000 metres at the cap.
    const double tanA = std::tan(a);
    *longitude = centerLongitude;
    *latitude = centerLatitude;
    *range = (std::sqrt(1 / (tanA * tanA) + 1) * std::sin(b) - 1) * 9567205.5;
    return 0;
}
