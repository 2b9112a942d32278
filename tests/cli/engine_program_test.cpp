#include <gtest/gtest.h>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <filesystem>
#include <string>

#include "support/fixtures.h"
#include "support/program_run.h"
#include "support/vector_fixtures.h"

namespace {

using fixtures::runProgram;

const std::string kEngine = VELMORA_ENGINE_PATH;

TEST(EngineProgram, VersionUsageAndGdalOptions)
{
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* inOutput;
        const char* inErrors;
    };
    const Case cases[] = {
        {{"-version"}, 0, "14.1.2-0\n", nullptr},
        {{"--version"}, 0, "14.1.2-0\n", nullptr},
        {{}, 0, "USAGE: velmora-engine -help | --help | -version | --version", nullptr},
        {{"-help"}, 0, "Velmora Engine 14.1.2", nullptr},
        {{"--gdal_version"}, 0, "GDAL 3.", nullptr},
        {{"--gdal_format"}, 0, nullptr, "ERROR: --gdal_format option given without a format code."},
        {{"-name", "x", "in.tif"}, 255, nullptr, "Output not specified. Use -o output."},
    };
    for (const Case& c : cases) {
        const fixtures::ProgramResult result = runProgram(kEngine, c.arguments);
        const std::string label = c.arguments.empty() ? "(none)" : c.arguments.front();
        if (c.inOutput) {
            EXPECT_NE(result.output.find(c.inOutput), std::string::npos) << label << "\n" << result.output;
        }
        if (c.inErrors) {
            EXPECT_NE(result.errors.find(c.inErrors), std::string::npos) << label << "\n" << result.errors;
        }
        if (std::string(label) != "--gdal_format") {
            EXPECT_EQ(result.status, c.status) << label;
        }
    }
}

TEST(EngineProgram, ReportPrintsAndRendersNothing)
{
    fixtures::TempFolder folder;
    const std::string input = fixtures::writeRaster(folder.file("world.tif"), 256, 128, 3);
    const std::string output = folder.file("tiles");
    const fixtures::ProgramResult result = runProgram(kEngine, {"-report", "-name", "x", "-o", output, input});
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_NE(result.output.find("1. file:\nDriver: GTiff/GeoTIFF"), std::string::npos) << result.output;
    // Every heading stands on its own line, what it introduces below it.
    for (const std::string& heading :
         {std::string("):\n\nTitle: \nEmail: \n"), std::string("\nGlobal arguments:\n-name \"x\"\n\n\n"),
          "\nCommand line arguments:\n-name \"x\"\n\"" + input + "\"\n"}) {
        EXPECT_NE(result.output.find(heading), std::string::npos) << heading << "\n" << result.output;
    }
    EXPECT_NE(result.output.find("Report (send by email to "), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(output));
}

TEST(EngineProgram, ProgressOptionGivesMachineLinesFromTheFirstRecord)
{
    fixtures::TempFolder folder;
    const std::string input = fixtures::writeRaster(folder.file("world.tif"), 256, 128, 3);
    const fixtures::ProgramResult result =
        runProgram(kEngine, {"-name", "x", "-progress", "-o", folder.file("tiles"), input});
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.output.rfind("Opening\t  0 %\t0\t", 0), 0u) << result.output;
    EXPECT_EQ(result.output.find('\r'), std::string::npos) << result.output;
}

TEST(EngineProgram, RendersAFolderPyramid)
{
    fixtures::TempFolder folder;
    const std::string input = fixtures::writeRaster(folder.file("world.tif"), 2048, 1024, 3,
                                                    GDT_Byte, 90, {-180, -85.0511287798066, 180, 85.0511287798066});
    const std::string output = folder.file("tiles");
    const fixtures::ProgramResult result = runProgram(kEngine, {"-o", output, input});
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_TRUE(std::filesystem::exists(output + "/0/0/0.png"));
    EXPECT_TRUE(std::filesystem::exists(output + "/2/3/3.png"));
    EXPECT_TRUE(std::filesystem::exists(output + "/metadata.json"));
}

TEST(EngineProgram, ShapefileOfPolygonsBecomesAnMbtilesOfVectorTiles)
{
    fixtures::TempFolder folder;
    const std::string input = fixtures::writeVectorLayers(
        folder.file("parcels.shp"),
        {{"parcels", 4326, wkbPolygon, {{"name", OFTString}, {"pop", OFTReal}},
          {{"POLYGON ((10 45, 20 45, 20 55, 10 55, 10 45))", {"a", "12.5"}},
           {"POLYGON ((-80 30, -70 30, -70 40, -80 40, -80 30))", {"b", "3"}}}}},
        "ESRI Shapefile");
    const std::string output = folder.file("parcels.mbtiles");
    const fixtures::ProgramResult result = runProgram(kEngine, {"-zoom", "0", "5", "-o", output, input});
    ASSERT_EQ(result.status, 0) << result.errors;

    GDALDatasetUniquePtr tiles(GDALDataset::Open(output.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    ASSERT_NE(tiles, nullptr);
    OGRLayer* layer = tiles->GetLayerByName("parcels");
    ASSERT_NE(layer, nullptr);
    const OGRFeatureDefn& fields = *layer->GetLayerDefn();
    ASSERT_GE(fields.GetFieldIndex("name"), 0);
    ASSERT_GE(fields.GetFieldIndex("pop"), 0);
    EXPECT_EQ(fields.GetFieldDefn(fields.GetFieldIndex("name"))->GetType(), OFTString);
    EXPECT_EQ(fields.GetFieldDefn(fields.GetFieldIndex("pop"))->GetType(), OFTReal);
    EXPECT_GT(layer->GetFeatureCount(TRUE), 0);
}

}  // namespace
