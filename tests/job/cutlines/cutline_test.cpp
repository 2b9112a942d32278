/*
 * Checks how cutlines are created, loaded and made ready for the warper. Loading first tries a
 * file as plain vertex text and otherwise as a vector dataset; both routes collect polygons into
 * one multipolygon. Coordinate systems matter only for datasets, and there the outcome depends on
 * the input the cutline is loaded for: no message, a warning or an error. Failures are told apart
 * by the domain and code in the error object, and some leave it empty. The last tests cover
 * validity: which polygons are accepted, merged, repaired or refused.
 */
#include <gtest/gtest.h>

#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "job/cutlines/cutline.h"
#include "job/cutlines/cutline_loader.h"
#include "job/cutlines/cutline_validity.h"
#include "job/inputs/input.h"
#include "job/tiling_job.h"
#include "testkit/fixtures.h"

namespace {

using fixtures::TempFolder;

// The unnamed stream is closed at the end of its statement, so the content is on disk before the
// path is returned. Binary mode keeps line ends such as \r\n exactly as given. An existing file is
// overwritten.
std::string writeText(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// A vector file with one feature per entry (null: a feature without
// geometry), in the given EPSG system (0: none).
std::string writeVector(const std::string& path, const char* driverName, int epsg,
                        const std::vector<const char*>& wkts)
{
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driverName);
    // A vector dataset has no raster size, bands or pixel type, hence the zeros and the unknown
    // type.
    GDALDatasetUniquePtr dataset(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    OGRSpatialReference srs;
    // Keeps x as longitude and y as latitude, the order used in the WKT of these tests. EPSG:4326
    // itself defines latitude first.
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (epsg) srs.importFromEPSG(epsg);
    // The unknown geometry type lets one layer hold polygons, lines and points together, which the
    // fault cases need.
    OGRLayer* layer = dataset->CreateLayer("cutline", epsg ? &srs : nullptr, wkbUnknown, nullptr);
    for (const char* wkt : wkts) {
        OGRFeature feature(layer->GetLayerDefn());
        if (wkt) {
            OGRGeometry* geometry = nullptr;
            OGRGeometryFactory::createFromWkt(wkt, nullptr, &geometry);
            // The feature takes ownership of the geometry, so it must not be freed here.
            feature.SetGeometryDirectly(geometry);
        }
        EXPECT_EQ(layer->CreateFeature(&feature), OGRERR_NONE);
    }
    // The dataset is closed as the function returns, which completes the file before a test loads
    // it.
    return path;
}

OGREnvelope envelopeOf(const OGRGeometry& geometry)
{
    OGREnvelope envelope;
    geometry.getEnvelope(&envelope);
    return envelope;
}

// Lies inside the input raster of 14 to 15 by 50 to 51 degrees. At 100 pixels per degree its edges
// fall on pixels 20 and 80 in both directions.
const char* const kSquare = "POLYGON((14.2 50.2,14.2 50.8,14.8 50.8,14.8 50.2,14.2 50.2))";

// kSquare in another EPSG system.
std::string squareIn(int epsg)
{
    // Both systems are declared before the geometry, so they outlive the references it holds to
    // them.
    OGRSpatialReference wgs84;
    OGRSpatialReference target;
    wgs84.SetWellKnownGeogCS("WGS84");
    wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    target.importFromEPSG(epsg);
    target.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    OGRGeometry* square = nullptr;
    OGRGeometryFactory::createFromWkt(kSquare, nullptr, &square);
    // Takes over the raw pointer so that the geometry is freed on return, while the code below
    // goes on using the plain pointer.
    const OGRGeometryUniquePtr owner(square);
    square->assignSpatialReference(&wgs84);
    EXPECT_EQ(square->transformTo(&target), OGRERR_NONE);
    // Detaches the system; the text returned carries coordinates only, and the caller states the
    // system again when writing a file.
    square->assignSpatialReference(nullptr);
    return square->exportToWkt();
}

// An input over a city-sized area in WGS 84, or without any coordinate system.
Input* addInput(TilingJob& job, const TempFolder& folder, bool withSrs)
{
    // Empty bounds stand for a raster without a coordinate system.
    std::vector<double> bounds;
    if (withSrs) bounds = {14, 50, 15, 51};
    const std::string path = fixtures::writeRaster(folder.file("input.tif"), 100, 100, 3, GDT_Byte, 128, bounds);
    ErrorInfo error;
    Input* input = job.addInput(path, &error);
    EXPECT_NE(input, nullptr) << errorMessage(&error);
    return input;
}

TEST(Cutline, CreateTakesTheGeometryAndCopiesThePath)
{
    std::string path = "/data/cut.shp";
    OGRGeometryUniquePtr geometry(new OGRPolygon());
    // Remembered before the move: finding the same address in the cutline proves that the geometry
    // was handed over and not cloned.
    OGRGeometry* raw = geometry.get();
    const std::unique_ptr<Cutline> cutline = Cutline::create(std::move(geometry), 1, path);
    // Clearing the caller's string shows that the cutline has its own copy of the path.
    path.clear();
    EXPECT_EQ(cutline->geometry.get(), raw);
    EXPECT_EQ(cutline->projected, 1);
    std::string stored;
    EXPECT_EQ(cutline->getSourcePath(&stored), 0);
    EXPECT_EQ(stored, "/data/cut.shp");
    // A cutline made without a path reports -1 instead of giving out an empty one.
    EXPECT_EQ(Cutline::create(nullptr, 0)->getSourcePath(&stored), -1);
}

TEST(CutlineText, ThreeVerticesGiveOneClosedTriangle)
{
    TempFolder folder;
    // Mixes leading blanks, spaces and a tab around the numbers, both kinds of line end and a
    // trailing blank, all of which must be accepted.
    const std::string path = writeText(folder.file("cut.txt"), "  10,20\r\n30 , 40\n50,\t60 \n");
    std::unique_ptr<Cutline> cutline;
    ErrorInfo error;
    ASSERT_EQ(loadCutline(path, nullptr, 0, &cutline, &error), 0);
    EXPECT_FALSE(hasError(&error));
    EXPECT_EQ(cutline->projected, 0);
    EXPECT_EQ(cutline->sourcePath, path);

    ASSERT_EQ(wkbFlatten(cutline->geometry->getGeometryType()), wkbMultiPolygon);
    const OGRMultiPolygon* polygons = cutline->geometry->toMultiPolygon();
    ASSERT_EQ(polygons->getNumGeometries(), 1);
    const OGRLinearRing* ring = polygons->getGeometryRef(0)->getExteriorRing();
    // Three vertices become four points, because the loader repeats the first one to close the
    // ring.
    ASSERT_EQ(ring->getNumPoints(), 4);
    const double expected[4][2] = {{10, 20}, {30, 40}, {50, 60}, {10, 20}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ring->getX(i), expected[i][0]) << i;
        EXPECT_EQ(ring->getY(i), expected[i][1]) << i;
    }
}

TEST(CutlineText, LinesThatAreNotVerticesRejectTheFile)
{
    const char* const contents[] = {
        "10;20\n30,40\n50,60\n",       // semicolon
        "10,20\n\n30,40\n50,60\n",     // empty line
        "10,20,5\n30,40\n50,60\n",     // three numbers
        "10,\n30,40\n50,60\n",         // missing number
        "10,20 east\n30,40\n50,60\n",  // text after the vertex
        "nan,20\n30,40\n50,60\n",      // not a finite number
        "10,20\n30,40\n",              // too few vertices for a ring
        "",                            // nothing
    };
    TempFolder folder;
    // Each content replaces the previous one in the same file and has a single fault, so one bad
    // line is enough to reject all the others.
    for (const char* content : contents) {
        const std::string path = writeText(folder.file("cut.txt"), content);
        OGRGeometryUniquePtr geometry;
        EXPECT_EQ(loadCutlineText(path, &geometry), -1) << content;
    }
    OGRGeometryUniquePtr geometry;
    EXPECT_EQ(loadCutlineText(folder.file("missing.txt"), &geometry), -1);
}

TEST(CutlineText, AFileThatIsNotTextIsReadAsADataset)
{
    TempFolder folder;
    ErrorInfo error;
    std::unique_ptr<Cutline> cutline;
    // Not a coordinate file and not a dataset either: nothing to report.
    const std::string semicolons = writeText(folder.file("cut.txt"), "10;20\n30;40\n50;60\n");
    // Neither route can read this file. The result is -1 with the error left empty, so a caller
    // cannot rely on the error object alone to notice the failure.
    EXPECT_EQ(loadCutline(semicolons, nullptr, 1, &cutline, &error), -1);
    EXPECT_FALSE(hasError(&error));
    EXPECT_EQ(cutline, nullptr);

    const std::string json = writeVector(folder.file("cut.geojson"), "GeoJSON", 4326, {kSquare});
    // The text reader cannot use JSON, so success here means that loading went on to the dataset
    // route. The 1 passed in comes back as the cutline's projected value.
    ASSERT_EQ(loadCutline(json, nullptr, 1, &cutline, &error), 0) << errorMessage(&error);
    EXPECT_EQ(cutline->projected, 1);
    EXPECT_EQ(cutline->sourcePath, json);
    EXPECT_EQ(cutline->geometry->toMultiPolygon()->getNumGeometries(), 1);
}

TEST(CutlineDataset, PolygonsOfEveryFeatureAreCollected)
{
    TempFolder folder;
    const std::string path = writeVector(
        folder.file("cut.geojson"), "GeoJSON", 4326,
        {kSquare, "MULTIPOLYGON(((0 0,0 1,1 1,0 0)),((5 5,5 6,6 6,5 5)))"});
    OGRGeometryUniquePtr geometry;
    ErrorInfo error;
    ASSERT_EQ(loadCutlineDataset(path, nullptr, &geometry, &error), 0) << errorMessage(&error);
    // One polygon from the first feature and two from the second make three; multipolygons are
    // taken apart and not nested.
    EXPECT_EQ(geometry->toMultiPolygon()->getNumGeometries(), 3);
    // Without an input the union keeps the file's coordinate system.
    ASSERT_NE(geometry->getSpatialReference(), nullptr);
    EXPECT_STREQ(geometry->getSpatialReference()->GetAuthorityCode(nullptr), "4326");
}

// One faulty file: the features to write, where a null entry means a feature without geometry, and
// the code expected in domain 8. PrintTo makes the test output show the name.
struct DatasetFault {
    friend void PrintTo(const DatasetFault& fault, std::ostream* out) { *out << fault.name; }
    const char* name;
    std::vector<const char*> wkts;
    int code;
};

class CutlineDatasetFaults : public testing::TestWithParam<DatasetFault> {};

TEST_P(CutlineDatasetFaults, FailWithTheirDomain8Error)
{
    TempFolder folder;
    const std::string path = writeVector(folder.file("cut.geojson"), "GeoJSON", 4326, GetParam().wkts);
    OGRGeometryUniquePtr geometry;
    ErrorInfo error;
    EXPECT_EQ(loadCutlineDataset(path, nullptr, &geometry, &error), -1);
    EXPECT_EQ(error.domain, 8);
    EXPECT_EQ(error.code, GetParam().code) << errorMessage(&error);
    // The message has to name the file, so that a user with several cutlines can tell which one
    // failed.
    EXPECT_NE(std::string(errorMessage(&error)).find("cut.geojson"), std::string::npos);
    // On failure the output stays null, even when some of the features were usable polygons.
    EXPECT_EQ(geometry, nullptr);
}

// One line among two good squares rejects the whole file with code 4, the same as a file holding
// only points. A missing geometry gives 1 and a file without features gives 5.
INSTANTIATE_TEST_SUITE_P(
    Files, CutlineDatasetFaults,
    testing::Values(DatasetFault{"PolygonsAndALine", {kSquare, kSquare, "LINESTRING(0 0,1 1)"}, 4},
                    DatasetFault{"OnlyPoints", {"POINT(1 2)"}, 4},
                    DatasetFault{"FeatureWithoutGeometry", {kSquare, nullptr}, 1},
                    DatasetFault{"NoFeatures", {}, 5}),
    [](const testing::TestParamInfo<DatasetFault>& info) { return std::string(info.param.name); });

TEST(CutlineDataset, ADatasetWithoutLayersFails)
{
    TempFolder folder;
    // An empty Document is valid KML, so the file opens as a dataset but offers no layer to read.
    const std::string path = writeText(folder.file("empty.kml"),
                                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                       "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document/></kml>\n");
    OGRGeometryUniquePtr geometry;
    ErrorInfo error;
    EXPECT_EQ(loadCutlineDataset(path, nullptr, &geometry, &error), -1);
    EXPECT_EQ(error.domain, 8);
    EXPECT_EQ(error.code, 0) << errorMessage(&error);
}

// A cutline in another system than the input's keeps the coordinates and
// the system it is given in, so that it is judged there; it reaches the
// input's pixels where the same square in the input's system does (20 to 80
// of the input's 100 pixels each way). A file that says nothing of its
// system cannot be carried into the input's.
TEST(CutlineDataset, AnotherSystemThanTheInputsIsKeptAsGivenWithAWarning)
{
    TempFolder folder;
    TilingJob job;
    Input* input = addInput(job, folder, true);
    ASSERT_NE(input, nullptr);
    // The string from squareIn is a temporary that lives until the end of this statement. That is
    // long enough, since writeVector has finished with the pointer by then.
    const std::string path = writeVector(folder.file("cut.shp"), "ESRI Shapefile", 3857, {squareIn(3857).c_str()});

    std::unique_ptr<Cutline> cutline;
    ErrorInfo error;
    // Returns 0 although the error object is filled: code 2 is only a warning here. Success has to
    // be judged by the return value.
    ASSERT_EQ(loadCutline(path, input, 1, &cutline, &error), 0) << errorMessage(&error);
    EXPECT_EQ(error.domain, 8);
    EXPECT_EQ(error.code, 2);
    EXPECT_NE(std::string(errorMessage(&error)).find("cut.shp"), std::string::npos);
    OGRSpatialReference mercator;
    mercator.importFromEPSG(3857);
    ASSERT_NE(cutline->geometry->getSpatialReference(), nullptr);
    EXPECT_TRUE(cutline->geometry->getSpatialReference()->IsSame(&mercator));
    OGRGeometry* given = nullptr;
    // The expected coordinates are parsed from the same text that was written to the file, so any
    // rounding in that text affects both sides alike and they can be compared as exact doubles.
    const std::string square = squareIn(3857);
    OGRGeometryFactory::createFromWkt(square.c_str(), nullptr, &given);
    const OGRGeometryUniquePtr givenOwner(given);
    const OGREnvelope expected = envelopeOf(*given);
    const OGREnvelope kept = envelopeOf(*cutline->geometry);
    EXPECT_DOUBLE_EQ(kept.MinX, expected.MinX);
    EXPECT_DOUBLE_EQ(kept.MaxY, expected.MaxY);

    // Gives the cutline to the input; the emptied pointer is used again below as the output of the
    // failing load.
    input->setCutline(std::move(cutline));
    std::unique_ptr<Cutline> pixels;
    ErrorInfo reprojectionError;
    ASSERT_EQ(input->prepareReprojection(true, &pixels, &reprojectionError), 0) << errorMessage(&reprojectionError);
    const OGREnvelope envelope = envelopeOf(*pixels->geometry);
    // Longitude 14.2 is 0.2 degrees from the left edge, so pixel 20. Rows count downwards from
    // latitude 51, so 50.8 is row 20 and 50.2 is row 80.
    EXPECT_NEAR(envelope.MinX, 20, 1e-3);
    EXPECT_NEAR(envelope.MaxX, 80, 1e-3);
    EXPECT_NEAR(envelope.MinY, 20, 1e-3);
    EXPECT_NEAR(envelope.MaxY, 80, 1e-3);

    // An EPSG of 0 writes the file without a system. With an input to match, this is an error with
    // code 3, not a warning.
    const std::string unplaced = writeVector(folder.file("unplaced.shp"), "ESRI Shapefile", 0, {kSquare});
    ErrorInfo unplacedError;
    EXPECT_EQ(loadCutline(unplaced, input, 1, &cutline, &unplacedError), -1);
    EXPECT_EQ(unplacedError.domain, 8);
    EXPECT_EQ(unplacedError.code, 3);
    EXPECT_NE(std::string(errorMessage(&unplacedError)).find("unplaced.shp"), std::string::npos);
}

TEST(CutlineDataset, TheInputsOwnSystemNeedsNoWarning)
{
    TempFolder folder;
    TilingJob job;
    Input* input = addInput(job, folder, true);
    ASSERT_NE(input, nullptr);
    const std::string path = writeVector(folder.file("cut.shp"), "ESRI Shapefile", 4326, {kSquare});
    OGRGeometryUniquePtr geometry;
    ErrorInfo error;
    ASSERT_EQ(loadCutlineDataset(path, input, &geometry, &error), 0) << errorMessage(&error);
    // The counterpart of the warning above: with equal systems the error object must stay empty,
    // not merely the result be 0.
    EXPECT_FALSE(hasError(&error));
}

TEST(CutlineDataset, AnInputWithoutCoordinateSystemFails)
{
    TempFolder folder;
    TilingJob job;
    // Here the input lacks the system while the cutline has one, so the message has to name the
    // raster and not the cutline file.
    Input* input = addInput(job, folder, false);
    ASSERT_NE(input, nullptr);
    const std::string path = writeVector(folder.file("cut.shp"), "ESRI Shapefile", 4326, {kSquare});
    OGRGeometryUniquePtr geometry;
    ErrorInfo error;
    EXPECT_EQ(loadCutlineDataset(path, input, &geometry, &error), -1);
    EXPECT_EQ(error.domain, 8);
    EXPECT_EQ(error.code, 7);
    EXPECT_NE(std::string(errorMessage(&error)).find("input.tif"), std::string::npos);
}

TEST(CutlineWkt, ParsesOrRefuses)
{
    std::unique_ptr<Cutline> cutline;
    ErrorInfo error;
    ASSERT_EQ(cutlineFromWkt("POLYGON((0 0,0 10,10 10,0 0))", 0, &cutline, &error), 0);
    EXPECT_EQ(cutline->projected, 0);
    // The output pointer may be null when only the presence of a path matters. Text given directly
    // has none.
    EXPECT_EQ(cutline->getSourcePath(nullptr), -1);
    // A polygon given as WKT stays a plain polygon, while loading from a file gives a
    // multipolygon. Code that uses cutlines has to accept both.
    EXPECT_EQ(wkbFlatten(cutline->geometry->getGeometryType()), wkbPolygon);

    std::unique_ptr<Cutline> refused;
    // Text that breaks off and empty text are both refused, and the output stays null.
    EXPECT_EQ(cutlineFromWkt("POLYGON((0 0,0 10", 1, &refused, &error), -1);
    EXPECT_EQ(cutlineFromWkt("", 1, &refused, &error), -1);
    EXPECT_EQ(refused, nullptr);
}

}  // namespace

namespace cutline_validity_test {

OGRGeometryUniquePtr geometryOf(const char* wkt)
{
    OGRGeometry* parsed = nullptr;
    EXPECT_EQ(OGRGeometryFactory::createFromWkt(wkt, nullptr, &parsed), OGRERR_NONE) << wkt;
    return OGRGeometryUniquePtr(parsed);
}

// What the warper is handed: sound polygons as they are, overlapping or
// edge-sharing ones merged into a valid whole of the same area; anything
// else refused with GEOS's reason.
TEST(CutlineValidity, TheWarperGetsValidPolygonsOrTheCutlineIsRefused)
{
    // The areas show that merging counts shared ground once: two squares of 100 overlapping in a 5
    // x 5 corner give 100 + 100 - 25 = 175, while two that only share an edge give the full 200.
    const struct {
        const char* wkt;
        int result;
        std::string reason;  // the start of it
        double area;         // of what the warper gets
    } cases[] = {
        {"POLYGON ((0 0,10 0,10 10,0 10,0 0))", 0, "", 100},
        {"MULTIPOLYGON EMPTY", 0, "", 0},
        {"MULTIPOLYGON (((0 0,10 0,10 10,0 10,0 0)),((5 5,15 5,15 15,5 15,5 5)))", 0, "", 175},
        {"MULTIPOLYGON (((0 0,10 0,10 10,0 10,0 0)),((10 0,20 0,20 10,10 10,10 0)))", 0, "", 200},
        {"POLYGON ((0 0,10 10,10 0,0 10,0 0))", -1, "Self-intersection at or near point 5 5", 0},
        {"MULTIPOLYGON (((0 0,10 0,10 10,0 10,0 0)),((20 20,30 30,20 20)))", -1, "Too few points", 0},
        {"POLYGON ((0 0,10 0,10 10,0 10))", -1, "Points of LinearRing do not form a closed linestring", 0},
        {"LINESTRING (0 0,10 10)", -1, "it is a Line String, not a polygon", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wkt);
        OGRGeometryUniquePtr geometry = geometryOf(c.wkt);
        std::string reason;
        // The geometry is passed by the address of its owner, so the call can put a merged one in
        // its place.
        ASSERT_EQ(prepareCutlineForWarper(&geometry, &reason), c.result);
        // Searching backwards from position 0 can match only at the start, so a reason may go on
        // after the expected words.
        EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
        if (c.result != 0) continue;
        EXPECT_TRUE(geometry->IsValid());
        const OGRwkbGeometryType type = wkbFlatten(geometry->getGeometryType());
        // Merging may yield either type: overlapping squares join into one polygon, while an empty
        // multipolygon has nothing to join. The area is therefore read through the type found.
        ASSERT_TRUE(type == wkbPolygon || type == wkbMultiPolygon);
        const double area = type == wkbPolygon ? geometry->toPolygon()->get_Area()
                                               : geometry->toMultiPolygon()->get_Area();
        EXPECT_DOUBLE_EQ(area, c.area);
    }
}

// A polygon folded only on its way into pixels is repaired; one that was
// invalid as given stays invalid, for the warper's check to refuse.
TEST(CutlineValidity, OnlyPolygonsBentByTheTransformationAreRepaired)
{
    const char* const square = "POLYGON ((0 0,10 0,10 10,0 10,0 0))";
    // Its two diagonals cross at 5 5, which makes the ring intersect itself.
    const char* const bowTie = "POLYGON ((0 0,10 10,10 0,0 10,0 0))";
    const struct {
        const char* given;
        bool validAfter;
    } cases[] = {{square, true}, {bowTie, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        // Both cases start from the same folded shape in pixels and differ only in the polygon as
        // given. The repair must therefore decide by the given polygon and not by the pixels
        // alone.
        OGRGeometryUniquePtr pixels = geometryOf(bowTie);
        repairPolygonsBentByTransformation(*geometryOf(c.given), &pixels);
        // An empty text means that no fault was found, so it is expected for the square and not
        // for the bow tie.
        EXPECT_EQ(cutlineInvalidity(*pixels).empty(), c.validAfter);
    }
}

}  // namespace cutline_validity_test
