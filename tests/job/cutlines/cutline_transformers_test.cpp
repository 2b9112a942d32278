/*
 * Checks the two coordinate transformers applied to cutlines: one multiplies x and y by a factor,
 * the other takes georeferenced points back to pixel positions. The inverse tests go through
 * inverseOf, which places a small raster with kNorthUp, builds a PixelTransformer for it and moves
 * that into the transformer under test. Both transformers are also used as plain
 * OGRCoordinateTransformation objects, so the tests fix the per-point flags, the overall result
 * and the answers of the operations they do not support.
 */
#include <gtest/gtest.h>

#include <cpl_error.h>
#include <ogr_spatialref.h>

#include <cmath>
#include <memory>
#include <string>

#include "job/cutlines/cutline_transformers.h"
#include "job/georef/georeference.h"

namespace {

const GeoTransform kNorthUp = {10, 0.1, 0, 50, 0, -0.1};

std::string wgs84Wkt()
{
    OGRSpatialReference srs;
    srs.SetWellKnownGeogCS("WGS84");
    char* wkt = nullptr;
    srs.exportToWkt(&wkt);
    // Copied first, because the buffer from exportToWkt belongs to the caller and is freed next.
    std::string text = wkt;
    CPLFree(wkt);
    return text;
}

// Pixel space of a 16 x 16 raster placed by kNorthUp, seen from `targetSrs`
// (empty: from the raster's own WGS 84 coordinates).
std::unique_ptr<CutlineInverseTransformer> inverseOf(const std::string& targetSrs)
{
    Georeference georeference;
    EXPECT_EQ(Georeference::fromGeoTransform(kNorthUp, &georeference), 0);
    PixelTransformer transformer = georeference.createPixelTransformer(16, 16, 0, wgs84Wkt(), targetSrs);
    EXPECT_NE(transformer, nullptr);
    return std::make_unique<CutlineInverseTransformer>(std::move(transformer));
}

TEST(CutlineScaleTransformer, ScalesXAndYAndReportsEveryPoint)
{
    CutlineScaleTransformer scale(2.0);
    OGRCoordinateTransformation& generic = scale;
    double x[2] = {10, -1.5};
    double y[2] = {20, 3};
    double z[2] = {7, 8};
    int success[2] = {0, 0};
    EXPECT_TRUE(generic.Transform(2, x, y, z, nullptr, success));
    EXPECT_EQ(x[0], 20);
    EXPECT_EQ(y[0], 40);
    EXPECT_EQ(x[1], -3);
    EXPECT_EQ(y[1], 6);
    EXPECT_EQ(z[0], 7);
    EXPECT_EQ(z[1], 8);
    EXPECT_EQ(success[0], 1);
    EXPECT_EQ(success[1], 1);
    // The class's own five-argument form without z or flags.
    EXPECT_EQ(scale.Transform(2, x, y), 2);
    // The arrays are changed in place, so the second call doubles the 20 left by the first.
    EXPECT_EQ(x[0], 40);
}

TEST(CutlineInverseTransformer, MapsGeoreferencedPointsToPixels)
{
    const auto inverse = inverseOf("");
    double x[2] = {10.5, 11.6};
    double y[2] = {49.5, 48.4};
    int success[2] = {0, 0};
    // (10.5 - 10) / 0.1 = 5 and (50 - 49.5) / 0.1 = 5. The second point is the raster's far
    // corner, which still counts as a success at 16, 16.
    EXPECT_TRUE(inverse->Transform(2, x, y, nullptr, nullptr, success));
    EXPECT_NEAR(x[0], 5, 1e-9);
    EXPECT_NEAR(y[0], 5, 1e-9);
    EXPECT_NEAR(x[1], 16, 1e-9);
    EXPECT_NEAR(y[1], 16, 1e-9);
    EXPECT_EQ(success[0], 1);
    EXPECT_EQ(success[1], 1);
}

TEST(CutlineInverseTransformer, APointThatDoesNotTransformIsReported)
{
    // An orthographic view: points off the globe have no inverse.
    OGRSpatialReference ortho;
    ortho.importFromProj4("+proj=ortho +lat_0=49 +lon_0=10.8 +datum=WGS84 +units=m +no_defs");
    char* wkt = nullptr;
    ortho.exportToWkt(&wkt);
    const auto inverse = inverseOf(wkt);
    CPLFree(wkt);

    // The first point is the centre of the projection; the second lies 1e8 m out, far beyond the
    // earth's radius of about 6.4e6 m.
    double x[2] = {0, 1e8};
    double y[2] = {0, 1e8};
    // Each flag starts at the opposite of its expected value, so a flag left unwritten fails the
    // test.
    int success[2] = {0, 1};
    CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
    EXPECT_FALSE(inverse->Transform(2, x, y, nullptr, nullptr, success));
    EXPECT_EQ(success[0], 1);
    EXPECT_EQ(success[1], 0);
    EXPECT_NEAR(x[0], 8, 1e-6);  // lon 10.8 is 8 pixels east of 10
}

TEST(CutlineTransformers, HaveNoSystemsCloneOrInverseAndNoBoundsTransform)
{
    CutlineScaleTransformer scale(2.0);
    const auto inverse = inverseOf("");
    for (OGRCoordinateTransformation* transformation :
         {static_cast<OGRCoordinateTransformation*>(&scale),
          static_cast<OGRCoordinateTransformation*>(inverse.get())}) {
        EXPECT_EQ(transformation->GetSourceCS(), nullptr);
        EXPECT_EQ(transformation->GetTargetCS(), nullptr);
        EXPECT_EQ(transformation->Clone(), nullptr);
        EXPECT_EQ(transformation->GetInverse(), nullptr);
        EXPECT_FALSE(transformation->GetEmitErrors());

        // Starts at zero so that the infinities below prove the outputs are written even on
        // failure.
        double bounds[4] = {0, 0, 0, 0};
        CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
        CPLErrorReset();
        EXPECT_FALSE(transformation->TransformBounds(0, 0, 1, 1, &bounds[0], &bounds[1], &bounds[2],
                                                     &bounds[3], 21));
        EXPECT_STREQ(CPLGetLastErrorMsg(), "TransformBounds not implemented.");
        for (double value : bounds) EXPECT_TRUE(std::isinf(value) && value > 0);
    }
}

}  // namespace
