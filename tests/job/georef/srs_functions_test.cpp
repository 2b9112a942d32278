/*
 * Tests the free functions that take an SRS as WKT: naming its EPSG code, its units and its PROJ
 * string, moving points and bounds to and from WGS 84, and computing a KML camera position.
 * Failures come back as a code, a neutral value or an empty optional. The point functions work in
 * place on separate x and y arrays, and the tests check that a failed call leaves them unchanged.
 * Expected coordinates are mostly round figures of Web Mercator, where 180 degrees is pi * 6378137
 * metres.
 */
#include "job/georef/srs_functions.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "testkit/fixtures.h"

namespace {

// A transverse Mercator system on a made-up sphere: nothing GDAL can name.
const char* const kCustomWkt =
    R"(PROJCS["custom",GEOGCS["custom sphere",DATUM["custom",SPHEROID["custom",6371000,0]],)"
    R"(PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],)"
    R"(PARAMETER["latitude_of_origin",12.5],PARAMETER["central_meridian",33.3],)"
    R"(PARAMETER["scale_factor",0.9991],PARAMETER["false_easting",123456],)"
    R"(PARAMETER["false_northing",0],UNIT["metre",1]])";

// Three outcomes are kept apart: 1 for a code found, 0 for a valid system without one, and -1 for
// text that cannot be read. The output string is written only in the first case.
TEST(SrsFunctionsTest, IdentifyEpsgCode)
{
    std::string code = "untouched";
    EXPECT_EQ(identifyEpsgCode(fixtures::wktOfEpsg(4326), &code), 1);
    EXPECT_EQ(code, "EPSG:4326");
    EXPECT_EQ(identifyEpsgCode(fixtures::wktOfEpsg(32633), &code), 1);
    EXPECT_EQ(code, "EPSG:32633");

    code = "untouched";
    EXPECT_EQ(identifyEpsgCode(kCustomWkt, &code), 0);
    EXPECT_EQ(code, "untouched");
    EXPECT_EQ(identifyEpsgCode("not a coordinate system", &code), -1);
    EXPECT_EQ(identifyEpsgCode("", &code), -1);
    EXPECT_EQ(code, "untouched");
}

TEST(SrsFunctionsTest, LinearUnits)
{
    std::string name;
    EXPECT_DOUBLE_EQ(srsLinearUnits(fixtures::wktOfEpsg(3857), &name), 1.0);
    EXPECT_EQ(name, "metre");
    // For a geographic system the unit is converted to metres along the equator: pi / 180 *
    // 6378137 = 111319.49.
    EXPECT_NEAR(srsLinearUnits(fixtures::wktOfEpsg(4326), &name), 111319.49, 0.01);  // metres per degree
    EXPECT_EQ(name, "degree");
    EXPECT_NEAR(srsLinearUnits(fixtures::wktOfEpsg(2272), &name), 0.3048006, 1e-7);
    EXPECT_EQ(name, "US survey foot");
    // Unreadable text falls back to a factor of 1, and the name left from the previous call is
    // cleared.
    EXPECT_DOUBLE_EQ(srsLinearUnits("garbage", &name), 1.0);
    EXPECT_EQ(name, "");
}

TEST(SrsFunctionsTest, Proj4Text)
{
    const std::optional<std::string> proj4 = srsToProj4(fixtures::wktOfEpsg(4326));
    ASSERT_TRUE(proj4);
    // Looks for one term only, so the check does not depend on the order or number of the others.
    EXPECT_NE(proj4->find("+proj=longlat"), std::string::npos);
    EXPECT_FALSE(srsToProj4("garbage"));
}

TEST(SrsFunctionsTest, TransformsToAndFromWgs84)
{
    const std::string mercator = fixtures::wktOfEpsg(3857);
    double xs[2] = {0, 180};
    double ys[2] = {0, 45};
    ASSERT_EQ(transformFromWgs84(mercator, 2, xs, ys), 0);
    EXPECT_NEAR(xs[0], 0, 1e-6);
    EXPECT_NEAR(ys[0], 0, 1e-6);
    EXPECT_NEAR(xs[1], 20037508.342789, 1e-3);
    EXPECT_NEAR(ys[1], 5621521.486192, 1e-3);

    // Feeds the output of the previous call straight back, so this is a round trip to the original
    // (180, 45).
    ASSERT_EQ(transformToWgs84(mercator, 2, xs, ys), 0);
    EXPECT_NEAR(xs[1], 180, 1e-9);
    EXPECT_NEAR(ys[1], 45, 1e-9);

    // Geographic systems keep longitude, latitude order.
    double lon = 14.4;
    double lat = 50.1;
    ASSERT_EQ(transformToWgs84(fixtures::wktOfEpsg(4326), 1, &lon, &lat), 0);
    EXPECT_DOUBLE_EQ(lon, 14.4);
    EXPECT_DOUBLE_EQ(lat, 50.1);
}

TEST(SrsFunctionsTest, FailedTransformLeavesPointsAlone)
{
    double xs[2] = {0, 0};
    double ys[2] = {0, 95};  // beyond the pole
    // One bad point fails the whole call: the latitude of 95 must still be there afterwards, not
    // an infinity or a half-converted value.
    EXPECT_EQ(transformFromWgs84(fixtures::wktOfEpsg(3857), 2, xs, ys), -1);
    EXPECT_EQ(xs[0], 0);
    EXPECT_EQ(ys[1], 95);
    EXPECT_EQ(transformToWgs84("garbage", 2, xs, ys), -1);
    // With no points there is nothing to read, so null arrays are allowed and the call succeeds.
    EXPECT_EQ(transformToWgs84(fixtures::wktOfEpsg(3857), 0, nullptr, nullptr), 0);
}

TEST(SrsFunctionsTest, BoundsToWgs84KeepsCornerOrder)
{
    Bounds out;
    // Half of the eastern limit is 180 / 2 = 90 degrees, and the northing is that of latitude 45
    // in the test above.
    ASSERT_EQ(boundsToWgs84(fixtures::wktOfEpsg(3857), {-20037508.342789244, 0, 20037508.342789244 / 2, 5621521.486192},
                            &out), 0);
    EXPECT_NEAR(out.minX, -180, 1e-9);
    EXPECT_NEAR(out.minY, 0, 1e-9);
    EXPECT_NEAR(out.maxX, 90, 1e-9);
    EXPECT_NEAR(out.maxY, 45, 1e-6);
    EXPECT_EQ(boundsToWgs84("garbage", {0, 0, 1, 1}, &out), -1);
}

// Bounds that hold no place (the empty bounds of a run without features, a
// NaN) or coordinates far past the earth are refused at once, never handed
// to the transformation, which does not come back from such values. Points
// just as far are refused on their own.
TEST(SrsFunctionsTest, BoundsWithoutAPlaceAreNotTransformed)
{
    Bounds empty;
    empty.setEmpty();
    const struct {
        const char* what;
        Bounds bounds;
    } cases[] = {
        {"empty bounds", empty},
        {"a NaN", {0, 0, NAN, 1}},
        {"an infinite corner", {-INFINITY, 0, 1, 1}},
        {"corners far past the earth", {-1e20, -1e20, 1e20, 1e20}},
        {"the largest doubles", {-DBL_MAX, -DBL_MAX, DBL_MAX, DBL_MAX}},
    };
    const std::string mercator = fixtures::wktOfEpsg(3857);
    for (const auto& c : cases) {
        // Starts from recognisable values, so any write to the output on failure would show.
        Bounds out{1, 2, 3, 4};
        EXPECT_EQ(boundsToWgs84(mercator, c.bounds, &out), -1) << c.what;
        EXPECT_EQ(out, (Bounds{1, 2, 3, 4})) << c.what;
    }
    double xs[1] = {1e20};
    double ys[1] = {0};
    EXPECT_EQ(transformToWgs84(mercator, 1, xs, ys), -1);
    EXPECT_EQ(xs[0], 1e20);
}

TEST(SrsFunctionsTest, KmlLookAt)
{
    const std::string wgs84 = fixtures::wktOfEpsg(4326);
    // NaN compares unequal to everything, so an output that is never written fails its check.
    double lon = NAN;
    double lat = NAN;
    double range = NAN;

    ASSERT_EQ(computeKmlLookAt(wgs84, {10, 40, 20, 50}, &lon, &lat, &range), 0);
    EXPECT_DOUBLE_EQ(lon, 15);
    EXPECT_DOUBLE_EQ(lat, 45);
    // Dns = 10 degrees of arc = 1113194.9 m, larger than Dew at latitude 45.
    const double a = (45 / 1.4 - 2) * M_PI / 180;
    // 12756274 is 2 * 6378137, so the first term is half of the 10 degree arc and b = 5 +
    // 30.142857 = 35.142857 degrees. The square root below equals 1 / sin(a), which makes the
    // factor sin(b) / sin(a) - 1, about 0.1463.
    const double b = 10 * M_PI / 180 * 6378137 / 12756274 + a;
    const double expected = (std::sqrt(1 / (std::tan(a) * std::tan(a)) + 1) * std::sin(b) - 1) * 9567205.5;
    EXPECT_NEAR(range, expected, 1e-6);
    // A fixed figure next to the formula, so that an error copied into both formulas would still
    // be noticed.
    EXPECT_NEAR(range, 1399561.4, 1.0);

    // Across the antimeridian: east 190, centre 180.
    ASSERT_EQ(computeKmlLookAt(wgs84, {170, -10, -170, 10}, &lon, &lat, &range), 0);
    EXPECT_DOUBLE_EQ(lon, 180);
    EXPECT_DOUBLE_EQ(lat, 0);
    EXPECT_GT(range, 0);
    // West 175 is greater than east -165, so east counts as 195. The centre (175 + 195) / 2 = 185
    // is then brought back into range as 185 - 360 = -175.
    ASSERT_EQ(computeKmlLookAt(wgs84, {175, -10, -165, 10}, &lon, &lat, &range), 0);
    EXPECT_DOUBLE_EQ(lon, -175);  // KML longitudes stay within -180..180

    // Antipodal corners must not give a NaN range.
    ASSERT_EQ(computeKmlLookAt(wgs84, {-90, -90, 90, 90}, &lon, &lat, &range), 0);
    EXPECT_TRUE(std::isfinite(range));

    EXPECT_EQ(computeKmlLookAt("garbage", {0, 0, 1, 1}, &lon, &lat, &range), -1);
}

}  // namespace
