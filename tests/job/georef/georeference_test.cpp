/*
 * Exercises Georeference in its four kinds: a plain geotransform, a geotransform with its own SRS,
 * bounds, and ground control points. Most tests build one through a static factory that fills an
 * output object and then ask for a geotransform at a given raster size, comparing the six elements
 * with hand-calculated values. The later tests go further down the same path, to WGS 84 sample
 * points and to GDAL transformers that map pixels to coordinates. Geotransforms are in GDAL order:
 * x origin, x per column, x per row, y origin, y per column, y per row.
 */
#include "job/georef/georeference.h"

#include <gtest/gtest.h>
#include <ogr_spatialref.h>

#include <cmath>
#include <string>

#include "testkit/fixtures.h"

namespace {

void expectTransformNear(const GeoTransform& actual, const GeoTransform& expected)
{
    for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << "element " << i;
}

// Pixel (x, y) through the transformer into its output coordinates.
void projectPixel(const PixelTransformer& transformer, double pixel, double line, double* x, double* y)
{
    // The transformer works on arrays of x, y and z in place, so a height is needed even though it
    // is not looked at afterwards.
    double z = 0;
    int success = 0;
    *x = pixel;
    *y = line;
    // FALSE selects the direction from pixels to output coordinates. Both the return value and the
    // flag of the single point are checked, since GDAL reports the failure of a point separately.
    ASSERT_TRUE(GDALGenImgProjTransform(transformer.get(), FALSE, 1, x, y, &z, &success));
    ASSERT_TRUE(success);
}

// GDAL hands out {0, 1, 0, 0, 0, 1} for a dataset without a geotransform, so these exact values
// mean "none". Only the sign of the last element differs in the accepted case, which is a genuine
// north-up transform.
TEST(GeoreferenceTest, FromGeoTransformRefusesGdalsPlaceholder)
{
    Georeference georeference;
    EXPECT_EQ(Georeference::fromGeoTransform({0, 1, 0, 0, 0, 1}, &georeference), -1);
    ASSERT_EQ(Georeference::fromGeoTransform({0, 1, 0, 0, 0, -1}, &georeference), 0);
    EXPECT_EQ(georeference.kind(), Georeference::KindGeoTransform);
    GeoTransform transform;
    ASSERT_EQ(georeference.toGeoTransform(10, 10, &transform), 0);
    expectTransformNear(transform, {0, 1, 0, 0, 0, -1});
}

TEST(GeoreferenceTest, GeoTransformWithItsOwnSrs)
{
    const std::string wkt = fixtures::wktOfEpsg(3857);
    Georeference notKind3;
    // Bounds are the wrong kind on purpose: fromGeoTransformWithSrs does not convert an object of
    // this kind, it refuses it.
    Georeference::fromBounds({0, 0, 1, 1}, &notKind3);
    EXPECT_EQ(Georeference::fromGeoTransformWithSrs({0, 1, 0, 0, 0, -1}, wkt, &notKind3), -1);

    Georeference georeference;
    // This has to come first: it gives the object the kind that fromGeoTransformWithSrs fills in.
    // Until then the object has the kind but no transform, so toGeoTransform fails.
    Georeference::createGeoTransform(&georeference);
    EXPECT_EQ(georeference.kind(), Georeference::KindGeoTransformWithSrs);
    GeoTransform transform;
    EXPECT_EQ(georeference.toGeoTransform(10, 10, &transform), -1);  // nothing stored yet
    // The placeholder transform is refused here too, and so is an empty SRS, because this kind
    // must carry both parts.
    EXPECT_EQ(Georeference::fromGeoTransformWithSrs({0, 1, 0, 0, 0, 1}, wkt, &georeference), -1);
    EXPECT_EQ(Georeference::fromGeoTransformWithSrs({0, 1, 0, 0, 0, -1}, "", &georeference), -1);
    ASSERT_EQ(Georeference::fromGeoTransformWithSrs({1000, 10, 0, 2000, 0, -10}, wkt, &georeference), 0);
    EXPECT_EQ(georeference.srsWkt(), wkt);
    ASSERT_EQ(georeference.toGeoTransform(10, 10, &transform), 0);
    expectTransformNear(transform, {1000, 10, 0, 2000, 0, -10});

    // The fields are id, info, pixel, line, x, y and z. This kind can hold control points next to
    // its transform, while the bounds object below turns them down.
    const GDAL_GCP point{nullptr, nullptr, 1, 2, 3, 4, 0};
    GcpList list;
    GcpList::create(1, &point, &list);
    EXPECT_EQ(georeference.setGcps(list), 0);
    EXPECT_EQ(georeference.gcps().count(), 1);
    EXPECT_EQ(notKind3.setGcps(list), -1);
}

TEST(GeoreferenceTest, FromBoundsSpansTheRaster)
{
    Georeference georeference;
    // Bounds are minX, minY, maxX, maxY. Over 1000 x 500 pixels they give (20 - 10) / 1000 = 0.01
    // per column and (45 - 40) / 500 = 0.01 per row, starting from the top-left corner (10, 45),
    // hence the negative row step.
    Georeference::fromBounds({10, 40, 20, 45}, &georeference);
    EXPECT_EQ(georeference.kind(), Georeference::KindBounds);
    EXPECT_EQ(georeference.bounds(), (Bounds{10, 40, 20, 45}));
    GeoTransform transform;
    ASSERT_EQ(georeference.toGeoTransform(1000, 500, &transform), 0);
    expectTransformNear(transform, {10, 0.01, 0, 45, 0, -0.01});
    // A raster without columns has no pixel size, so the call fails instead of dividing by zero.
    EXPECT_EQ(georeference.toGeoTransform(0, 500, &transform), -1);
}

TEST(GeoreferenceTest, FromCornersPlacesThreePoints)
{
    Georeference georeference;
    // The six numbers are x, y pairs for the top-left, top-right and bottom-right corners. The
    // third pair (20, 40) therefore lands on pixel (1000, 500). Three points determine an affine
    // transform exactly, so the result equals the one from the matching bounds.
    ASSERT_EQ(Georeference::fromCorners({10, 45, 20, 45, 20, 40}, 1000, 500, &georeference), 0);
    EXPECT_EQ(georeference.kind(), Georeference::KindGcps);
    const GcpList& list = georeference.gcps();
    ASSERT_EQ(list.count(), 3);
    const GDAL_GCP& third = list.gcps()[2];
    EXPECT_EQ(third.dfGCPPixel, 1000);
    EXPECT_EQ(third.dfGCPLine, 500);
    EXPECT_EQ(third.dfGCPX, 20);
    EXPECT_EQ(third.dfGCPY, 40);
    EXPECT_EQ(third.dfGCPZ, 0);
    EXPECT_EQ(third.pszId, nullptr);

    GeoTransform transform;
    ASSERT_EQ(georeference.toGeoTransform(1000, 500, &transform), 0);
    expectTransformNear(transform, {10, 0.01, 0, 45, 0, -0.01});
}

TEST(GeoreferenceTest, GcpListKeepsNumbersOnly)
{
    // GDAL_GCP has non-const char pointers, so the texts are local arrays. The list stores null
    // instead of these pointers and so does not depend on the lifetime of the caller's strings.
    char id[] = "first";
    char info[] = "info";
    const GDAL_GCP points[] = {{id, info, 0, 0, 14, 50, 7}, {id, info, 100, 0, 15, 50, 0},
                               {id, info, 100, 100, 15, 49, 0}, {id, info, 0, 100, 14, 49, 0}};
    GcpList list;
    GcpList::create(4, points, &list);
    ASSERT_EQ(list.count(), 4);
    EXPECT_EQ(list.gcps()[0].pszId, nullptr);
    EXPECT_EQ(list.gcps()[0].pszInfo, nullptr);
    EXPECT_EQ(list.gcps()[0].dfGCPZ, 7);

    GcpList none;
    // With a count of zero the points are not taken, and gcps() gives null rather than a pointer
    // to nothing.
    GcpList::create(0, points, &none);
    EXPECT_EQ(none.count(), 0);
    EXPECT_EQ(none.gcps(), nullptr);

    Georeference georeference;
    Georeference::fromGcps(list, &georeference);
    EXPECT_EQ(georeference.kind(), Georeference::KindGcps);
    GeoTransform transform;
    // The four points lie on one grid, so the fit is exact; the height of 7 on the first point has
    // no influence.
    ASSERT_EQ(georeference.toGeoTransform(100, 100, &transform), 0);
    expectTransformNear(transform, {14, 0.01, 0, 50, 0, -0.01});

    Georeference empty;
    // An empty list can be stored, but there is nothing to fit, so the failure comes only when a
    // transform is requested.
    Georeference::fromGcps(GcpList(), &empty);
    EXPECT_EQ(empty.toGeoTransform(100, 100, &transform), -1);
}

TEST(GeoreferenceTest, CloneIsDeepAndScaleAdaptsPixels)
{
    const GDAL_GCP point{nullptr, nullptr, 10, 20, 3, 4, 0};
    GcpList list;
    GcpList::create(1, &point, &list);
    Georeference original;
    Georeference::createGeoTransform(&original);
    ASSERT_EQ(Georeference::fromGeoTransformWithSrs({100, 2, 0.5, 200, 0.25, -2}, fixtures::wktOfEpsg(4326), &original), 0);
    ASSERT_EQ(original.setGcps(list), 0);

    Georeference copy = original.clone();
    // A factor of 2 means twice as many pixels over the same ground. The four per-pixel terms are
    // halved (2 to 1, 0.5 to 0.25, 0.25 to 0.125) while the origin stays, and control point pixels
    // are doubled from (10, 20) to (20, 40) with their ground coordinates unscaled.
    copy.scale(2);
    // The original is untouched.
    expectTransformNear(original.geoTransform(), {100, 2, 0.5, 200, 0.25, -2});
    EXPECT_EQ(original.gcps().gcps()[0].dfGCPPixel, 10);

    expectTransformNear(copy.geoTransform(), {100, 1, 0.25, 200, 0.125, -1});
    EXPECT_EQ(copy.gcps().gcps()[0].dfGCPPixel, 20);
    EXPECT_EQ(copy.gcps().gcps()[0].dfGCPLine, 40);
    EXPECT_EQ(copy.srsWkt(), original.srsWkt());

    // The per-pixel terms are divided by the factor, so zero has to leave the object as it was.
    copy.scale(0);  // ignored
    expectTransformNear(copy.geoTransform(), {100, 1, 0.25, 200, 0.125, -1});
}

TEST(GeoreferenceTest, SamplePointsOfARotatedTransform)
{
    // Rotated by 90 degrees: columns run south, rows run west.
    Georeference georeference;
    // Here x = 10 - 0.1 * line and y = 50 - 0.1 * pixel. The corners of the 40 x 20 raster,
    // clockwise from the top left, are (10, 50), (10, 46), (8, 46) and (8, 50). Swapped rotation
    // terms would change these values.
    ASSERT_EQ(Georeference::fromGeoTransform({10, 0, -0.1, 50, -0.1, 0}, &georeference), 0);
    std::vector<double> xs;
    std::vector<double> ys;
    ASSERT_EQ(georeference.samplePointsWgs84(40, 20, fixtures::wktOfEpsg(4326), &xs, &ys, 4), 0);
    const std::vector<double> expectedX = {10, 10, 8, 8};
    const std::vector<double> expectedY = {50, 46, 46, 50};
    ASSERT_EQ(xs.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(xs[i], expectedX[i], 1e-9) << i;
        EXPECT_NEAR(ys[i], expectedY[i], 1e-9) << i;
    }
}

TEST(GeoreferenceTest, EightSamplePointsUseIntegerHalvesAndReachWgs84)
{
    // One metre per pixel in Web Mercator from the origin.
    Georeference georeference;
    ASSERT_EQ(Georeference::fromGeoTransform({0, 1000, 0, 0, 0, -1000}, &georeference), 0);
    std::vector<double> xs;
    std::vector<double> ys;
    // Eight points are the corners with the edge midpoints between them, clockwise from the top
    // left. The odd size 5 x 3 shows the integer division: the halves are 2 and 1, not 2.5 and
    // 1.5.
    ASSERT_EQ(georeference.samplePointsWgs84(5, 3, fixtures::wktOfEpsg(3857), &xs, &ys, 8), 0);
    ASSERT_EQ(xs.size(), 8u);
    double lon = 0;
    double lat = 0;
    // Point 2 is (width/2 = 2, 0): 2000 m east of the origin.
    lon = 2000 / 6378137.0 * 180 / M_PI;
    // Web Mercator x is the radius times the longitude in radians, so dividing by 6378137 gives
    // the angle.
    EXPECT_NEAR(xs[1], lon, 1e-9);
    EXPECT_NEAR(ys[1], 0, 1e-9);
    // Point 8 is (0, height/2 = 1): 1000 m south.
    lat = -(2 * std::atan(std::exp(1000 / 6378137.0)) - M_PI / 2) * 180 / M_PI;
    EXPECT_NEAR(xs[7], 0, 1e-9);
    // The latitude comes from the inverse of the spherical Mercator formula, negated because the
    // point lies south of the equator.
    EXPECT_NEAR(ys[7], lat, 1e-9);

    // The last argument is the number of points; 5 is refused, as is an unreadable SRS.
    EXPECT_EQ(georeference.samplePointsWgs84(5, 3, fixtures::wktOfEpsg(3857), &xs, &ys, 5), -1);
    EXPECT_EQ(georeference.samplePointsWgs84(5, 3, "garbage", &xs, &ys, 4), -1);
}

TEST(GeoreferenceTest, PixelTransformerOfAGeoTransformReprojects)
{
    Georeference georeference;
    Georeference::fromBounds({0, 0, 10, 10}, &georeference);
    // The bounds give 0.1 degrees per pixel, so pixel (100, 0) is 10 E, 10 N. In Web Mercator x
    // that is 10 * pi / 180 * 6378137 = 1113194.9079.
    const PixelTransformer transformer =
        georeference.createPixelTransformer(100, 100, 0, fixtures::wktOfEpsg(4326), fixtures::wktOfEpsg(3857));
    ASSERT_TRUE(transformer);
    double x = 0;
    double y = 0;
    projectPixel(transformer, 100, 0, &x, &y);  // top-right corner: 10 E, 10 N
    EXPECT_NEAR(x, 1113194.9079, 1e-3);
    EXPECT_NEAR(y, 1118889.9748, 1e-3);

    // Without a target the coordinates stay in the source system.
    const PixelTransformer plain = georeference.createPixelTransformer(100, 100, 0, fixtures::wktOfEpsg(4326), "");
    ASSERT_TRUE(plain);
    projectPixel(plain, 50, 50, &x, &y);
    EXPECT_NEAR(x, 5, 1e-9);
    EXPECT_NEAR(y, 5, 1e-9);

    // Failure is reported as an empty transformer, which has to be tested before get() is passed
    // to GDAL.
    EXPECT_FALSE(georeference.createPixelTransformer(100, 100, 0, "garbage", ""));
}

TEST(GeoreferenceTest, PixelTransformerThroughControlPoints)
{
    Georeference georeference;
    ASSERT_EQ(Georeference::fromCorners({10, 20, 20, 20, 20, 10}, 100, 100, &georeference), 0);
    // The bottom-left pixel is not among the three control points, so the fit has to work it out:
    // x = 10 + 0.1 * 0 and y = 20 - 0.1 * 100 = 10. Orders 0 and 1 must agree on this.
    for (int order : {0, 1}) {
        const PixelTransformer transformer =
            georeference.createPixelTransformer(100, 100, order, fixtures::wktOfEpsg(4326), fixtures::wktOfEpsg(3857));
        ASSERT_TRUE(transformer) << order;
        double x = 0;
        double y = 0;
        projectPixel(transformer, 0, 100, &x, &y);  // bottom-left: 10 E, 10 N
        EXPECT_NEAR(x, 1113194.9079, 1e-3) << order;
        EXPECT_NEAR(y, 1118889.9748, 1e-3) << order;
    }
    // Second order and thin-plate spline fits need more than three points.
    EXPECT_FALSE(georeference.createPixelTransformer(100, 100, 2, fixtures::wktOfEpsg(4326), ""));
    EXPECT_FALSE(georeference.createPixelTransformer(100, 100, 7, fixtures::wktOfEpsg(4326), ""));

    char id[] = "p";
    // Six points are the minimum for a second order fit, which has six coefficients per axis. The
    // fifth lies off the regular grid, at 5.5 instead of 5, so a plain affine fit would not
    // reproduce it.
    const GDAL_GCP points[] = {{id, id, 0, 0, 0, 10, 0},    {id, id, 100, 0, 10, 10, 0},
                               {id, id, 100, 100, 10, 0, 0}, {id, id, 0, 100, 0, 0, 0},
                               {id, id, 50, 50, 5.5, 5, 0},  {id, id, 20, 70, 2, 3, 0}};
    GcpList list;
    GcpList::create(6, points, &list);
    Georeference many;
    Georeference::fromGcps(list, &many);
    for (int order : {2, 3}) {
        const PixelTransformer transformer = many.createPixelTransformer(100, 100, order, fixtures::wktOfEpsg(4326), "");
        ASSERT_TRUE(transformer) << order;
        double x = 0;
        double y = 0;
        projectPixel(transformer, 50, 50, &x, &y);
        // A thin-plate spline passes through its control points, hence the tight tolerance for
        // order 3; the polynomial gets a wide one.
        EXPECT_NEAR(x, 5.5, order == 3 ? 1e-6 : 0.5) << order;
        EXPECT_NEAR(y, 5, order == 3 ? 1e-6 : 0.5) << order;
    }
}

}  // namespace
