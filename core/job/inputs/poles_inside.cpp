#include "job/inputs/poles_inside.h"

#include <cpl_error.h>

#include <cmath>

#include "job/schemes/tiling_preset.h"

namespace {

constexpr double kPoleLatitudes[] = {-90.0, 90.0};

// The pole's place in the image's pixels, when it has one inside the image
// (its edges included: a geographic image may end at the pole).
std::optional<std::pair<double, double>> poleInImage(void* toWgs84, double latitude, int width, int height)
{
    double x = 0.0, y = latitude, z = 0.0;
    int success = 0;
    if (!GDALGenImgProjTransform(toWgs84, TRUE, 1, &x, &y, &z, &success) || !success) return std::nullopt;
    if (!std::isfinite(x) || !std::isfinite(y) || x < 0.0 || x > width || y < 0.0 || y > height) return std::nullopt;
    return std::pair{x, y};
}

}  // namespace

void reachPolesInside(const Georeference& placement, int width, int height, int order, const std::string& source,
                      const std::string& target, const std::optional<Bounds>& grid, Bounds* extent)
{
    static const std::string wgs84 = webMercatorSrsText("EPSG:4326").value_or("");
    // A pole outside a projection's domain is reported by PROJ; here it only
    // means the image does not hold that pole.
    CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
    CPLErrorStateBackuper keepLastError;
    const PixelTransformer toWgs84 = placement.createPixelTransformer(width, height, order, source, wgs84);
    if (!toWgs84) return;
    PixelTransformer toTarget;
    for (const double latitude : kPoleLatitudes) {
        const auto pole = poleInImage(toWgs84.get(), latitude, width, height);
        if (!pole) continue;
        if (grid) {
            if (latitude < 0.0) {
                extent->minY = grid->minY;
            } else {
                extent->maxY = grid->maxY;
            }
            continue;
        }
        if (!toTarget) toTarget = placement.createPixelTransformer(width, height, order, source, target);
        if (!toTarget) return;
        double x = pole->first, y = pole->second, z = 0.0;
        int success = 0;
        if (!GDALGenImgProjTransform(toTarget.get(), FALSE, 1, &x, &y, &z, &success) || !success ||
            !std::isfinite(x) || !std::isfinite(y)) {
            continue;
        }
        extent->extend(Bounds{x, y, x, y});
    }
}
