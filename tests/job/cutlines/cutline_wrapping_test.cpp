// Polygons in a polar (or other projected) system carried into longitude,
// latitude where the move wraps: each point of the earth must land inside
// the result exactly when it lies inside the polygon in its own system.

#include <gtest/gtest.h>

#include <ogr_api.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "job/cutlines/cutline_wrapping.h"
#include "job/georef/srs_owner.h"

namespace cutline_wrapping_test {

// "EPSG:n" or PROJ text, longitude first.
SrsOwner srsOf(const std::string& definition)
{
    // Without this, EPSG:4326 would follow its authority's order, latitude first, and x and y
    // would be swapped.
    SrsOwner srs = makeSrs();
    srs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    EXPECT_EQ(srs->SetFromUserInput(definition.c_str()), OGRERR_NONE) << definition;
    return srs;
}

OGRGeometryUniquePtr fromWkt(const std::string& wkt)
{
    OGRGeometry* geometry = nullptr;
    EXPECT_EQ(OGRGeometryFactory::createFromWkt(wkt.c_str(), nullptr, &geometry), OGRERR_NONE) << wkt;
    return OGRGeometryUniquePtr(geometry);
}

std::string square(double half)
{
    // Only the ring in its parentheses is returned, closed on its first corner, so callers can
    // join two of them as an outer ring and a hole.
    const std::string h = std::to_string(half), m = std::to_string(-half);
    return "(" + m + " " + m + "," + m + " " + h + "," + h + " " + h + "," + h + " " + m + "," + m + " " + m + ")";
}

// A coast round Antarctica drawn in degrees from -180 to 180 and closed
// along -90, moved vertex by vertex into EPSG:3031: its edge along -90
// shrinks to the pole, which its ring then passes through.
std::string coastThroughThePole()
{
    OGRSpatialReference wgs84, polar;
    wgs84.SetWellKnownGeogCS("WGS84");
    wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    polar.importFromEPSG(3031);
    polar.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    OGRLinearRing ring;
    // 181 vertices two degrees apart, with three waves of 5 degrees about 70 S: longitude 30 gives
    // sin 90 = 1 and so latitude -65, while both ends at -180 and 180 lie at -70.
    for (int lon = -180; lon <= 180; lon += 2) ring.addPoint(lon, -70 + 5 * std::sin(3 * lon * M_PI / 180));
    ring.addPoint(180, -90);
    ring.addPoint(-180, -90);
    ring.closeRings();
    OGRPolygon polygon;
    polygon.addRing(&ring);
    OGRCoordinateTransformation* move = OGRCreateCoordinateTransformation(&wgs84, &polar);
    EXPECT_EQ(polygon.transform(move), OGRERR_NONE);
    OGRCoordinateTransformation::DestroyCT(move);
    char* text = nullptr;
    polygon.exportToWkt(&text);
    const std::string wkt = text;
    CPLFree(text);
    return wkt;
}

// Inside and outside follow the verdict in the polygon's own system, so together they count the
// points that could be moved there; a wrong point is counted in one of them as well.
struct Sampled {
    int inside = 0;
    int outside = 0;
    int wrong = 0;  // points the result holds or misses otherwise
};

// Every whole and half degree of `area`, judged in the polygon's own
// system; a point whose verdicts differ counts unless it lies by the
// outline there (within `margin`).
Sampled sample(const OGRGeometry& given, const OGRSpatialReference& source, const OGRGeometry& result,
               const Bounds& area, double margin)
{
    OGRSpatialReference wgs84;
    wgs84.SetWellKnownGeogCS("WGS84");
    wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    OGRCoordinateTransformation* move = OGRCreateCoordinateTransformation(&wgs84, &source);
    // Holds the outer ring and the holes as lines, so the distance below is to the nearest edge of
    // either, in units of the source system.
    const OGRGeometryUniquePtr outline(given.Boundary());
    // Prepared once because the same two areas are tested against thousands of points.
    const OGRPreparedGeometryUniquePtr givenArea(
        OGRCreatePreparedGeometry(OGRGeometry::ToHandle(const_cast<OGRGeometry*>(&given))));
    const OGRPreparedGeometryUniquePtr resultArea(
        OGRCreatePreparedGeometry(OGRGeometry::ToHandle(const_cast<OGRGeometry*>(&result))));
    Sampled sampled;
    // The quarter degree offset gives -89.75, -89.25 and so on, which keeps samples off the poles
    // and the antimeridian, where a verdict would hang on the edge itself.
    for (double lat = std::ceil(area.minY) + 0.25; lat < area.maxY; lat += 0.5) {
        for (double lon = std::ceil(area.minX) + 0.25; lon < area.maxX; lon += 0.5) {
            double x = lon, y = lat;
            // A point with no position in the source system has no verdict to compare, so it
            // enters none of the counts.
            if (!move->Transform(1, &x, &y)) continue;
            OGRPoint there(x, y), here(lon, lat);
            const bool inside = OGRPreparedGeometryContains(givenArea.get(), OGRGeometry::ToHandle(&there));
            (inside ? sampled.inside : sampled.outside)++;
            const bool held = OGRPreparedGeometryContains(resultArea.get(), OGRGeometry::ToHandle(&here));
            // An edge straight in one system is curved in the other, so close to the outline the
            // two verdicts may differ without the result being wrong.
            if (held != inside && outline->Distance(&there) >= margin) ++sampled.wrong;
        }
    }
    OGRCoordinateTransformation::DestroyCT(move);
    return sampled;
}

TEST(CutlineWrapping, APolygonRoundAPoleOrAcrossTheAntimeridianHoldsWhatItCovers)
{
    // The area sets both the range sampled and the longitudes the result may use. In EPSG:3031 the
    // 180 meridian runs down the negative y axis, so the box from x -5e5 to 5e5 straddles it: two
    // parts in -180..180, but one in -0.125..359.875, where 180 is not an edge. The square less a
    // quarter lacks longitudes 0 to 90 and keeps -180 to 0 and 90 to 180, again two parts.
    const struct {
        const char* what;
        std::string srs;
        std::string wkt;
        Bounds area;
        int parts;  // polygons in the result
    } cases[] = {
        {"a square round the south pole given by its four corners", "EPSG:3031", "POLYGON(" + square(2e6) + ")",
         {-180, -90, 180, -55}, 1},
        {"a box across the antimeridian at 76 S", "EPSG:3031",
         "POLYGON((-5e5 -1928442,-5e5 -1128442,5e5 -1128442,5e5 -1928442,-5e5 -1928442))", {-180, -85, 180, -65}, 2},
        {"the same box over a raster laid out 0..360", "EPSG:3031",
         "POLYGON((-5e5 -1928442,-5e5 -1128442,5e5 -1128442,5e5 -1928442,-5e5 -1928442))",
         {-0.125, -85, 359.875, -65}, 1},
        {"a square round the north pole", "EPSG:3413", "POLYGON(" + square(2e6) + ")", {-180, 55, 180, 90}, 1},
        {"a ring round the south pole with a hole round it too", "EPSG:3031",
         "POLYGON(" + square(2.5e6) + "," + square(1e6) + ")", {-180, -90, 180, -50}, 1},
        {"a coast round the south pole whose ring passes through it", "EPSG:3031", coastThroughThePole(),
         {-180, -90, 180, -60}, 1},
        {"a half square whose straight edge runs through the south pole", "EPSG:3031",
         "POLYGON((-2e6 -2e6,-2e6 2e6,0 2e6,0 -2e6,-2e6 -2e6))", {-180, -90, 180, -55}, 1},
        {"a half square whose straight edge runs through both poles", "+proj=aeqd +lat_0=0 +lon_0=0 +datum=WGS84",
         "POLYGON((0 -1.2e7,0 1.2e7,1.2e7 1.2e7,1.2e7 -1.2e7,0 -1.2e7))", {-180, -90, 180, 90}, 1},
        {"a square less a quarter, with the south pole as a vertex", "EPSG:3031",
         "POLYGON((-2e6 -2e6,-2e6 2e6,0 2e6,0 0,2e6 0,2e6 -2e6,-2e6 -2e6))", {-180, -90, 180, -55}, 2},
    };
    const SrsOwner lonLat = srsOf("EPSG:4326");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SrsOwner source = srsOf(c.srs);
        const OGRGeometryUniquePtr given = fromWkt(c.wkt);
        OGRGeometryUniquePtr result;
        std::string reason;
        // The call answers 1 when it made a wrapped result, 0 when no wrapping is needed and -1
        // when it refuses, as the tests below show. The assertion stops here because the result is
        // dereferenced next.
        ASSERT_EQ(wrapCutlineToLongitudeLatitude(*given, *source, *lonLat, c.area, &result, &reason), 1) << reason;
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->IsValid());
        // A multipolygon is expected even with one part, which the cast below relies on.
        EXPECT_EQ(wkbFlatten(result->getGeometryType()), wkbMultiPolygon);
        EXPECT_EQ(result->toMultiPolygon()->getNumGeometries(), c.parts);
        OGREnvelope extent;
        result->getEnvelope(&extent);
        // The longitudes must be in the area's own range, such as 0..360, and not merely equal to
        // it modulo 360.
        EXPECT_GE(extent.MinX, c.area.minX);
        EXPECT_LE(extent.MaxX, c.area.maxX);
        // The source systems of these cases are in metres, so the margin is 20 km.
        const Sampled sampled = sample(*given, *source, *result, c.area, 20000);
        EXPECT_EQ(sampled.wrong, 0) << sampled.inside << " inside, " << sampled.outside << " outside";
        // Guards against an empty check: zero wrong points would mean little if few samples fell
        // on either side.
        EXPECT_GT(sampled.inside, 200);
        EXPECT_GT(sampled.outside, 200);
    }
}

TEST(CutlineWrapping, APolygonThatNeitherGoesRoundAPoleNorCrossesIsLeftToTheVertexMove)
{
    const SrsOwner lonLat = srsOf("EPSG:4326");
    const SrsOwner polar = srsOf("EPSG:3031");
    // Seen from the pole, the box is centred on longitude 90 and its near corners reach about 26.6
    // degrees to each side (atan 0.5), so it spans roughly 63 to 117, clear of both the pole and
    // the antimeridian.
    const OGRGeometryUniquePtr given = fromWkt("POLYGON((1e6 -5e5,1e6 5e5,2e6 5e5,2e6 -5e5,1e6 -5e5))");
    OGRGeometryUniquePtr result;
    std::string reason;
    EXPECT_EQ(wrapCutlineToLongitudeLatitude(*given, *polar, *lonLat, {-180, -90, 180, 90}, &result, &reason), 0);
    EXPECT_FALSE(result);
}

TEST(CutlineWrapping, APolygonHoldingBothPolesIsRefused)
{
    const SrsOwner lonLat = srsOf("EPSG:4326");
    const SrsOwner equatorial = srsOf("+proj=aeqd +lat_0=0 +lon_0=0 +datum=WGS84 +units=m +no_defs");
    // In this projection the poles lie about 1.0e7 m above and below the centre, so a half side of
    // 1.2e7 puts both strictly inside. The half square above, with both poles on its edge, is
    // still accepted.
    const OGRGeometryUniquePtr given = fromWkt("POLYGON(" + square(1.2e7) + ")");
    OGRGeometryUniquePtr result;
    std::string reason;
    EXPECT_EQ(wrapCutlineToLongitudeLatitude(*given, *equatorial, *lonLat, {-180, -90, 180, 90}, &result, &reason),
              -1);
    EXPECT_NE(reason.find("both poles"), std::string::npos) << reason;
}

TEST(CutlineWrapping, OnlySystemsThatTearTheAntimeridianApartAreTorn)
{
    // Longitude and Web Mercator put -180 and 180 at opposite ends of x. The polar systems keep
    // them together, and so does UTM zone 60 south, whose central meridian is 177 E and which runs
    // on across 180.
    const struct {
        const char* srs;
        bool torn;
    } cases[] = {{"EPSG:4326", true}, {"EPSG:3857", true}, {"EPSG:3031", false}, {"EPSG:3413", false},
                 {"EPSG:32760", false}};
    for (const auto& c : cases) EXPECT_EQ(tearsAntimeridian(*srsOf(c.srs)), c.torn) << c.srs;
}

}  // namespace cutline_wrapping_test
