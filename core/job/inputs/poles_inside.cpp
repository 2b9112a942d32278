#include "job/inputs/poles_inside.h"

#include <cpl_error.h>

#include <algorithm>
#include <cmath>

#include "job/schemes/tiling_preset.h"

namespace {

constexpr double kPoleLatitudes[] = {-90.0, 90.0};
// Where a target takes no point at the pole itself, one this many degrees
// from it stands for it.
constexpr double kNearPoleDegrees = 1e-6;

// The place in the image's pixels of the point at `latitude` on the prime
// meridian, when it lies inside the image (its edges included: a geographic
// image may end at the pole).
std::optional<std::pair<double, double>> placeInImage(void* toWgs84, double latitude, int width, int height)
{
    double x = 0.0, y = latitude, z = 0.0;
    int success = 0;
    if (!GDALGenImgProjTransform(toWgs84, TRUE, 1, &x, &y, &z, &success) || !success) return std::nullopt;
    if (!std::isfinite(x) || !std::isfinite(y) || x < 0.0 || x > width || y < 0.0 || y > height) return std::nullopt;
    return std::pair{x, y};
}

// The image's pixel carried into the target; none when it does not go.
std::optional<std::pair<double, double>> placeInTarget(void* toTarget, std::pair<double, double> pixel)
{
    double x = pixel.first, y = pixel.second, z = 0.0;
    int success = 0;
    if (!GDALGenImgProjTransform(toTarget, FALSE, 1, &x, &y, &z, &success) || !success || std::isnan(x) ||
        std::isnan(y)) {
        return std::nullopt;
    }
    return std::pair{x, y};
}

}  // namespace

void reachPolesInside(const Georeference& placement, int width, int height, int order, const std::string& source,
                      const std::string& target, const std::optional<Bounds>& grid, Bounds* extent)
{
    if (!grid) return;
    static const std::string wgs84 = webMercatorSrsText("EPSG:4326").value_or("");
    // A pole outside a projection's domain is reported by PROJ; here it only
    // means the image does not hold that pole, or the target has no place
    // for it.
    CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
    CPLErrorStateBackuper keepLastError;
    const PixelTransformer toWgs84 = placement.createPixelTransformer(width, height, order, source, wgs84);
    if (!toWgs84) return;
    PixelTransformer toTarget;
    for (const double pole : kPoleLatitudes) {
        if (!placeInImage(toWgs84.get(), pole, width, height)) continue;
        if (!toTarget) toTarget = placement.createPixelTransformer(width, height, order, source, target);
        if (!toTarget) return;
        for (const double latitude : {pole, pole - std::copysign(kNearPoleDegrees, pole)}) {
            const auto pixel = placeInImage(toWgs84.get(), latitude, width, height);
            const auto place = pixel ? placeInTarget(toTarget.get(), *pixel) : std::nullopt;
            if (!place) continue;
            const double x = std::clamp(place->first, grid->minX, grid->maxX);
            const double y = std::clamp(place->second, grid->minY, grid->maxY);
            extent->extend(Bounds{x, y, x, y});
            break;
        }
    }
}
