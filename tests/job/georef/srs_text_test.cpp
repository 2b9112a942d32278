/*
 * Tests importUserSrs by itself, on text a user might type or a file might hold. Accepted forms
 * must yield a geographic system with x as longitude, blank space before a definition must not
 * matter, and URLs must be refused like any other unusable text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <ogr_spatialref.h>
#include <unistd.h>

#include "job/georef/srs_text.h"

namespace {

TEST(ImportUserSrs, ReadsCodesProjStringsAndWktInGisAxisOrder)
{
    const char* texts[] = {
        "EPSG:4326",
        "urn:ogc:def:crs:EPSG::4326",
        "+proj=longlat +datum=WGS84 +no_defs",
        "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],"
        "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]]",
    };
    for (const char* text : texts) {
        OGRSpatialReference srs;
        ASSERT_EQ(importUserSrs(srs, text), OGRERR_NONE) << text;
        EXPECT_TRUE(srs.IsGeographic()) << text;
        EXPECT_EQ(srs.GetAxisMappingStrategy(), OAMS_TRADITIONAL_GIS_ORDER) << text;
    }
    // x is the longitude even where the authority puts the latitude first.
    OGRSpatialReference epsg;
    ASSERT_EQ(importUserSrs(epsg, "EPSG:4326"), OGRERR_NONE);
    // Data axis x maps to SRS axis 2 and y to axis 1, because EPSG:4326 lists latitude first.
    // Without this mapping, callers passing longitude as x would get swapped coordinates.
    EXPECT_EQ(epsg.GetDataAxisToSRSAxisMapping(), (std::vector<int>{2, 1}));
}

// GDAL's own tools write a definition file with a blank line before the WKT.
TEST(ImportUserSrs, TakesADefinitionAfterLeadingBlankLines)
{
    const std::string wkt =
        "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],"
        "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]]";
    // Covers a bare newline, a mix of blank, CRLF and tab, and a code instead of WKT.
    const std::string texts[] = {"\n" + wkt + "\n", " \r\n\t" + wkt, "\n\nEPSG:3035"};
    for (const std::string& text : texts) {
        OGRSpatialReference srs;
        EXPECT_EQ(importUserSrs(srs, text.c_str()), OGRERR_NONE) << text;
    }
    // The process id keeps test processes running at the same time from sharing one file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("blank-first-" + std::to_string(getpid()) + ".prj");
    std::ofstream(file) << "\n" << wkt << "\n";
    OGRSpatialReference fromFile;
    // The checks from here on are EXPECT rather than ASSERT, so a failure still reaches the
    // removal of the file.
    EXPECT_EQ(importUserSrs(fromFile, file.c_str()), OGRERR_NONE);
    EXPECT_TRUE(fromFile.IsGeographic());
    std::filesystem::remove(file);
}

TEST(ImportUserSrs, NeverFetchesUrls)
{
    // The loopback addresses keep even an attempted fetch on this machine. The last two entries
    // show that ordinary bad text ends in an error as well.
    const std::string texts[] = {
        "http://127.0.0.1:9/epsg/4326.wkt",
        "https://127.0.0.1:9/crs.json",
        "garbage",
        "",
    };
    for (const std::string& text : texts) {
        OGRSpatialReference srs;
        EXPECT_NE(importUserSrs(srs, text.c_str()), OGRERR_NONE) << text;
    }
}

}  // namespace
