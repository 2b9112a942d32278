#include <gtest/gtest.h>

#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <memory>
#include <string>
#include <vector>

#include "job/cutlines/cutline.h"
#include "job/cutlines/cutline_reprojection.h"
#include "job/georef/srs_owner.h"
#include "job/inputs/input.h"
#include "job/options/option_types.h"
#include "job/tiling_job.h"
#include "testkit/fixtures.h"

namespace {

using fixtures::TempFolder;

constexpr int kRasterSize = 100;
const std::vector<double> kCity = {14, 50, 15, 51};

// A conic system centred on the wide input below.
const char* const kConic = "+proj=lcc +lat_1=35 +lat_2=65 +lat_0=50 +lon_0=15 +datum=WGS84 +units=m +no_defs";

using Srs = SrsOwner;

// EPSG code or PROJ text.
Srs makeSrs(const std::string& definition)
{
    Srs srs(new OGRSpatialReference());
    srs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    const OGRErr result = definition.rfind("EPSG:", 0) == 0 ? srs->importFromEPSG(std::stoi(definition.substr(5)))
                                                            : srs->importFromProj4(definition.c_str());
    EXPECT_EQ(result, OGRERR_NONE) << definition;
    return srs;
}

OGRGeometryUniquePtr parse(const std::string& wkt)
{
    OGRGeometry* geometry = nullptr;
    EXPECT_EQ(OGRGeometryFactory::createFromWkt(wkt.c_str(), nullptr, &geometry), OGRERR_NONE) << wkt;
    return OGRGeometryUniquePtr(geometry);
}

// The ring of a box, in parentheses.
std::string ring(double minX, double minY, double maxX, double maxY)
{
    return "(" + std::to_string(minX) + " " + std::to_string(minY) + "," + std::to_string(minX) + " " +
           std::to_string(maxY) + "," + std::to_string(maxX) + " " + std::to_string(maxY) + "," +
           std::to_string(maxX) + " " + std::to_string(minY) + "," + std::to_string(minX) + " " +
           std::to_string(minY) + ")";
}

// The polygon text of a box without its type name.
std::string box(double minX, double minY, double maxX, double maxY)
{
    return "(" + ring(minX, minY, maxX, maxY) + ")";
}

std::string polygon(double minX, double minY, double maxX, double maxY)
{
    return "POLYGON" + box(minX, minY, maxX, maxY);
}

// A cutline from WKT, in `srs` when one is given (else without a system).
std::unique_ptr<Cutline> makeCutline(const std::string& wkt, int projected, const std::string& srs = {})
{
    OGRGeometryUniquePtr geometry = parse(wkt);
    if (!srs.empty()) geometry->assignSpatialReference(makeSrs(srs).get());
    return Cutline::create(std::move(geometry), projected);
}

// `wkt` (lon/lat) carried into `srs`.
std::string transformed(const std::string& wkt, const std::string& srs)
{
    OGRGeometryUniquePtr geometry = parse(wkt);
    geometry->assignSpatialReference(makeSrs("EPSG:4326").get());
    geometry->segmentize(0.1);
    EXPECT_EQ(geometry->transformTo(makeSrs(srs).get()), OGRERR_NONE);
    return geometry->exportToWkt();
}

OGREnvelope reprojectedEnvelopeOf(const OGRGeometry& geometry)
{
    OGREnvelope envelope;
    geometry.getEnvelope(&envelope);
    return envelope;
}

bool covers(const OGRGeometry& geometry, double x, double y)
{
    const OGRPoint point(x, y);
    return geometry.Contains(&point);
}

class CutlineReprojection : public testing::Test {
protected:
    // A north-up raster of kRasterSize x kRasterSize pixels over `bounds` in WGS 84.
    Input* addInput(const std::vector<double>& bounds)
    {
        return open(fixtures::writeRaster(folder.file("input.tif"), kRasterSize, kRasterSize, 3, GDT_Byte, 128, bounds));
    }

    // The same without a coordinate system, placed by its geotransform only.
    Input* addInputWithoutSrs(const std::vector<double>& bounds)
    {
        const std::string path = folder.file("plain.tif");
        GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
        GDALDatasetUniquePtr dataset(driver->Create(path.c_str(), kRasterSize, kRasterSize, 3, GDT_Byte, nullptr));
        double transform[6] = {bounds[0], (bounds[2] - bounds[0]) / kRasterSize, 0,
                               bounds[3], 0, -(bounds[3] - bounds[1]) / kRasterSize};
        dataset->SetGeoTransform(transform);
        dataset.reset();
        return open(path);
    }

    Input* open(const std::string& path)
    {
        ErrorInfo error;
        Input* input = job.addInput(path, &error);
        EXPECT_NE(input, nullptr) << errorMessage(&error);
        return input;
    }

    TempFolder folder;
    TilingJob job;
    ErrorInfo error;
    std::unique_ptr<Cutline> pixels;
};

struct OwnCutline {
    friend void PrintTo(const OwnCutline& cutline, std::ostream* out) { *out << cutline.name; }
    const char* name;
    std::string wkt;
    int projected;
    std::string srs;  // attached to the geometry; empty: none
    OGRwkbGeometryType type;
    int polygonCount;
    OGREnvelope expected;
};

class OwnCutlines : public CutlineReprojection, public testing::WithParamInterface<OwnCutline> {};

// The raster spans one degree in 100 pixels: the centre quarter of its
// footprint is pixels 25 to 75.
TEST_P(OwnCutlines, LandOnTheirPixels)
{
    const OwnCutline& cutline = GetParam();
    Input* input = addInput(kCity);
    ASSERT_NE(input, nullptr);
    input->setCutline(makeCutline(cutline.wkt, cutline.projected, cutline.srs));

    ASSERT_EQ(prepareCutlineReprojection(*input, true, &pixels, &error), 0) << errorMessage(&error);
    EXPECT_FALSE(hasError(&error));
    EXPECT_EQ(pixels->projected, 0);
    EXPECT_EQ(pixels->getSourcePath(nullptr), -1);
    EXPECT_EQ(pixels->geometry->getSpatialReference(), nullptr);
    ASSERT_EQ(wkbFlatten(pixels->geometry->getGeometryType()), cutline.type);
    if (cutline.type == wkbMultiPolygon) {
        EXPECT_EQ(pixels->geometry->toMultiPolygon()->getNumGeometries(), cutline.polygonCount);
    }
    const OGREnvelope envelope = reprojectedEnvelopeOf(*pixels->geometry);
    EXPECT_NEAR(envelope.MinX, cutline.expected.MinX, 1e-6);
    EXPECT_NEAR(envelope.MaxX, cutline.expected.MaxX, 1e-6);
    EXPECT_NEAR(envelope.MinY, cutline.expected.MinY, 1e-6);
    EXPECT_NEAR(envelope.MaxY, cutline.expected.MaxY, 1e-6);
}

OGREnvelope envelope(double minX, double maxX, double minY, double maxY)
{
    OGREnvelope result;
    result.MinX = minX;
    result.MaxX = maxX;
    result.MinY = minY;
    result.MaxY = maxY;
    return result;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, OwnCutlines,
    testing::Values(
        OwnCutline{"PixelCutlineIsCopied", polygon(10, 10, 20, 30), 0, "", wkbPolygon, 1, envelope(10, 20, 10, 30)},
        OwnCutline{"CentreQuarter", polygon(14.25, 50.25, 14.75, 50.75), 1, "", wkbPolygon, 1,
                   envelope(25, 75, 25, 75)},
        OwnCutline{"MultipolygonStaysOne",
                   "MULTIPOLYGON(" + box(14.25, 50.25, 14.5, 50.5) + "," + box(14.5, 50.5, 14.75, 50.75) + ")",
                   1, "EPSG:4326", wkbMultiPolygon, 2, envelope(25, 75, 25, 75)},
        OwnCutline{"InAnotherSystem", transformed(polygon(14.25, 50.25, 14.75, 50.75), "EPSG:3857"), 1,
                   "EPSG:3857", wkbPolygon, 1, envelope(25, 75, 25, 75)}),
    [](const testing::TestParamInfo<OwnCutline>& info) { return std::string(info.param.name); });

TEST_F(CutlineReprojection, WithoutCutlineThereIsNothingToPrepare)
{
    Input* input = addInput(kCity);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(prepareCutlineReprojection(*input, true, &pixels, &error), -1);
    EXPECT_FALSE(hasError(&error));
}

TEST_F(CutlineReprojection, TheRasterProfileRefusesAGeoreferencedCutline)
{
    job.setProfile(kProfileRaster);
    Input* input = addInput(kCity);
    ASSERT_NE(input, nullptr);
    input->setCutline(makeCutline(polygon(14.25, 50.25, 14.75, 50.75), 1));
    EXPECT_EQ(prepareCutlineReprojection(*input, false, &pixels, &error), -1);
    EXPECT_FALSE(hasError(&error));
    EXPECT_EQ(pixels, nullptr);
}

// A continent-wide cutline and one far away: only the part around the city
// is carried into pixels, widened by 3 degrees and 1.5 x the blending
// distance when the cutline is blended.
TEST_F(CutlineReprojection, TheJobsCutlineIsClippedToTheInputsFootprint)
{
    Input* input = addInput(kCity);
    ASSERT_NE(input, nullptr);
    const std::string continentAndIsland =
        "MULTIPOLYGON(" + box(-10, 35, 40, 70) + "," + box(-24, 63, -13, 67) + ")";
    job.setCutline(makeCutline(continentAndIsland, 1, "EPSG:4326"));

    ASSERT_EQ(prepareCutlineReprojection(*input, true, &pixels, &error), 0) << errorMessage(&error);
    ASSERT_EQ(wkbFlatten(pixels->geometry->getGeometryType()), wkbMultiPolygon);
    EXPECT_EQ(pixels->geometry->toMultiPolygon()->getNumGeometries(), 1);
    OGREnvelope clipped = reprojectedEnvelopeOf(*pixels->geometry);
    EXPECT_NEAR(clipped.MinX, 0, 1e-6);
    EXPECT_NEAR(clipped.MaxX, kRasterSize, 1e-6);
    EXPECT_NEAR(clipped.MinY, 0, 1e-6);
    EXPECT_NEAR(clipped.MaxY, kRasterSize, 1e-6);

    ASSERT_EQ(job.setCutlineBlending(0.5), 0);
    ASSERT_EQ(prepareCutlineReprojection(*input, true, &pixels, &error), 0) << errorMessage(&error);
    EXPECT_EQ(pixels->geometry->toMultiPolygon()->getNumGeometries(), 1);
    // 14..15 widened by 3 + 0.75 degrees each way, 100 pixels per degree.
    clipped = reprojectedEnvelopeOf(*pixels->geometry);
    EXPECT_NEAR(clipped.MinX, -375, 1e-6);
    EXPECT_NEAR(clipped.MaxX, 475, 1e-6);
    EXPECT_NEAR(clipped.MinY, -375, 1e-6);
    EXPECT_NEAR(clipped.MaxY, 475, 1e-6);
}

// In a conic system the footprint's edges are curves: a box through two
// (or four) corners would miss the bulge of the bottom edge and the
// bottom-right corner.
TEST_F(CutlineReprojection, ClippingInAConicSystemKeepsTheWholeFootprint)
{
    Input* input = addInput({0, 40, 30, 60});
    ASSERT_NE(input, nullptr);
    const OGRGeometryUniquePtr footprint = parse(transformed(polygon(0, 40, 30, 60), kConic));
    const OGREnvelope around = reprojectedEnvelopeOf(*footprint);
    const double margin = 300000;
    const std::string wideAndFar =
        "MULTIPOLYGON(" + box(around.MinX - margin, around.MinY - margin, around.MaxX + margin, around.MaxY + margin) +
        "," + box(around.MaxX + 3e6, around.MinY, around.MaxX + 4e6, around.MaxY) + ")";
    job.setCutline(makeCutline(wideAndFar, 1, kConic));

    ASSERT_EQ(prepareCutlineReprojection(*input, true, &pixels, &error), 0) << errorMessage(&error);
    EXPECT_EQ(pixels->geometry->toMultiPolygon()->getNumGeometries(), 1);
    const double inside[][2] = {{0.5, 0.5}, {50, 0.5}, {99.5, 0.5}, {99.5, 50},
                                {99.5, 99.5}, {50, 99.5}, {0.5, 99.5}, {0.5, 50}};
    for (const auto& [x, y] : inside) EXPECT_TRUE(covers(*pixels->geometry, x, y)) << x << ", " << y;
}

// Around longitude 0 a cutline given in a system whose longitudes start at
// 180 lies on both sides of its antimeridian: no clip box can be one
// rectangle there, and the cutline must not be lost.
TEST_F(CutlineReprojection, AClipBoxAcrossTheAntimeridianDoesNotLoseTheCutline)
{
    Input* input = addInput({-0.5, 50, 0.5, 51});
    ASSERT_NE(input, nullptr);
    const char* pacific = "+proj=longlat +datum=WGS84 +pm=180 +no_defs";
    job.setCutline(makeCutline("MULTIPOLYGON(" + box(170, 40, 180, 60) + "," + box(-180, 40, -170, 60) + ")", 1,
                               pacific));

    ASSERT_EQ(prepareCutlineReprojection(*input, true, &pixels, &error), 0) << errorMessage(&error);
    const double inside[][2] = {{0.5, 0.5}, {99.5, 0.5}, {99.5, 99.5}, {0.5, 99.5}, {25, 50}, {75, 50}};
    for (const auto& [x, y] : inside) EXPECT_TRUE(covers(*pixels->geometry, x, y)) << x << ", " << y;
}

// When the job's cutline cannot be brought to an input, the input would be
// rendered uncut: that is an error, never a quiet failure.
TEST_F(CutlineReprojection, AGlobalCutlineThatCannotBeTransformedIsAnError)
{
    struct Case {
        const char* name;
        bool inputHasSrs;
        std::string cutlineSrs;
    };
    const Case cases[] = {
        {"InputWithoutSystem", false, "EPSG:4326"},
        {"FootprintOnTheFarSideOfTheGlobe", true, "+proj=ortho +lat_0=-50 +lon_0=-165 +datum=WGS84 +no_defs"},
    };
    for (const Case& test : cases) {
        job.clear();
        Input* input = test.inputHasSrs ? addInput(kCity) : addInputWithoutSrs(kCity);
        ASSERT_NE(input, nullptr) << test.name;
        job.setCutline(makeCutline(polygon(-1e6, -1e6, 1e6, 1e6), 1, test.cutlineSrs));
        ErrorInfo caseError;
        CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
        EXPECT_EQ(prepareCutlineReprojection(*input, true, &pixels, &caseError), -1) << test.name;
        EXPECT_EQ(caseError.domain, 4) << test.name;
        EXPECT_EQ(caseError.code, 10) << test.name;
        EXPECT_NE(std::string(errorMessage(&caseError) ? errorMessage(&caseError) : "").find(input->path()),
                  std::string::npos)
            << test.name;
    }
}

// A cutline is judged as it is given: a polygon unsound there is refused
// however far from the input it lies, on either route, with GEOS's reason at
// its place as given, although the sound polygon over the input alone would
// cut.
TEST_F(CutlineReprojection, APolygonUnsoundAsGivenIsRefusedHoweverFarFromTheInput)
{
    const std::string wkt = "MULTIPOLYGON(" + box(14.25, 50.25, 14.75, 50.75) + ",((10 10,20 20,20 10,10 20,10 10)))";
    for (const bool global : {true, false}) {
        SCOPED_TRACE(global ? "the job's cutline" : "the input's own");
        job.clear();
        Input* input = addInput(kCity);
        ASSERT_NE(input, nullptr);
        OGRGeometryUniquePtr geometry = parse(wkt);
        geometry->assignSpatialReference(makeSrs("EPSG:4326").get());
        std::unique_ptr<Cutline> cutline = Cutline::create(std::move(geometry), 1, "far.geojson");
        if (global) job.setCutline(std::move(cutline));
        else input->setCutline(std::move(cutline));
        ErrorInfo caseError;
        EXPECT_EQ(prepareCutlineReprojection(*input, true, &pixels, &caseError), -1);
        EXPECT_EQ(std::string(errorMessage(&caseError) ? errorMessage(&caseError) : ""),
                  "Cutline far.geojson is not a valid polygon in the pixels of " + input->path() +
                      ": Self-intersection at or near point 15 15");
    }
}

}  // namespace
