#include "preview/sources/base/web_mercator.h"

#include <cmath>

namespace {

constexpr double kEarthRadius = 6378137.0;

bool toWebMercator(double lon, double lat, double* x, double* y)
{
    constexpr double degrees = M_PI / 180.0;
    if (!(std::abs(lat) < 90.0)) return false;
    *x = kEarthRadius * lon * degrees;
    *y = kEarthRadius * std::log(std::tan(M_PI / 4.0 + lat * degrees / 2.0));
    return std::isfinite(*x) && std::isfinite(*y);
}

}  // namespace

bool boundsToWebMercator(const TileJSON::TileBounds& bounds, TileJSON::TileBounds* metres)
{
    double west = 0, south = 0, east = 0, north = 0;
    if (!toWebMercator(bounds.west, bounds.south, &west, &south) ||
        !toWebMercator(bounds.east, bounds.north, &east, &north))
        return false;
    *metres = TileJSON::TileBounds(west, south, east, north);
    return true;
}
