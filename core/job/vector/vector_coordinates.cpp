/*
 * Finds the coordinate system of a layer and carries boxes from one system to another through GDAL
 * transformations. A null transformation means that coordinates stay as they are, which is how
 * equal or unknown systems pass through transformBounds(). The WGS 84 functions build their
 * reference system anew on each call, so nothing is shared between calls.
 */
#include "job/vector/vector_coordinates.h"

#include <cmath>
#include <string>

#include "job/vector/feature_reading.h"

namespace {

constexpr Bounds kGeographicWorld{-180.0, -85.5, 180.0, 85.5};
constexpr int kDensifyPoints = 21;

}  // namespace

SrsOwner createWgs84Srs()
{
    SrsOwner wgs84 = makeSrs();
    wgs84->SetWellKnownGeogCS("WGS84");
    // Boxes here keep longitude in x and latitude in y, while the authority's definition of WGS 84
    // puts latitude first.
    wgs84->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return wgs84;
}

CoordinateTransformationOwner createTransformation(const OGRSpatialReference* from, const OGRSpatialReference* to,
                                                   ErrorInfo* error)
{
    if (!from || !to || from->IsSame(to)) return nullptr;
    CoordinateTransformationOwner transformation = newCoordinateTransformation(from, to);
    if (!transformation) setError(error, 11, 15);
    return transformation;
}

CoordinateTransformationOwner createTransformationToWgs84(const OGRSpatialReference* srs, ErrorInfo* error)
{
    if (!srs) return nullptr;
    const SrsOwner wgs84 = createWgs84Srs();
    return createTransformation(srs, wgs84.get(), error);
}

int isWgs84(const OGRSpatialReference* srs)
{
    if (!srs) return 0;
    const SrsOwner wgs84 = createWgs84Srs();
    return srs->IsSame(wgs84.get()) ? 1 : 0;
}

int layerSrs(OGRLayer& layer, const OGRSpatialReference** srs, ErrorInfo* error)
{
    const OGRSpatialReference* found = layer.GetSpatialRef();
    if (!found) {
        // Starts from the layer's beginning even if a caller has already read some features; the
        // second reset gives later loops the first feature again.
        layer.ResetReading();
        std::string failed;
        const OGRFeatureUniquePtr first = readNextFeature(layer, &failed);
        // The geometry's system belongs to the layer's definition, which
        // outlives the feature.
        if (first && first->GetGeometryRef()) found = first->GetGeometryRef()->getSpatialReference();
        layer.ResetReading();
        // Checked before the missing system, so that a read error is reported as such and not as a
        // layer without a system.
        if (!failed.empty()) {
            setError(error, 1, 1, layer.GetName(), "Can't read its first feature: " + failed);
            return -1;
        }
    }
    if (!found) {
        setError(error, 11, 16, layer.GetName());
        return -1;
    }
    *srs = found;
    return 0;
}

int transformBounds(const Bounds& bounds, Bounds* out, const OGRSpatialReference* /*srs*/,
                    OGRCoordinateTransformation* transformation)
{
    if (!transformation) {
        *out = bounds;
        return 0;
    }
    if (bounds.isEmpty()) return -1;
    // The ring's corners in order: lower left, lower right, upper right, upper left.
    double xs[4] = {bounds.minX, bounds.maxX, bounds.maxX, bounds.minX};
    double ys[4] = {bounds.minY, bounds.minY, bounds.maxY, bounds.maxY};
    int succeeded[4] = {0, 0, 0, 0};
    if (!transformation->Transform(4, xs, ys, nullptr, succeeded)) return -1;
    // All four corners must come through with finite values, although only the first and third are
    // returned. A box with one corner outside the transformation's reach is therefore refused as a
    // whole.
    for (int i = 0; i < 4; ++i) {
        if (!succeeded[i] || !std::isfinite(xs[i]) || !std::isfinite(ys[i])) return -1;
    }
    *out = Bounds{xs[0], ys[0], xs[2], ys[2]};
    return 0;
}

int transformBoundsToWgs84(const Bounds& bounds, Bounds* out, const OGRSpatialReference* srs)
{
    const CoordinateTransformationOwner transformation = createTransformationToWgs84(srs, nullptr);
    // Null alone is ambiguous: it also comes back for a layer already in WGS 84, whose box is then
    // copied unchanged.
    if (srs && !transformation && !isWgs84(srs)) return -1;  // a system GDAL cannot carry to WGS 84
    return transformBounds(bounds, out, srs, transformation.get());
}

Bounds worldExtentIn(const OGRSpatialReference* srs)
{
    if (!srs || srs->IsGeographic()) return kGeographicWorld;
    Bounds area = kGeographicWorld;
    double west = 0, south = 0, east = 0, north = 0;
    if (srs->GetAreaOfUse(&west, &south, &east, &north, nullptr) && south < north) {
        // Latitudes are cut to the world's limits, so an area of use from 0 to 90 degrees becomes
        // 0 to 85.5; longitudes are kept as given.
        area = Bounds{west, std::max(south, kGeographicWorld.minY), east, std::min(north, kGeographicWorld.maxY)};
    }
    const SrsOwner wgs84 = createWgs84Srs();
    const CoordinateTransformationOwner transformation = newCoordinateTransformation(wgs84.get(), srs);
    Bounds extent;
    extent.setEmpty();
    if (!transformation) return extent;
    Bounds projected;
    // Edges may bend when projected, so points along them are transformed too; the corners alone
    // could miss the outermost part of the area.
    if (transformation->TransformBounds(area.minX, area.minY, area.maxX, area.maxY, &projected.minX, &projected.minY,
                                        &projected.maxX, &projected.maxY, kDensifyPoints) &&
        projected.isValid()) {
        return projected;
    }
    return extent;
}
