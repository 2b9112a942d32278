/*
 * Projects two opposite corners of a bounds rectangle in one call and hands them back only if all
 * four numbers are finite.
 */
#include "preview/sources/base/web_mercator.h"

#include <cmath>

#include "job/georef/srs_functions.h"
#include "job/schemes/tiling_preset.h"

// The latitude test is a negated `<` because comparisons with NaN are false: `>= 90.0` would let
// NaN through.
bool boundsToWebMercator(const TileJSON::TileBounds& bounds, TileJSON::TileBounds* metres)
{
    // The projection has no place for the poles themselves.
    if (!(std::abs(bounds.south) < 90.0) || !(std::abs(bounds.north) < 90.0)) return false;
    double xs[2] = {bounds.west, bounds.east};
    double ys[2] = {bounds.south, bounds.north};
    if (transformFromWgs84(webMercatorWkt(), 2, xs, ys) != 0) return false;
    for (const double value : {xs[0], xs[1], ys[0], ys[1]})
        if (!std::isfinite(value)) return false;
    *metres = TileJSON::TileBounds(xs[0], ys[0], xs[1], ys[1]);
    return true;
}
