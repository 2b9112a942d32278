/*
 * Writes small raster and vector files, adds them to a tiling job and compares the text of
 * printRasterInfo and printVectorInfo with what GDAL is known to hold for them. The raster tests
 * mostly go through writeReportTiff, whose callback adds the metadata under test, and then
 * rasterReport, which adds the file and prints it. A file has to be closed before it is added,
 * because the expected text includes its size on disk. Run flags sit on the job that the fixture
 * shares with its inputs, so they are set before the report is made.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cpl_conv.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include "job/base/utilities.h"
#include "job/inputs/input.h"
#include "job/reports/info_report.h"
#include "job/tiling_job.h"
#include "testkit/fixtures.h"

namespace {

using fixtures::TempFolder;
using testing::HasSubstr;
using testing::Not;

using Adjust = std::function<void(GDALDataset&)>;

// A 4x4 grey GeoTIFF whose every row holds 1, 2, 3, 4; no georeference
// unless `adjust` adds one.
std::string writeReportTiff(const std::string& path, GDALDataType type, const Adjust& adjust = {})
{
    // The lookup gives null until GDAL's drivers are registered, so registration has to come
    // before the first file is written.
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    GDALDatasetUniquePtr dataset(driver->Create(path.c_str(), 4, 4, 1, type, nullptr));
    // One buffer serves the Byte, UInt16 and Int16 files, since RasterIO converts from the buffer
    // type to the band type. The pixels have minimum 1, maximum 4, mean 2.5 and standard deviation
    // sqrt(1.25) = 1.118, which the computed statistics below rely on.
    const uint16_t rows[16] = {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4};
    // RasterIO takes a non-const buffer for reading and writing alike; with GF_Write it only reads
    // from it, hence the cast. The two zero spacings mean tightly packed values.
    if (dataset->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, 4, 4, const_cast<uint16_t*>(rows), 4, 4,
                                            GDT_UInt16, 0, 0, nullptr) != CE_None) {
        throw std::runtime_error("cannot write " + path);
    }
    // The callback runs while the dataset is still open. The dataset closes when this function
    // returns, so callers get the path of a finished file.
    if (adjust) adjust(*dataset);
    return path;
}

// Places the upper-left corner at longitude 10, latitude 50 with pixels of 0.25 degrees, so the
// 4x4 image covers 10 to 11 east and 49 to 50 north.
void georeference(GDALDataset& dataset)
{
    // GDAL order: x origin, pixel width, row rotation, y origin, column rotation, pixel height.
    // The height is negative because rows run south.
    double transform[6] = {10, 0.25, 0, 50, 0, -0.25};
    dataset.SetGeoTransform(transform);
    dataset.SetProjection(SRS_WKT_WGS84_LAT_LONG);
}

// Takes the size from the disk, so the expected text holds whatever number of bytes GDAL writes.
// Call it only after the file is closed, or the size may still change.
std::string sizeText(const std::string& path)
{
    return formatByteSize(static_cast<double>(std::filesystem::file_size(path)));
}

// Every test gets its own folder and job. Members are destroyed in reverse order, so the job goes
// before the folder that its input files lie in.
class InfoReport : public testing::Test {
protected:
    // Returns null after recording a failure, so a caller has to check the pointer before using
    // it. ASSERT macros cannot be used here because they need a function that returns void.
    Input* add(const std::string& path)
    {
        ErrorInfo error;
        Input* input = job.addInput(path, &error);
        EXPECT_NE(input, nullptr) << errorMessage(&error);
        return input;
    }

    // Adds the path as an input on each call, so calling it twice for one file reports on two
    // separate additions. A failed step records a test failure and yields an empty string.
    std::string rasterReport(const std::string& path)
    {
        Input* input = add(path);
        if (!input) return {};
        std::optional<std::string> report = printRasterInfo(*input);
        EXPECT_TRUE(report.has_value());
        return report.value_or("");
    }

    TempFolder folder;
    TilingJob job;
};

TEST_F(InfoReport, GeoTiffWithOverviewsAndStoredStatistics)
{
    // Stored statistics are metadata strings and are reported as they stand: 1.118 keeps its three
    // decimals, where computed values are shown with two.
    const std::string path = writeReportTiff(folder.file("stats.tif"), GDT_UInt16, [](GDALDataset& dataset) {
        GDALRasterBand* band = dataset.GetRasterBand(1);
        band->SetMetadataItem("STATISTICS_MINIMUM", "1");
        band->SetMetadataItem("STATISTICS_MAXIMUM", "4");
        band->SetMetadataItem("STATISTICS_MEAN", "2.5");
        band->SetMetadataItem("STATISTICS_STDDEV", "1.118");
        band->SetDescription("height");
    });
    {
        // Opening for update puts the overviews inside the TIFF; a read-only open would write them
        // to a separate .ovr file, and the report would no longer list one file. The block closes
        // the dataset before its size is taken.
        GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_UPDATE));
        // The factors divide the 4x4 image into the 2x2 and 1x1 overviews expected below.
        int levels[] = {2, 4};
        ASSERT_EQ(dataset->BuildOverviews("NEAREST", 2, levels, 0, nullptr, nullptr, nullptr, nullptr), CE_None);
    }
    job.runFlags().reportStatistics = 1;

    // Comparing the whole text also fixes the order of the sections and the blank lines between
    // them. The total equals the size of the single file. The 128x128 block is GDAL's default for
    // GeoTIFF overviews and does not depend on the 4x4 image.
    EXPECT_EQ(rasterReport(path),
              "Driver: GTiff/GeoTIFF\n"
              "Files: " + path + " (" + sizeText(path) + ")\n"
              "  Total size: " + sizeText(path) + "\n"
              "Size: 4x4\n"
              "\n"
              "IMAGE_STRUCTURE metadata:\n"
              "    INTERLEAVE=BAND\n"
              "\n"
              "DERIVED_SUBDATASETS metadata:\n"
              "    DERIVED_SUBDATASET_1_NAME=DERIVED_SUBDATASET:LOGAMPLITUDE:" + path + "\n"
              "    DERIVED_SUBDATASET_1_DESC=log10 of amplitude of input bands from " + path + "\n"
              "\n"
              "Band 1 Block=4x4 Type=UInt16 ColorInterpret=Gray\n"
              "  Description = height\n"
              "Minimum=1, Maximum=4, Mean=2.5, StdDev=1.118\n"
              "  Overviews: block=128x128; 2x2, 1x1\n"
              "\n");
}

TEST_F(InfoReport, GeoreferencedFileShowsItsCoordinateSystemAndGeotransform)
{
    const std::string report = rasterReport(writeReportTiff(folder.file("geo.tif"), GDT_Byte, georeference));
    // Starting the match at the size line proves that nothing is printed between it and the
    // coordinate system.
    EXPECT_THAT(report, HasSubstr("Size: 4x4\nCoordinate System:\nGEOGCS[\"WGS 84\",\n"));
    EXPECT_THAT(report, HasSubstr("\n\nPROJ.4 string: '+proj=longlat +datum=WGS84 +no_defs'\n\n"
                                  "Geotransformation: 10, 0.25, 0, 50, 0, -0.25\n"));
}

TEST_F(InfoReport, GroundControlPointsFollowTheirProjection)
{
    const std::string report = rasterReport(writeReportTiff(folder.file("gcps.tif"), GDT_Byte, [](GDALDataset& dataset) {
        // GDALInitGCPs gives each point its own id and info strings, which GDALDeinitGCPs frees.
        // SetGCPs copies the points, so the array can be released right after it.
        GDAL_GCP gcps[3];
        GDALInitGCPs(3, gcps);
        // Each row is pixel, line, x, y. The height is not set and keeps the 0 from GDALInitGCPs.
        const double points[3][4] = {{0, 0, 10, 50}, {4, 0, 11, 50}, {0, 4, 10, 49.5}};
        for (int i = 0; i < 3; ++i) {
            gcps[i].dfGCPPixel = points[i][0];
            gcps[i].dfGCPLine = points[i][1];
            gcps[i].dfGCPX = points[i][2];
            gcps[i].dfGCPY = points[i][3];
        }
        dataset.SetGCPs(3, gcps, SRS_WKT_WGS84_LAT_LONG);
        GDALDeinitGCPs(3, gcps);
    }));
    EXPECT_THAT(report, HasSubstr("GCP Projection:\nGEOGCS[\"WGS 84\","));
    // Index 1 counts from zero and is the second row of points. The last 0 is its height, and the
    // empty brackets are its empty info text.
    EXPECT_THAT(report, HasSubstr(" GCP[ 1] 2: (4, 0) -> (11, 50, 0) []\n"));
    // A file placed by control points has no geotransform of its own, so the report must not print
    // a default one.
    EXPECT_THAT(report, Not(HasSubstr("Geotransformation")));
}

// One row of the statistics test: how the band is written, whether statistics are asked for, and
// the line to expect. GoogleTest finds PrintTo through the argument's type and prints the name
// instead of the raw bytes of the struct.
struct StatisticsCase {
    friend void PrintTo(const StatisticsCase& c, std::ostream* out) { *out << c.name; }
    // Also becomes the suffix of the test name, so it has to be unique and made of letters and
    // digits.
    const char* name;
    GDALDataType type;
    bool reportStatistics;
    // An empty function leaves the file with no statistics at all.
    Adjust adjust;
    const char* expectedLine;  // null: no statistics line
};

// Stores a maximum, mean and deviation that differ from those of the pixels (4, 2.5 and 1.12), so
// the report shows whether it used the metadata or read the band.
void storeAll(GDALDataset& dataset)
{
    GDALRasterBand* band = dataset.GetRasterBand(1);
    band->SetMetadataItem("STATISTICS_MINIMUM", "1");
    band->SetMetadataItem("STATISTICS_MAXIMUM", "9");
    band->SetMetadataItem("STATISTICS_MEAN", "5");
    band->SetMetadataItem("STATISTICS_STDDEV", "2");
}

class InfoReportStatistics : public InfoReport, public testing::WithParamInterface<StatisticsCase> {};

TEST_P(InfoReportStatistics, ShowsStoredOrComputedStatistics)
{
    const StatisticsCase& c = GetParam();
    const std::string path = writeReportTiff(folder.file("band.tif"), c.type, c.adjust);
    job.runFlags().reportStatistics = c.reportStatistics;
    const std::string report = rasterReport(path);
    // The line breaks on both sides make the whole line match, so extra text before or after it
    // fails the test.
    if (c.expectedLine) EXPECT_THAT(report, HasSubstr(std::string("\n") + c.expectedLine + "\n"));
    else EXPECT_THAT(report, Not(HasSubstr("Minimum=")));
    // Statistics are never written next to the input, where later opens would
    // take them for the band's range.
    EXPECT_FALSE(std::filesystem::exists(path + ".aux.xml"));
    // Adds the same file again. Had the first report stored its computed values in the TIFF, the
    // second would find stored statistics.
    EXPECT_EQ(rasterReport(path), report) << "a second report reads the file as it was";
}

// A stored minimum alone is enough for the stored values to be used, and the missing ones show as
// a space. Computed values use the population deviation: pixels 1 to 4 give sqrt(5/4) = 1.12, and
// with nodata 4 left out, 1 to 3 give mean 2 and sqrt(2/3) = 0.82. Byte bands get no line even
// when everything is stored.
INSTANTIATE_TEST_SUITE_P(
    Cases, InfoReportStatistics,
    testing::Values(
        StatisticsCase{"Stored", GDT_UInt16, true, storeAll, "Minimum=1, Maximum=9, Mean=5, StdDev=2"},
        StatisticsCase{"StoredMinimumOnly", GDT_UInt16, true,
                       [](GDALDataset& d) { d.GetRasterBand(1)->SetMetadataItem("STATISTICS_MINIMUM", "1"); },
                       "Minimum=1, Maximum= , Mean= , StdDev= "},
        StatisticsCase{"ApproximateAreComputed", GDT_UInt16, true,
                       [](GDALDataset& d) {
                           storeAll(d);
                           // This mark makes the report pass over the stored 9, 5 and 2 and
                           // compute from the pixels.
                           d.GetRasterBand(1)->SetMetadataItem("STATISTICS_APPROXIMATE", "YES");
                       },
                       "Minimum=1.00, Maximum=4.00, Mean=2.50, StdDev=1.12"},
        StatisticsCase{"MissingAreComputed", GDT_UInt16, true, {},
                       "Minimum=1.00, Maximum=4.00, Mean=2.50, StdDev=1.12"},
        StatisticsCase{"ComputedWithoutNodata", GDT_Int16, true,
                       [](GDALDataset& d) { d.GetRasterBand(1)->SetNoDataValue(4); },
                       "Minimum=1.00, Maximum=3.00, Mean=2.00, StdDev=0.82"},
        StatisticsCase{"NotAskedFor", GDT_UInt16, false, storeAll, nullptr},
        StatisticsCase{"ByteNeverShown", GDT_Byte, true, storeAll, nullptr}),
    [](const testing::TestParamInfo<StatisticsCase>& info) { return std::string(info.param.name); });

TEST_F(InfoReport, MetadataDomainsWithXmpSkippedAndDefaultDomainLast)
{
    const std::string report = rasterReport(writeReportTiff(folder.file("xmp.tif"), GDT_Byte, [](GDALDataset& dataset) {
        // An "xml:" domain holds one whole document instead of NAME=VALUE pairs. The list has to
        // end with a null pointer.
        char* xmp[] = {const_cast<char*>("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"></x:xmpmeta>"), nullptr};
        dataset.SetMetadata(xmp, "xml:XMP");
        dataset.SetMetadataItem("AUTHOR", "survey office");
    }));
    EXPECT_THAT(report, HasSubstr("\nxml:XMP metadata:\n    skipped content\n"));
    EXPECT_THAT(report, Not(HasSubstr("xmpmeta")));
    // Running the match on into "Band 1" proves that the default domain is the last one before the
    // bands.
    EXPECT_THAT(report, HasSubstr("\nDefault metadata:\n    AUTHOR=survey office\n\nBand 1"));
    // The default domain's name is empty, so a heading built from the name alone would begin with
    // a space.
    EXPECT_THAT(report, Not(HasSubstr("\n metadata:")));
}

TEST_F(InfoReport, PaletteFileShowsItsColourTable)
{
    const std::string report = rasterReport(writeReportTiff(folder.file("palette.tif"), GDT_Byte, [](GDALDataset& dataset) {
        GDALColorTable table;
        // Only three entries are set, yet the report counts 256: the colour map of an 8-bit TIFF
        // has an entry for each possible pixel value.
        for (short i = 0; i < 3; ++i) {
            GDALColorEntry entry{short(i * 100), 20, 30, 255};
            table.SetColorEntry(i, &entry);
        }
        dataset.GetRasterBand(1)->SetColorTable(&table);
    }));
    EXPECT_THAT(report, HasSubstr("ColorInterpret=Palette\n  Color Table (RGB with 256 entries)\n"));
}

TEST_F(InfoReport, PdfIsReportedAtItsRenderingDpi)
{
    const std::string tiff = writeReportTiff(folder.file("page.tif"), GDT_Byte, georeference);
    const std::string pdf = folder.file("page.pdf");
    {
        // Both datasets close at the end of this block, the copy first, so the PDF is completely
        // written before it is added as an input.
        GDALDatasetUniquePtr source(GDALDataset::Open(tiff.c_str(), GDAL_OF_RASTER));
        GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("PDF");
        // PDF support is optional in a GDAL build, so a missing driver stops the test here instead
        // of at a null pointer.
        ASSERT_NE(driver, nullptr);
        GDALDatasetUniquePtr copy(driver->CreateCopy(pdf.c_str(), source.get(), FALSE, nullptr, nullptr, nullptr));
        ASSERT_NE(copy, nullptr);
    }
    Input* input = add(pdf);
    ASSERT_NE(input, nullptr);
    ASSERT_TRUE(input->isPdf());
    const std::optional<std::string> report = printRasterInfo(*input);
    ASSERT_TRUE(report.has_value());
    EXPECT_THAT(*report, HasSubstr("Driver: PDF/Geospatial PDF\n"));
    // The size comes from the input itself, so the report has to agree with the dimensions the job
    // uses for the page.
    EXPECT_THAT(*report, HasSubstr(formatText("Size: %dx%d\nPDF DPI: 7200.00\n", input->width(), input->height())));
    // Null is the default passed in, so it comes back only when the option is unset. The test
    // therefore also needs GDAL_PDF_DPI to be absent from the environment, which GDAL consults
    // too.
    EXPECT_EQ(CPLGetConfigOption("GDAL_PDF_DPI", nullptr), nullptr) << "the DPI option is restored";
}

TEST_F(InfoReport, ZoomLevelsOnlyOncePrepared)
{
    Input* input = add(writeReportTiff(folder.file("zoom.tif"), GDT_Byte));
    ASSERT_NE(input, nullptr);
    EXPECT_THAT(*printRasterInfo(*input), Not(HasSubstr("zoom levels")));
    // Fills in by hand what preparing the input would set. The four values all differ, so a
    // swapped pair would show in the text.
    input->prepared().nativeMinZoom = 3;
    input->prepared().nativeMaxZoom = 7;
    input->prepared().minZoom = 2;
    input->prepared().maxZoom = 8;
    EXPECT_THAT(*printRasterInfo(*input), HasSubstr("Size: 4x4\nNative zoom levels: 3 - 7\nZoom levels: 2 - 8\n"));
}

TEST_F(InfoReport, FileThatNoLongerOpensGivesNoReport)
{
    const std::string path = writeReportTiff(folder.file("gone.tif"), GDT_Byte);
    Input* input = add(path);
    ASSERT_NE(input, nullptr);
    // The input was added while the file existed, so this covers a file lost between adding and
    // reporting. Both functions must then return no value instead of a partial text.
    std::filesystem::remove(path);
    EXPECT_FALSE(printRasterInfo(*input).has_value());
    EXPECT_FALSE(printVectorInfo(*input).has_value());
}

// A shapefile in WGS 84 with two points and one field of each common type.
std::string writeShapefile(const std::string& path)
{
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
    // A vector dataset has no raster size or bands, hence the zeros and GDT_Unknown.
    GDALDatasetUniquePtr dataset(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    OGRSpatialReference srs;
    srs.importFromEPSG(4326);
    OGRLayer* layer = dataset->CreateLayer("places", &srs, wkbPoint, nullptr);
    OGRFieldDefn id("id", OFTInteger), name("name", OFTString), value("value", OFTReal), day("day", OFTDate);
    // All fields are created before the first feature, because a feature takes its set of fields
    // from the layer definition at the time it is made.
    for (OGRFieldDefn* field : {&id, &name, &value, &day}) layer->CreateField(field);
    const double points[2][2] = {{14.5, 50.25}, {16, 51}};
    for (const auto& point : points) {
        OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(layer->GetLayerDefn()));
        feature->SetField("id", 1);
        feature->SetField("day", 2020, 1, 2);
        OGRPoint geometry(point[0], point[1]);
        // SetGeometry stores a copy, so the local point may go out of scope.
        feature->SetGeometry(&geometry);
        if (layer->CreateFeature(feature.get()) != OGRERR_NONE) throw std::runtime_error("cannot write " + path);
    }
    return path;
}

TEST_F(InfoReport, ShapefileShowsItsLayerAndFields)
{
    const std::string path = writeShapefile(folder.file("places.shp"));
    Input* input = add(path);
    ASSERT_NE(input, nullptr);
    ASSERT_TRUE(input->isVector());
    const std::optional<std::string> report = printVectorInfo(*input);
    ASSERT_TRUE(report.has_value());

    const std::string dbf = folder.file("places.dbf");
    EXPECT_THAT(*report, HasSubstr("Driver: ESRI Shapefile/ESRI Shapefile\nFiles: " + path + " (" +
                                   sizeText(path) + ")\n"));
    // The attribute table is a companion file of the .shp and has to be listed under it with its
    // own size.
    EXPECT_THAT(*report, HasSubstr("\n       " + dbf + " (" + sizeText(dbf) + ")\n"));
    // 1.5 x 0.75 degrees with two features: zooms 6 to 9.
    EXPECT_THAT(*report, HasSubstr("\nNative zoom levels: 6 - 9\nLayers: 1\nFeatures: 2\n"
                                   "Coordinate System:\nGEOGCS[\"WGS 84\","));
    EXPECT_THAT(*report, HasSubstr("PROJ.4 string: '+proj=longlat +datum=WGS84 +no_defs'\n\n"
                                   "Extent: 14.5 50.25 16 51\n\n"));
    // Matching the end of the text proves that nothing follows the layer. The number after $ is
    // GDAL's OGRFieldType value, such as 0 for OFTInteger and 9 for OFTDate, while the words in
    // brackets are shared by related types. The extent runs from the smaller to the larger
    // coordinates of the two points.
    EXPECT_THAT(*report, testing::EndsWith("Layer 1: places\n"
                                           "Features: 2\n"
                                           "Extent: 14.5 50.25 16 51\n"
                                           "Geometry Type: Point\n"
                                           "Calculated zoom: 6 - 9\n"
                                           "Fields: 4\n"
                                           "  1. id - $0 (Integer /64)\n"
                                           "  2. name - $4 (String)\n"
                                           "  3. value - $2 (Double)\n"
                                           "  4. day - $9 (Time, Date, DateTime)\n"
                                           "\n"));
    EXPECT_EQ(printRasterInfo(*input), report) << "a vector input is handed to the vector report";
}

TEST_F(InfoReport, GeoJsonListAndTimeFieldTypes)
{
    const std::string path = folder.file("types.geojson");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is added. GDAL derives the field types from the values: 5000000000 does not fit in 32
    // bits, so "bigs" becomes a 64-bit list (13) while "ints" stays a 32-bit one (1).
    std::ofstream(path) << R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{)"
                        << R"("ints":[1,2],"bigs":[5000000000],"reals":[1.5],"texts":["a"],)"
                        << R"("time":"12:30:00","stamp":"2020-01-02T03:04:05Z"},)"
                        << R"("geometry":{"type":"Point","coordinates":[1,2]}}]})";
    Input* input = add(path);
    ASSERT_NE(input, nullptr);
    EXPECT_THAT(printVectorInfo(*input).value_or(""), HasSubstr("Fields: 6\n"
                                                                "  1. ints - $1 (Integer/64 List)\n"
                                                                "  2. bigs - $13 (Integer/64 List)\n"
                                                                "  3. reals - $3 (Double List)\n"
                                                                "  4. texts - $5 (String List)\n"
                                                                "  5. time - $10 (Time, Date, DateTime)\n"
                                                                "  6. stamp - $11 (Time, Date, DateTime)\n"
                                                                "\n"));
}

TEST_F(InfoReport, RasterInputHandedToTheRasterReport)
{
    Input* input = add(writeReportTiff(folder.file("raster.tif"), GDT_Byte));
    ASSERT_NE(input, nullptr);
    // The counterpart of the shapefile check: a raster input gives the same result whichever of
    // the two functions is called.
    EXPECT_EQ(printVectorInfo(*input), printRasterInfo(*input));
}

}  // namespace
