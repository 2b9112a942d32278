#include <gtest/gtest.h>

#include <gdal_priv.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "job/tiling_job.h"
#include "support/fixtures.h"
#include "support/prepared_job.h"

namespace {

namespace fs = std::filesystem;

const std::vector<double> kWorld{-180, -85, 180, 85};

class ResumeCheck : public testing::Test {
protected:
    std::string raster(const std::string& name, std::vector<double> bounds = kWorld)
    {
        return fixtures::writeRaster(folder.file(name), 512, 256, 3, GDT_Byte, 90, bounds);
    }
        int render(const std::vector<std::string>& arguments)
    {
        TilingJob job;
        return render_testing::parseAndRun(job, arguments, &error);
    }
    std::string message() const { return hasError(&error) ? errorMessage(&error) : ""; }

    fixtures::TempFolder folder;
    ErrorInfo error;
};

// Tile sets GDAL wrote are refused before anything, a setting included, is
// written into them.
TEST_F(ResumeCheck, AnotherProgramsTileSetIsRefusedAndLeftAsItWas)
{
    const std::string input = raster("world.tif");
    GDALDatasetUniquePtr source(GDALDataset::Open(input.c_str(), GDAL_OF_RASTER));
    ASSERT_TRUE(source);
    for (const char* driverName : {"MBTiles", "GPKG"}) {
        const std::string path = folder.file(std::string("foreign.") + (driverName[0] == 'M' ? "mbtiles" : "gpkg"));
        GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driverName);
        ASSERT_NE(driver, nullptr) << driverName;
        GDALDatasetUniquePtr made(driver->CreateCopy(path.c_str(), source.get(), FALSE, nullptr, nullptr, nullptr));
        ASSERT_TRUE(made) << driverName;
        made.reset();
        const std::string before = render_testing::readText(path);

        EXPECT_EQ(render({"-resume", "-o", path, input}), -1) << driverName;
        EXPECT_EQ(error.domain, 15) << message();
        EXPECT_EQ(error.code, 26) << message();
        EXPECT_EQ(message().rfind(path + ": Selected package file was not generated", 0), 0u) << message();
        EXPECT_TRUE(render_testing::readText(path) == before) << driverName << ": the file was changed";
    }
}

// A store resumes only the job that began it: another format, zoom range,
// input or store flavour is refused, naming what differs, and the store
// stays as it was.
TEST_F(ResumeCheck, AnotherJobIsRefusedNamingWhatDiffers)
{
    const std::string world = raster("world.tif");
    const std::string half = raster("half.tif", {0, 0, 180, 85});
    const std::string store = folder.file("mix.mbtiles");
    ASSERT_EQ(render({"-zoom", "0", "2", "-o", store, world}), 0) << message();
    const std::string package = folder.file("package.gpkg");
    ASSERT_EQ(render({"-zoom", "0", "2", "-o", package, world}), 0) << message();
    const std::string renamed = folder.file("package.mbtiles");
    fs::copy_file(package, renamed);

    struct Case {
        std::vector<std::string> arguments;
        std::string named;  // what the message names
    };
    const std::vector<Case> cases = {
        {{"-f", "jpg", "-zoom", "0", "2", "-o", store, world},
         "format is \"png\" in the tile set, \"jpg\" in this job"},
        {{"-zoom", "0", "3", "-o", store, world}, "maxzoom is \"2\" in the tile set, \"3\" in this job"},
        {{"-zoom", "0", "2", "-o", store, half}, "bounds is"},
        {{"-zoom", "0", "2", "-o", renamed, world}, "the file is GeoPackage, this job writes MBTiles"},
    };
    for (const Case& c : cases) {
        const std::string output = c.arguments[c.arguments.size() - 2];
        const std::string before = render_testing::readText(output);
        std::vector<std::string> arguments{"-resume"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(render(arguments), -1) << c.named;
        EXPECT_EQ(error.domain, 10) << message();
        EXPECT_EQ(error.code, 20) << message();
        EXPECT_EQ(message().rfind(output + ": ", 0), 0u) << message();
        EXPECT_NE(message().find(c.named), std::string::npos) << message();
        EXPECT_TRUE(render_testing::readText(output) == before) << c.named << ": the store was changed";
    }
    // The same job resumes.
    EXPECT_EQ(render({"-resume", "-zoom", "0", "2", "-o", store, world}), 0) << message();
}

TEST_F(ResumeCheck, FolderOfAnotherJobIsRefusedByItsMetadata)
{
    const std::string world = raster("world.tif");
    const std::string output = folder.file("tiles");
    ASSERT_EQ(render({"-zoom", "0", "2", "-o", output, world}), 0) << message();
    const std::string before = render_testing::readText(output + "/metadata.json");

    EXPECT_EQ(render({"-resume", "-f", "jpg", "-zoom", "0", "3", "-o", output, world}), -1);
    EXPECT_EQ(error.code, 20) << message();
    EXPECT_NE(message().find("format is \"png\" in the tile set, \"jpg\" in this job"), std::string::npos) << message();
    EXPECT_NE(message().find("maxzoom"), std::string::npos) << message();
    EXPECT_EQ(render_testing::readText(output + "/metadata.json"), before);
    EXPECT_FALSE(fs::exists(output + "/3"));
    EXPECT_EQ(render({"-resume", "-zoom", "0", "2", "-o", output, world}), 0) << message();
}

// A killed run can leave the temporary file of a tile it was writing; the
// resumed run removes it and only it.
TEST_F(ResumeCheck, ResumedFolderDropsWhatAKilledRunLeftHalfWritten)
{
    const std::string world = raster("world.tif");
    const std::string output = folder.file("tiles");
    ASSERT_EQ(render({"-zoom", "0", "1", "-o", output, world}), 0) << message();
    const std::string leftover = output + "/1/0/0.png.4242-17.part";
    const std::string usersOwn = output + "/1/0/notes.part";
    std::ofstream(leftover).close();
    std::ofstream(usersOwn) << "kept";

    ASSERT_EQ(render({"-resume", "-zoom", "0", "1", "-o", output, world}), 0) << message();
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_TRUE(fs::exists(usersOwn));
    EXPECT_TRUE(fs::exists(output + "/1/0/0.png"));
}

}  // namespace
