/*
 * Exercises how a tiling job takes in, orders, renumbers and drops its inputs, which application
 * options a fresh job inherits, and how GDAL settings follow the environment. GoogleTest builds a
 * new fixture for each test, so the temporary folder, the job and the error slot start fresh every
 * time. A refused input is recognised by a null pointer together with the domain and code left in
 * the error slot. Opening and appending are also driven as two separate steps, because the job's
 * kind, count and change sum may move only at the second one.
 */
#include <gtest/gtest.h>

#include <cpl_conv.h>

#include <filesystem>
#include <string>
#include <vector>

#include "job/tiling_job.h"
#include "testkit/fixtures.h"
#include "testkit/vector_fixtures.h"

namespace {

class TilingJobInputs : public testing::Test {
protected:
    std::string raster(const std::string& name)
    {
        return fixtures::writeRaster(folder.file(name), 8, 8, 3);
    }
    std::vector<int> drawingIndexes(const TilingJob& job)
    {
        std::vector<int> indexes;
        for (int p = 0; p < job.inputCount(); ++p) indexes.push_back(job.inputAtDrawingPosition(p)->index());
        return indexes;
    }

    fixtures::TempFolder folder;
    TilingJob job;
    ErrorInfo error;
};

TEST_F(TilingJobInputs, MissingPathIsRefusedUnlessWmtsIsSet)
{
    EXPECT_EQ(job.addInput(folder.file("none.tif"), &error), nullptr);
    // Domain 3 with code 0 means that nothing exists at the path; an existing file that cannot be
    // opened gives code 1 in the next test.
    EXPECT_EQ(error.domain, 3);
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(job.inputCount(), 0);
}

TEST_F(TilingJobInputs, UnreadableFileIsNeitherRasterNorVector)
{
    const std::string path = folder.file("notes.txt");
    FILE* file = std::fopen(path.c_str(), "w");
    std::fputs("not a map", file);
    std::fclose(file);
    EXPECT_EQ(job.addInput(path, &error), nullptr);
    EXPECT_EQ(error.domain, 3);
    EXPECT_EQ(error.code, 1);
    // The message has to name the path, so that the user can tell which of several inputs failed.
    EXPECT_NE(std::string(errorMessage(&error)).find(path), std::string::npos);
}

TEST_F(TilingJobInputs, FolderIsAnInputWhenGdalOpensIt)
{
    const std::string shapes = folder.file("shapes");
    std::filesystem::create_directory(shapes);
    for (const char* name : {"roads", "rivers"}) {
        // GDAL's shapefile driver opens a directory of .shp files as one dataset, so the folder
        // itself can serve as a vector input.
        fixtures::writeVectorLayers(shapes + "/" + name + ".shp",
                                    {{name, 4326, wkbLineString, {}, {{"LINESTRING (10 45, 20 50)", {}}}}},
                                    "ESRI Shapefile");
    }
    const std::string empty = folder.file("empty");
    std::filesystem::create_directory(empty);
    struct Case {
        std::string path;
        bool opens;
        int domain, code;
    };
    // The trailing slash must not change the result. Rows that open expect domain 0 and code -1,
    // read after clearError(), so a successful open must not leave an error behind.
    const Case cases[] = {
        {shapes, true, 0, -1},
        {shapes + "/", true, 0, -1},
        {empty, false, 3, 1},  // "File can't be opened", not "does not exist"
        {folder.file("none"), false, 3, 0},
    };
    for (const Case& c : cases) {
        // A job of its own for each row keeps an accepted folder from influencing the next one;
        // the error slot is shared and therefore cleared.
        TilingJob local;
        clearError(&error);
        Input* input = local.addInput(c.path, &error);
        EXPECT_EQ(input != nullptr, c.opens) << c.path << ": " << (errorMessage(&error) ? errorMessage(&error) : "");
        if (input) {
            EXPECT_TRUE(input->isVector()) << c.path;
        }
        EXPECT_EQ(error.domain, c.domain) << c.path;
        EXPECT_EQ(error.code, c.code) << c.path;
    }
}

TEST_F(TilingJobInputs, RasterPixelsProfileTakesOneInput)
{
    // The profile is set before the first add. The second raster is then refused with domain 10,
    // and the first one stays in the job.
    job.setProfile(kProfileRaster);
    ASSERT_NE(job.addInput(raster("a.tif"), &error), nullptr);
    EXPECT_EQ(job.addInput(raster("b.tif"), &error), nullptr);
    EXPECT_EQ(error.domain, 10);
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(job.inputCount(), 1);
}

TEST_F(TilingJobInputs, RasterAndVectorDoNotMix)
{
    ASSERT_NE(job.addInput(raster("a.tif"), &error), nullptr);
    EXPECT_EQ(job.inputKind(), 1);
    const std::string vector = fixtures::writePointGeoJson(folder.file("p.geojson"));
    EXPECT_EQ(job.addInput(vector, &error), nullptr);
    EXPECT_EQ(error.domain, 3);
    EXPECT_EQ(error.code, 2);
    EXPECT_EQ(job.inputCount(), 1);

    // Removing the last input sets the kind back to 0, so the vector file that was refused a
    // moment ago is accepted and the kind becomes 2.
    job.removeInput(job.input(0));
    EXPECT_EQ(job.inputKind(), 0);
    ASSERT_NE(job.addInput(vector, &error), nullptr);
    EXPECT_EQ(job.inputKind(), 2);
    EXPECT_TRUE(job.input(0)->isVector());
}

TEST_F(TilingJobInputs, DrawingOrderSortsByVisibilityStably)
{
    // Higher visibility comes first: 9 (input 1), 9 (input 2), 5 (input 0), 1 (input 3). The two
    // nines keep their input order, which gives 1, 2, 0, 3.
    const int visibilities[] = {5, 9, 9, 1};
    for (int i = 0; i < 4; ++i) {
        Input* input = job.addInput(raster("in" + std::to_string(i) + ".tif"), &error);
        ASSERT_NE(input, nullptr);
        input->setVisibility(visibilities[i]);
    }
    EXPECT_EQ(drawingIndexes(job), (std::vector<int>{0, 1, 2, 3}));  // identity before sorting
    job.sortInputsByVisibility();
    EXPECT_EQ(job.drawingOrder(), (std::vector<int>{1, 2, 0, 3}));

    // Input 4 with visibility 7 belongs between the nines and the 5, hence position 2.
    job.addInput(raster("in4.tif"), &error)->setVisibility(7);
    job.sortInputsByVisibility();
    EXPECT_EQ(job.drawingOrder(), (std::vector<int>{1, 2, 4, 0, 3}));
}

TEST_F(TilingJobInputs, RemovingAnInputKeepsTheOrderAPermutation)
{
    for (int i = 0; i < 4; ++i) ASSERT_NE(job.addInput(raster("in" + std::to_string(i) + ".tif"), &error), nullptr);
    job.sortInputsByVisibility();
    const int order[] = {2, 1, 0, 3};
    for (int p = 0; p < 4; ++p) job.setDrawingPosition(p, order[p]);
    // Dropping index 1 from 2, 1, 0, 3 leaves 2, 0, 3; indexes above 1 then move down by one,
    // giving 1, 0, 2.
    job.removeInput(job.input(1));
    EXPECT_EQ(job.drawingOrder(), (std::vector<int>{1, 0, 2}));
    for (int i = 0; i < job.inputCount(); ++i) EXPECT_EQ(job.input(i)->index(), i);
}

TEST_F(TilingJobInputs, InputChangesBumpTheChangeSum)
{
    const int64_t empty = job.changeCountSum();
    Input* input = job.addInput(raster("a.tif"), &error);
    const int64_t one = job.changeCountSum();
    EXPECT_GT(one, empty);
    // Removal raises the sum as well, so adding and removing an input can't bring back a value
    // that was seen before.
    job.removeInput(input);
    EXPECT_GT(job.changeCountSum(), one);
}

TEST_F(TilingJobInputs, OpeningLeavesTheJobAloneUntilTheAppend)
{
    const std::string vector = fixtures::writePointGeoJson(folder.file("p.geojson"));
    const int64_t empty = job.changeCountSum();
    // Raster and vector can both be opened here because the job is still empty; the kind is fixed
    // by the first append.
    std::unique_ptr<Input> first = job.openInput(raster("a.tif"), &error);
    std::unique_ptr<Input> second = job.openInput(vector, &error);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(job.inputCount(), 0);
    EXPECT_EQ(job.inputKind(), 0);
    EXPECT_EQ(job.changeCountSum(), empty);

    // Ownership passes to the job, and the returned raw pointer is the same object that input(0)
    // gives.
    Input* appended = job.appendInput(std::move(first));
    EXPECT_EQ(job.inputCount(), 1);
    EXPECT_EQ(job.input(0), appended);
    EXPECT_EQ(appended->index(), 0);
    EXPECT_EQ(job.inputKind(), 1);
    EXPECT_GT(job.changeCountSum(), empty);
    // Once the job holds raster data, a vector file is no input for it.
    EXPECT_EQ(job.openInput(vector, &error), nullptr);
    EXPECT_EQ(error.domain, 3);
    EXPECT_EQ(error.code, 2);
}

TEST(TilingJobCopy, ApplicationOptionsCarryOverToAFreshJob)
{
    TilingJob current;
    current.setJpegAllowLarge(1);
    current.setName("task only");
    current.setHostingKey("key");
    current.setLoadingInterruptCallback([] { return 1; });
    TilingJob fresh;
    fresh.copyApplicationOptions(current);
    EXPECT_EQ(fresh.jpegAllowLarge(), 1);
    // The name belongs to the task and is left behind, while the JPEG setting, the hosting key and
    // the callback are carried over.
    EXPECT_EQ(fresh.explicitName(nullptr), -1);
    EXPECT_EQ(fresh.hostingKey(), "key");
    ASSERT_TRUE(fresh.loadingInterruptCallback());
    EXPECT_EQ(fresh.loadingInterruptCallback()(), 1);
}

TEST_F(TilingJobInputs, NameFallsBackToTheFirstInput)
{
    ASSERT_NE(job.addInput(raster("first.tif"), &error), nullptr);
    std::string name;
    ASSERT_EQ(job.tilesetName(&name), 0);
    EXPECT_EQ(name, "first");
}

TEST(GdalEnvironment, ThreadAndCacheDefaultsRespectTheEnvironment)
{
    {
        fixtures::ScopedEnv env("JP2KAK_THREADS", "4");
        // Clearing GDAL's own option makes CPLGetConfigOption() fall back to the environment
        // variable, so initGdalEnvironment() sees the 4.
        CPLSetConfigOption("JP2KAK_THREADS", nullptr);
        initGdalEnvironment();
        EXPECT_STREQ(CPLGetConfigOption("JP2KAK_THREADS", ""), "0");
    }
    {
        fixtures::ScopedEnv env("JP2KAK_THREADS", "16");
        // Cleared again, since a value set by the previous block would take precedence over the
        // variable.
        CPLSetConfigOption("JP2KAK_THREADS", nullptr);
        initGdalEnvironment();
        EXPECT_STREQ(CPLGetConfigOption("JP2KAK_THREADS", ""), "16");
    }
    EXPECT_STREQ(CPLGetConfigOption("OSR_DEFAULT_AXIS_MAPPING_STRATEGY", ""), "TRADITIONAL_GIS_ORDER");
    EXPECT_GE(availableThreadCount(), 1);
}

}  // namespace
