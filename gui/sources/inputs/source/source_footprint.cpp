// Footprint of a Source on the web map: a box and an outline of the raster
// in Web Mercator metres, published as texts the map page parses.

#include <algorithm>
#include <array>
#include <cmath>

#include "job/base/web_mercator.h"
#include "job/georef/srs_functions.h"
#include "job/inputs/input.h"
#include "job/schemes/tiling_preset.h"
#include "sources/inputs/source/source.h"

namespace {

// One full turn of longitude in metres; moving an edge by it changes the number but not the place
// on the map.
constexpr double kWorldWidth = 2 * kWebMercatorHalfWidth;

// "WGS 84 / Pseudo-Mercator", the map page's system.
const std::string& pseudoMercatorWkt()
{
    // Looked up once and kept; a failed lookup is kept too, as an empty text.
    static const std::string wkt = webMercatorSrsText("EPSG:3857").value_or(std::string());
    return wkt;
}

// Snaps longitudes near or just past the antimeridian to it: 179.95 and 184 become 180, while 185
// itself and anything beyond passes unchanged.
double clampBoxLongitude(double longitude)
{
    if (longitude > 179.9 && longitude < 185) return 180;
    if (longitude > -185 && longitude < -179.9) return -180;
    return longitude;
}

// Web Mercator runs to infinity at the poles, so 90 becomes 85.06, close to where its square map
// ends; 95 and beyond pass unchanged.
double clampBoxLatitude(double latitude)
{
    if (latitude > 85 && latitude < 95) return 85.06;
    if (latitude > -95 && latitude < -85) return -85.06;
    return latitude;
}

using Ring = std::array<double, 8>;

// Longitudes of a raster that crosses the antimeridian are made continuous
// by moving its west side one world west: the west edge, and the middles of
// the top and bottom edges when they lie west of the antimeridian.
void unwrapLongitudes(Ring& xs)
{
    // The ring runs clockwise from the top left: corners at 0, 2, 4 and 6, edge middles between
    // them.
    double low = xs[0], high = xs[0];
    for (double x : xs) {
        low = std::min(low, x);
        high = std::max(high, x);
    }
    if (high - low <= 18) return;
    if (xs[0] > xs[2] && xs[6] < xs[4]) xs[0] -= 360;
    else if (xs[0] < xs[2] && xs[6] > xs[4]) xs[6] -= 360;
    if (xs[2] >= xs[0] && xs[4] >= xs[6]) return;
    // An edge still runs backwards, as in 170, 180, -170: whatever lies east of the right side
    // goes one world west, giving -190, -180, -170.
    const double east = std::max({xs[2], xs[3], xs[4]});
    for (double& x : xs) {
        if (x > east) x -= 360;
    }
}

bool isWholeWorld(const Ring& xs, const Ring& ys)
{
    return xs[0] == -180 && ys[0] == 90 && xs[2] == 180 && ys[4] == -90;
}

QString fixedDecimals(double value, int decimals) { return QString::number(value, 'f', decimals); }

}  // namespace

QRectF Source::previewBounds(QRectF* webMercator) const
{
    // Emptied first, so that a missing input or a failed transform leaves a null box, which
    // calcPreview reads as no bounds.
    if (webMercator) *webMercator = QRectF();
    double xs[4], ys[4];
    if (!input_ || input_->geographicBounds(xs, ys) != 0) return {};
    // Taken before the clamping, so the returned box keeps the raster's own degrees.
    const QRectF geographic(QPointF(xs[0], ys[2]), QPointF(xs[2], ys[0]));
    for (int i = 0; i < 4; ++i) {
        xs[i] = clampBoxLongitude(xs[i]);
        ys[i] = clampBoxLatitude(ys[i]);
    }
    if (webMercator && transformFromWgs84(pseudoMercatorWkt(), 4, xs, ys) == 0) {
        // Across the antimeridian the west edge lies one world further west.
        if (xs[0] > xs[2]) xs[0] -= kWorldWidth;
        *webMercator = QRectF(QPointF(xs[0], ys[2]), QPointF(xs[2], ys[0]));
    }
    return geographic;
}

QString Source::previewOutline() const
{
    Ring xs{}, ys{};
    if (!input_ || input_->geographicBoundsAlt(xs.data(), ys.data()) != 0) return {};
    unwrapLongitudes(xs);
    if (isWholeWorld(xs, ys)) {
        xs = {-179.99, 0, 179.99, 179.99, 179.99, 0, -179.99, -179.99};
        ys = {85.05, 85.05, 85.05, 0, -85.05, -85.05, -85.05, 0};
    }
    for (size_t i = 0; i < xs.size(); ++i) {
        if (ys[i] >= 85) ys[i] = 85.05;
        else if (ys[i] <= -85) ys[i] = -85.05;
        // Runs after the unwrapping, so a west edge moved to -190 ends at -180.
        xs[i] = std::clamp(xs[i], -180.0, 180.0);
    }
    if (transformFromWgs84(pseudoMercatorWkt(), 8, xs.data(), ys.data()) != 0) return {};
    QStringList points;
    // One step past the end repeats point 0, since 8 % 8 is 0: nine points close the ring.
    for (size_t i = 0; i <= xs.size(); ++i) {
        const size_t at = i % xs.size();
        points.append(fixedDecimals(xs[at], 10) + QLatin1Char(',') + fixedDecimals(ys[at], 10));
    }
    return QStringLiteral("[ [%1] ]").arg(points.join(QStringLiteral("], [")));
}

bool Source::hasPreview() const { return !livePolygon_.isEmpty() && !liveBounds_.isEmpty(); }

// Signals only texts that changed. previewChanged comes last and at most once per call, when both
// stored texts are up to date.
void Source::calcPreview()
{
    refreshImageStamp();
    QRectF box;
    previewBounds(&box);
    // A box with negative width or height is turned round; a null box must stay null for the next
    // test.
    if (!box.isNull() && !box.isValid()) box = box.normalized();
    // Remembered so that losing only the box still reports previewChanged(false) below.
    bool boundsCleared = false;
    if (box.isNull() && !liveBounds_.isEmpty()) {
        liveBounds_.clear();
        emit liveBoundsChanged(liveBounds_);
        boundsCleared = true;
    }
    const QString polygon = previewOutline();
    if (polygon.isEmpty()) {
        if (!livePolygon_.isEmpty()) {
            livePolygon_.clear();
            emit livePolygonChanged(livePolygon_);
            emit previewChanged(false);
        } else if (boundsCleared) {
            emit previewChanged(false);
        }
        return;
    }
    QString bounds;
    if (box.isValid()) {
        bounds = QStringLiteral("[%1]").arg(QStringList{fixedDecimals(box.left(), 9), fixedDecimals(box.top(), 9), fixedDecimals(box.right(), 9),
                                                        fixedDecimals(box.bottom(), 9)}
                                                .join(QStringLiteral(", ")));
    }
    const bool polygonChanged = polygon != livePolygon_;
    if (polygonChanged) {
        livePolygon_ = polygon;
        emit livePolygonChanged(livePolygon_);
    }
    if (bounds != liveBounds_) {
        liveBounds_ = bounds;
        emit liveBoundsChanged(liveBounds_);
        emit previewChanged(true);
    } else if (polygonChanged) {
        emit previewChanged(true);
    }
}
