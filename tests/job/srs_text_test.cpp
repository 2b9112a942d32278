/*
 * Pins down what importUserSrs takes as a coordinate system: EPSG codes, URNs, PROJ strings and
 * WKT are imported with x as the longitude, while URLs, file paths and meaningless text are
 * refused.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <ogr_spatialref.h>
#include <unistd.h>

#include "job/srs_text.h"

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
        ASSERT_TRUE(importUserSrs(srs, text)) << text;
        EXPECT_TRUE(srs.IsGeographic()) << text;
        EXPECT_EQ(srs.GetAxisMappingStrategy(), OAMS_TRADITIONAL_GIS_ORDER) << text;
    }
    // x is the longitude even where the authority puts the latitude first.
    OGRSpatialReference epsg;
    ASSERT_TRUE(importUserSrs(epsg, "EPSG:4326"));
    // The numbers count axes from 1: x goes to the second axis of EPSG:4326, the longitude, and y
    // to the first, the latitude.
    EXPECT_EQ(epsg.GetDataAxisToSRSAxisMapping(), (std::vector<int>{2, 1}));
}

TEST(ImportUserSrs, NeverFetchesUrlsOrReadsNamedFiles)
{
    // The process id keeps test processes that run at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("velmora_srs_text_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path prj = folder / "grid.prj";
    // The file holds a definition that would import if it were opened, so a refusal shows that the
    // path was not followed.
    std::ofstream(prj) << "EPSG:4326";

    const std::string texts[] = {
        "http://127.0.0.1:9/epsg/4326.wkt",
        "https://127.0.0.1:9/crs.json",
        prj.string(),
        "garbage",
        "",
    };
    for (const std::string& text : texts) {
        OGRSpatialReference srs;
        EXPECT_FALSE(importUserSrs(srs, text)) << text;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
