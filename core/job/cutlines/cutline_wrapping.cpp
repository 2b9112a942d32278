#include "job/cutlines/cutline_wrapping.h"

#include <ogr_api.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "job/cutlines/cutline_validity.h"
#include "job/georef/srs_functions.h"
#include "job/georef/srs_owner.h"

namespace {

// Steps along the larger side of a polygon's envelope at which its edges are
// followed: straight in the cutline's system, curves in longitude, latitude.
constexpr double kFollowSteps = 256.0;
// A vertex this close to ±90° latitude is a pole, whose longitude is
// undefined; a ring followed this little past ±180° stays where it is.
constexpr double kPoleTolerance = 1e-9;
// An edge that runs this close to a pole (in parts of its length) runs
// through it; one that runs within its length is cut into pieces a quarter
// of their distance long, at most this many.
constexpr double kPassTolerance = 1e-6;
constexpr double kMaxPieces = 4096.0;
// How far off a pole, in degrees, the side a ring holds there is looked at.
constexpr double kNearPole = 1e-6;
// The region carried is checked at this many points a row, in as many rows.
constexpr int kCheckSteps = 128;
// Longitude offset, in degrees, of the probes beside the antimeridian.
constexpr double kSeamProbe = 0.01;
// The two sides of a torn antimeridian lie at least this many probe steps
// apart.
constexpr double kSeamRatio = 1000.0;
// A ring repaired in longitude, latitude must keep its area within this
// share: a repair that changes it made another region of it.
constexpr double kAreaTolerance = 1e-6;

struct LonLat {
    double lon = 0.0;
    double lat = 0.0;
};

// A ring followed in longitude, latitude without jumps at the antimeridian:
// its longitudes run on past ±180. `turns` is how often it goes round the
// earth (its end lies turns × 360° east of its start).
struct UnwrappedRing {
    std::vector<LonLat> points;
    int turns = 0;
    bool wrapped = false;  // it runs past ±180, or passes a pole
};

bool isPole(const LonLat& point) { return std::fabs(point.lat) > 90.0 - kPoleTolerance; }

double liftedNear(double lon, double previous) { return lon + 360.0 * std::round((previous - lon) / 360.0); }

// The ring's vertices in longitude, latitude (closing vertex dropped); none
// when one does not transform.
std::optional<std::vector<LonLat>> ringInLonLat(const OGRLinearRing& ring, OGRCoordinateTransformation& move)
{
    const int count = ring.getNumPoints() - 1;
    if (count < 3) return std::nullopt;
    std::vector<double> x(static_cast<size_t>(count)), y(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        x[size_t(i)] = ring.getX(i);
        y[size_t(i)] = ring.getY(i);
    }
    if (!move.Transform(static_cast<size_t>(count), x.data(), y.data())) return std::nullopt;
    std::vector<LonLat> points;
    for (size_t i = 0; i < x.size(); ++i) {
        if (!std::isfinite(x[i]) || !std::isfinite(y[i])) return std::nullopt;
        points.push_back({x[i], y[i]});
    }
    return points;
}

// Whether the point just off a pole (its latitude given) at a longitude lies
// inside the ring being followed.
using InsideNearPole = std::function<bool(double lon, double poleLatitude)>;

// Follows the ring from a vertex off the poles. A pole passed is walked
// along its latitude, from the longitude the ring came in at to the one it
// leaves at, round the side the ring holds.
std::optional<UnwrappedRing> unwrapRing(const std::vector<LonLat>& points, const InsideNearPole& inside)
{
    const auto start = std::find_if(points.begin(), points.end(), [](const LonLat& p) { return !isPole(p); });
    if (start == points.end()) return std::nullopt;
    const size_t first = static_cast<size_t>(start - points.begin());
    UnwrappedRing ring;
    ring.points.push_back(*start);
    double poleLatitude = 0.0;  // of the pole just passed; 0 for none
    for (size_t step = 1; step <= points.size(); ++step) {
        const LonLat& point = points[(first + step) % points.size()];
        if (isPole(point)) {
            poleLatitude = point.lat > 0 ? 90.0 : -90.0;
            continue;
        }
        const double previous = ring.points.back().lon;
        double lon = liftedNear(point.lon, previous);
        if (poleLatitude != 0.0) {
            const double walk = lon - previous;
            if (std::fabs(walk) > kPoleTolerance && !inside(previous + walk / 2, poleLatitude)) {
                lon -= std::copysign(360.0, walk);
            }
            ring.points.push_back({previous, poleLatitude});
            ring.points.push_back({lon, poleLatitude});
            ring.wrapped = true;
            poleLatitude = 0.0;
        }
        ring.wrapped = ring.wrapped || std::fabs(lon) > 180.0 + kPoleTolerance;
        ring.points.push_back({lon, point.lat});
    }
    ring.turns = static_cast<int>(std::lround((ring.points.back().lon - start->lon) / 360.0));
    return ring;
}

// The latitudes of the poles that `ring` (in the cutline's system) holds
// inside, or on it too when `onRing`.
std::vector<double> polesHeld(const OGRLinearRing& ring, OGRCoordinateTransformation& back, bool onRing)
{
    OGRPolygon area;
    area.addRingDirectly(ring.clone());
    std::vector<double> held;
    for (const double latitude : {-90.0, 90.0}) {
        double x = 0.0, y = latitude;
        if (!back.Transform(1, &x, &y)) continue;
        OGRPoint pole(x, y);
        if (onRing ? area.Intersects(&pole) : area.Contains(&pole)) held.push_back(latitude);
    }
    return held;
}

double shoelaceArea(const std::vector<LonLat>& points)
{
    double twice = 0.0;
    for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
        twice += (points[j].lon - points[i].lon) * (points[j].lat + points[i].lat);
    }
    return std::fabs(twice) / 2.0;
}

double polygonalArea(const OGRGeometry& geometry)
{
    const OGRwkbGeometryType type = wkbFlatten(geometry.getGeometryType());
    if (type == wkbPolygon) return geometry.toPolygon()->get_Area();
    double area = 0.0;
    if (type == wkbMultiPolygon || type == wkbGeometryCollection) {
        for (const OGRGeometry* part : *geometry.toGeometryCollection()) area += polygonalArea(*part);
    }
    return area;
}

// The ring as a polygon in longitude, latitude. A ring that only touches
// itself where it passes a pole is repaired; one whose repair changes its
// area crosses itself and is refused.
OGRGeometryUniquePtr ringPolygon(const std::vector<LonLat>& points, std::string* reason)
{
    auto ring = std::make_unique<OGRLinearRing>();
    for (const LonLat& point : points) ring->addPoint(point.lon, point.lat);
    ring->closeRings();
    auto polygon = std::make_unique<OGRPolygon>();
    polygon->addRingDirectly(ring.release());
    const std::string invalidity = cutlineInvalidity(*polygon);
    if (invalidity.empty()) return OGRGeometryUniquePtr(polygon.release());
    OGRGeometryUniquePtr repaired(polygon->MakeValid());
    const double area = shoelaceArea(points);
    if (!repaired || std::fabs(polygonalArea(*repaired) - area) > kAreaTolerance * area) {
        *reason = "in longitude, latitude: " + invalidity;
        return nullptr;
    }
    return repaired;
}

void shiftLongitudes(OGRGeometry& geometry, double by)
{
    const OGRwkbGeometryType type = wkbFlatten(geometry.getGeometryType());
    if (type == wkbPolygon) {
        for (OGRLinearRing* ring : *geometry.toPolygon()) {
            for (int i = 0; i < ring->getNumPoints(); ++i) ring->setPoint(i, ring->getX(i) + by, ring->getY(i));
        }
    } else if (type == wkbMultiPolygon || type == wkbGeometryCollection) {
        for (OGRGeometry* part : *geometry.toGeometryCollection()) shiftLongitudes(*part, by);
    }
}

void addPolygonParts(const OGRGeometry& geometry, OGRMultiPolygon* target)
{
    const OGRwkbGeometryType type = wkbFlatten(geometry.getGeometryType());
    if (type == wkbPolygon) {
        if (!geometry.IsEmpty()) target->addGeometry(&geometry);
    } else if (type == wkbMultiPolygon || type == wkbGeometryCollection) {
        for (const OGRGeometry* part : *geometry.toGeometryCollection()) addPolygonParts(*part, target);
    }
}

// The region laid round the earth: its copies 360° apart, each cut to
// `area`, merged.
OGRGeometryUniquePtr laidInto(const OGRGeometry& region, const OGRGeometry& area)
{
    OGREnvelope extent, box;
    region.getEnvelope(&extent);
    area.getEnvelope(&box);
    auto pieces = std::make_unique<OGRMultiPolygon>();
    const int fromTurn = static_cast<int>(std::floor((box.MinX - extent.MaxX) / 360.0));
    const int toTurn = static_cast<int>(std::ceil((box.MaxX - extent.MinX) / 360.0));
    for (int turn = fromTurn; turn <= toTurn; ++turn) {
        OGRGeometryUniquePtr copy(region.clone());
        shiftLongitudes(*copy, 360.0 * turn);
        if (!copy->Intersects(&area)) continue;
        const OGRGeometryUniquePtr piece(copy->Intersection(&area));
        if (piece) addPolygonParts(*piece, pieces.get());
    }
    if (pieces->getNumGeometries() < 2) return OGRGeometryUniquePtr(pieces.release());
    OGRGeometryUniquePtr merged(pieces->UnionCascaded());
    auto polygons = std::make_unique<OGRMultiPolygon>();
    if (merged) addPolygonParts(*merged, polygons.get());
    return OGRGeometryUniquePtr(polygons.release());
}

struct Moves {
    CoordinateTransformationOwner forth;  // cutline's system to longitude, latitude
    CoordinateTransformationOwner back;
};

// The region one ring encloses, closed along the pole it goes round. A ring
// that goes round no pole but holds one (it holds both) would give the
// region outside it.
OGRGeometryUniquePtr ringRegion(const OGRLinearRing& source, const UnwrappedRing& ring, Moves& moves,
                                std::string* reason)
{
    if (ring.turns == 0) {
        if (polesHeld(source, *moves.back, false).empty()) return ringPolygon(ring.points, reason);
        *reason = "a ring holds both poles";
        return nullptr;
    }
    const std::vector<double> poles =
        std::abs(ring.turns) == 1 ? polesHeld(source, *moves.back, true) : std::vector<double>{};
    if (poles.size() != 1) {
        *reason = "a ring goes round the earth without holding one pole";
        return nullptr;
    }
    std::vector<LonLat> closed = ring.points;
    closed.push_back({ring.points.back().lon, poles[0]});
    closed.push_back({ring.points.front().lon, poles[0]});
    return ringPolygon(closed, reason);
}

struct FollowedPolygon {
    std::unique_ptr<OGRPolygon> source;  // with points between its vertices
    std::vector<UnwrappedRing> rings;    // exterior first
};

// A pole in the cutline's system.
struct PoleAt {
    double latitude;
    OGRRawPoint point;
};

std::vector<PoleAt> polesAt(OGRCoordinateTransformation& back)
{
    std::vector<PoleAt> poles;
    for (const double latitude : {-90.0, 90.0}) {
        double x = 0.0, y = latitude;
        if (back.Transform(1, &x, &y) && std::isfinite(x) && std::isfinite(y)) poles.push_back({latitude, {x, y}});
    }
    return poles;
}

// Where along the segment from `a` to `b` (0..1) `p` lies nearest, and how
// far from it.
std::pair<double, double> nearestOnSegment(const OGRRawPoint& a, const OGRRawPoint& b, const OGRRawPoint& p)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = dx * dx + dy * dy;
    const double t = length > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length, 0.0, 1.0) : 0.0;
    return {t, std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y)};
}

// The ring with a vertex at each pole an edge runs through, and with more
// points along an edge that runs close by one: there the longitudes turn
// fast, and two points must not lie half the earth apart.
void passPoles(OGRLinearRing& ring, const std::vector<PoleAt>& poles)
{
    std::vector<OGRRawPoint> points(static_cast<size_t>(ring.getNumPoints()));
    ring.getPoints(points.data());
    std::vector<OGRRawPoint> passed;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const OGRRawPoint& a = points[i];
        const OGRRawPoint& b = points[i + 1];
        passed.push_back(a);
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        for (const PoleAt& pole : poles) {
            const auto [t, distance] = nearestOnSegment(a, b, pole.point);
            if (distance >= length || t <= 0.0 || t >= 1.0) continue;
            if (distance <= kPassTolerance * length) {
                passed.push_back(pole.point);
                break;
            }
            const int pieces = static_cast<int>(std::min(kMaxPieces, std::ceil(4 * length / distance)));
            for (int piece = 1; piece < pieces; ++piece) {
                passed.push_back({a.x + (b.x - a.x) * piece / pieces, a.y + (b.y - a.y) * piece / pieces});
            }
            break;
        }
    }
    passed.push_back(points.back());
    ring.setPoints(static_cast<int>(passed.size()), passed.data());
}

// The polygon with its edges followed and its rings unwrapped; none when a
// vertex does not transform.
std::optional<FollowedPolygon> followPolygon(const OGRPolygon& polygon, const std::vector<PoleAt>& poles,
                                             Moves& moves)
{
    FollowedPolygon followed{std::unique_ptr<OGRPolygon>(polygon.clone()), {}};
    OGREnvelope extent;
    polygon.getEnvelope(&extent);
    const double larger = std::max(extent.MaxX - extent.MinX, extent.MaxY - extent.MinY);
    if (larger > 0) followed.source->segmentize(larger / kFollowSteps);
    for (OGRLinearRing* ring : *followed.source) {
        passPoles(*ring, poles);
        const std::optional<std::vector<LonLat>> points = ringInLonLat(*ring, *moves.forth);
        if (!points) return std::nullopt;
        OGRPolygon area;
        area.addRingDirectly(ring->clone());
        const InsideNearPole inside = [&](double lon, double poleLatitude) -> bool {
            double x = lon, y = poleLatitude - std::copysign(kNearPole, poleLatitude);
            if (!moves.back->Transform(1, &x, &y)) return false;
            OGRPoint there(x, y);
            return area.Contains(&there);
        };
        std::optional<UnwrappedRing> unwrapped = unwrapRing(*points, inside);
        if (!unwrapped) return std::nullopt;
        followed.rings.push_back(std::move(*unwrapped));
    }
    return followed;
}

// The exterior's region less the holes' regions.
OGRGeometryUniquePtr polygonRegion(const FollowedPolygon& polygon, Moves& moves, std::string* reason)
{
    OGRGeometryUniquePtr region = ringRegion(*polygon.source->getExteriorRing(), polygon.rings[0], moves, reason);
    for (size_t i = 1; region && i < polygon.rings.size(); ++i) {
        const OGRLinearRing& hole = *polygon.source->getInteriorRing(static_cast<int>(i - 1));
        const OGRGeometryUniquePtr holeRegion = ringRegion(hole, polygon.rings[i], moves, reason);
        if (!holeRegion) return nullptr;
        region.reset(region->Difference(holeRegion.get()));
        if (!region) *reason = "its holes cannot be taken out in longitude, latitude";
    }
    return region;
}

OGRGeometryUniquePtr areaPolygon(const Bounds& area)
{
    auto ring = std::make_unique<OGRLinearRing>();
    ring->addPoint(area.minX, area.minY);
    ring->addPoint(area.minX, area.maxY);
    ring->addPoint(area.maxX, area.maxY);
    ring->addPoint(area.maxX, area.minY);
    ring->closeRings();
    auto polygon = std::make_unique<OGRPolygon>();
    polygon->addRingDirectly(ring.release());
    // Points along the edges keep them where they are in a target whose
    // parallels or meridians are curved.
    polygon->segmentize(1.0);
    return OGRGeometryUniquePtr(polygon.release());
}

// Whether the points of a grid over `area` lie inside `laid` exactly when,
// carried back into the cutline's system, they lie inside `given`, but for
// those within `margin` of its outline there: a region that came out as
// another one (round the other side of a pole, or round the whole earth)
// is caught here.
bool agreesWithGiven(const OGRGeometry& given, const OGRGeometry& laid, OGRCoordinateTransformation& back,
                     const Bounds& area, double margin)
{
    const OGRPreparedGeometryUniquePtr givenArea(
        OGRCreatePreparedGeometry(OGRGeometry::ToHandle(const_cast<OGRGeometry*>(&given))));
    const OGRPreparedGeometryUniquePtr laidArea(
        OGRCreatePreparedGeometry(OGRGeometry::ToHandle(const_cast<OGRGeometry*>(&laid))));
    const OGRGeometryUniquePtr outline(given.Boundary());
    if (!givenArea || !laidArea || !outline) return false;
    for (int row = 0; row < kCheckSteps; ++row) {
        const double lat = area.minY + area.height() * (row + 0.5) / kCheckSteps;
        for (int column = 0; column < kCheckSteps; ++column) {
            const double lon = area.minX + area.width() * (column + 0.5) / kCheckSteps;
            double x = lon, y = lat;
            if (!back.Transform(1, &x, &y)) continue;
            OGRPoint there(x, y), here(lon, lat);
            const bool inside = OGRPreparedGeometryContains(givenArea.get(), OGRGeometry::ToHandle(&there));
            const bool held = OGRPreparedGeometryContains(laidArea.get(), OGRGeometry::ToHandle(&here));
            if (inside != held && outline->Distance(&there) >= margin) return false;
        }
    }
    return true;
}

}  // namespace

bool tearsAntimeridian(const OGRSpatialReference& target)
{
    if (target.IsGeographic()) return true;
    SrsOwner wgs84 = makeSrs();
    wgs84->SetWellKnownGeogCS("WGS84");
    wgs84->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    const CoordinateTransformationOwner move = newCoordinateTransformation(wgs84.get(), &target);
    double x[] = {180.0 - kSeamProbe, 180.0 - 2 * kSeamProbe, -180.0 + kSeamProbe};
    double y[] = {0.0, 0.0, 0.0};
    if (!move || !move->Transform(3, x, y)) return false;
    const double step = std::hypot(x[1] - x[0], y[1] - y[0]);
    return std::hypot(x[2] - x[0], y[2] - y[0]) > kSeamRatio * step;
}

int wrapCutlineToLongitudeLatitude(const OGRGeometry& polygons, const OGRSpatialReference& source,
                                   const OGRSpatialReference& lonLat, const Bounds& area,
                                   OGRGeometryUniquePtr* out, std::string* reason)
{
    Moves moves{newCoordinateTransformation(&source, &lonLat), newCoordinateTransformation(&lonLat, &source)};
    if (!moves.forth || !moves.back) return 0;
    const std::vector<PoleAt> poles = polesAt(*moves.back);
    std::vector<const OGRPolygon*> sources;
    collectPolygons(polygons, &sources);
    std::vector<FollowedPolygon> followed;
    bool wrapped = false;
    for (const OGRPolygon* polygon : sources) {
        if (polygon->IsEmpty()) continue;
        std::optional<FollowedPolygon> one = followPolygon(*polygon, poles, moves);
        if (!one) return 0;
        for (const UnwrappedRing& ring : one->rings) wrapped = wrapped || ring.wrapped || ring.turns != 0;
        followed.push_back(std::move(*one));
    }
    if (!wrapped) return 0;

    const OGRGeometryUniquePtr box = areaPolygon(area);
    auto result = std::make_unique<OGRMultiPolygon>();
    for (const FollowedPolygon& polygon : followed) {
        const OGRGeometryUniquePtr region = polygonRegion(polygon, moves, reason);
        if (!region) return -1;
        const OGRGeometryUniquePtr laid = laidInto(*region, *box);
        addPolygonParts(*laid, result.get());
    }
    OGREnvelope extent;
    polygons.getEnvelope(&extent);
    const double step = std::max(extent.MaxX - extent.MinX, extent.MaxY - extent.MinY) / kFollowSteps;
    if (!agreesWithGiven(polygons, *result, *moves.back, area, 2 * step)) {
        *reason = "it does not come out as the same region in longitude, latitude";
        return -1;
    }
    *out = OGRGeometryUniquePtr(result.release());
    return 1;
}
