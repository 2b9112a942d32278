#include <gtest/gtest.h>

#include <gdal_priv.h>

#include <fstream>
#include <string>
#include <vector>

#include "job/cutlines/cutline_loader.h"
#include "job/inputs/warped_dataset_cache.h"
#include "job/tiling_job.h"
#include "testkit/fixtures.h"

namespace {

using fixtures::TempFolder;
using fixtures::writeRaster;

constexpr double kHalfWorld = 20037508.342789244;

class Warping : public testing::Test {
protected:
    Input* add(const std::string& name, std::vector<double> bounds, int width = 64, int height = 64, int bands = 3)
    {
        const std::string path = writeRaster(folder.file(name), width, height, bands, GDT_Byte, 200, bounds);
        Input* input = job.addInput(path, &error);
        EXPECT_NE(input, nullptr) << errorMessage(&error);
        return input;
    }
    std::vector<uint8_t> readBand(GDALDataset& dataset, int band)
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(dataset.GetRasterXSize()) * dataset.GetRasterYSize());
        EXPECT_EQ(dataset.GetRasterBand(band)->RasterIO(GF_Read, 0, 0, dataset.GetRasterXSize(),
                                                         dataset.GetRasterYSize(), pixels.data(),
                                                         dataset.GetRasterXSize(), dataset.GetRasterYSize(),
                                                         GDT_Byte, 0, 0, nullptr),
                  CE_None);
        return pixels;
    }

    TempFolder folder;
    TilingJob job;
    ErrorInfo error;
};

TEST_F(Warping, PolarWgs84InputFillsTheMercatorGrid)
{
    Input* input = add("world.tif", {-180, -90, 180, 90}, 512, 256);
    ASSERT_EQ(input->setUpWarping(&error), 0) << errorMessage(&error);
    EXPECT_DOUBLE_EQ(input->prepared().extent.minY, -kHalfWorld);
    EXPECT_DOUBLE_EQ(input->prepared().extent.maxY, kHalfWorld);
    EXPECT_FALSE(input->prepared().crossesAntimeridian);
}

TEST_F(Warping, InputAcrossTheAntimeridianIsFlagged)
{
    Input* input = add("pacific.tif", {170, -10, 190, 10});
    ASSERT_EQ(input->setUpWarping(&error), 0) << errorMessage(&error);
    EXPECT_TRUE(input->prepared().crossesAntimeridian);
    // In the Mercator centred on the antimeridian the input spans the last
    // and the first columns of the world grid.
    EXPECT_LT(input->prepared().extent.minX, kHalfWorld);
    EXPECT_GT(input->prepared().extent.maxX, kHalfWorld);
}

TEST_F(Warping, InputWithoutCoordinateSystemIsRefused)
{
    const std::string path = writeRaster(folder.file("plain.tif"), 8, 8, 3, GDT_Byte, 1, {});
    Input* input = job.addInput(path, &error);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->setUpWarping(&error), -1);
    EXPECT_EQ(error.domain, 4);
    EXPECT_EQ(error.code, 13);
}

TEST_F(Warping, WorldFileOfNumbersThatAreNotFiniteIsNamedAsTheReason)
{
    const std::string path = writeRaster(folder.file("plain.tif"), 8, 8, 3, GDT_Byte, 1, {});
    std::ofstream(folder.file("plain.tfw")) << "nan\n0\n0\n-1\n10\n50\n";
    Input* input = job.addInput(path, &error);
    ASSERT_NE(input, nullptr) << errorMessage(&error);
    input->setSrs(fixtures::wktOfEpsg(4326));
    ASSERT_EQ(input->setUpWarping(&error), -1);
    EXPECT_EQ(error.domain, 4);
    const std::string message = errorMessage(&error);
    EXPECT_EQ(message.rfind(path + ": Can", 0), 0u) << message;
    EXPECT_NE(message.find("\nits georeferencing holds values that are not finite numbers"), std::string::npos)
        << message;
}

TEST_F(Warping, AlphaWithNodataWarningListsEveryInput)
{
    job.setNodata({1, 2, 3});
    Input* first = add("a.tif", {0, 0, 1, 1}, 8, 8, 4);
    Input* second = add("b.tif", {1, 0, 2, 1}, 8, 8, 4);
    ASSERT_TRUE(first->usesAlpha());
    ASSERT_EQ(job.prepare(&error), 0);
    const std::string message = errorMessage(&error);
    EXPECT_NE(message.find("List of affected files:\n  " + first->path() + ",\n  " + second->path()),
              std::string::npos)
        << message;
}

TEST_F(Warping, WarningsOfDifferentKindsStayApart)
{
    const std::string cutlinePath = folder.file("far.txt");
    FILE* file = std::fopen(cutlinePath.c_str(), "w");
    std::fputs("50,50\n51,50\n51,51\n50,51\n", file);
    std::fclose(file);
    job.setNodata({1, 2, 3});
    Input* first = add("a.tif", {0, 0, 1, 1}, 8, 8, 4);
    Input* second = add("b.tif", {1, 0, 2, 1}, 8, 8, 4);
    std::unique_ptr<Cutline> cutline;
    ASSERT_EQ(loadCutline(cutlinePath, second, 1, &cutline, &error), 0);
    second->setCutline(std::move(cutline));
    ASSERT_EQ(job.prepare(&error), 0);
    EXPECT_EQ(std::string(errorMessage(&error)),
              "There is no overlap between cutline and raster file " + second->path() + ".\n\n" +
                  "Warning: Color to Alpha (nodata) transparency cannot be set on files, which has already Alpha "
                  "channel.\nYou can use option -ignore_alpha for these files.\n\nList of affected files:\n  " +
                  first->path() + ",\n  " + second->path());
}

TEST_F(Warping, WarpedDatasetOnThePreparedBaseGrid)
{
    Input* input = add("square.tif", {0, 0, 10, 10}, 64, 64);
    job.setBackgroundColor({10, 20, 30});
    ASSERT_EQ(job.prepare(&error), 0) << errorMessage(&error);
    const Input::Prepared& prepared = input->prepared();
    EXPECT_EQ(prepared.baseWidth % 256, 0);
    GDALDatasetUniquePtr warped = input->createWarpedDataset(&error);
    ASSERT_TRUE(warped) << errorMessage(&error);
    EXPECT_EQ(warped->GetRasterCount(), 4);
    const std::vector<uint8_t> red = readBand(*warped, 1);
    const std::vector<uint8_t> alpha = readBand(*warped, 4);
    const size_t width = static_cast<size_t>(warped->GetRasterXSize());
    const size_t height = static_cast<size_t>(warped->GetRasterYSize());
    const size_t centre = (height / 2) * width + width / 2;
    // Somewhere inside the input the data shows opaque; the base grid's
    // corners lie outside it and stay transparent.
    size_t opaque = 0;
    for (size_t i = 0; i < alpha.size(); ++i) {
        if (alpha[i] == 255) {
            ++opaque;
            EXPECT_EQ(red[i], 200);
        }
    }
    EXPECT_GT(opaque, 0u);
    EXPECT_EQ(alpha[0], 0);
    EXPECT_EQ(alpha[alpha.size() - 1], 0);
    (void)centre;
}

TEST_F(Warping, WorkerCacheKeepsEightDatasets)
{
    std::vector<Input*> inputs;
    for (int i = 0; i < 9; ++i) {
        inputs.push_back(add("in" + std::to_string(i) + ".tif", {double(i), 0, double(i) + 1, 1}, 8, 8));
    }
    ASSERT_EQ(job.prepare(&error), 0) << errorMessage(&error);
    WarpedDatasetCache cache;
    GDALDataset* first = cache.openWarped(*inputs[0], &error);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cache.openWarped(*inputs[0], &error), first);  // found again, not made again
    for (int i = 1; i < 9; ++i) ASSERT_NE(cache.openWarped(*inputs[i], &error), nullptr);
    EXPECT_EQ(cache.size(), 8u);
    cache.closeWarped();
    EXPECT_EQ(cache.size(), 0u);
}

TEST_F(Warping, CutlineLimitsTheWarpedPixels)
{
    // A polygon over the west half of the input, in its own coordinates.
    const std::string cutlinePath = folder.file("west.txt");
    FILE* file = std::fopen(cutlinePath.c_str(), "w");
    std::fputs("0,0\n5,0\n5,10\n0,10\n", file);
    std::fclose(file);
    Input* input = add("square.tif", {0, 0, 10, 10}, 64, 64);
    std::unique_ptr<Cutline> cutline;
    ASSERT_EQ(loadCutline(cutlinePath, input, 1, &cutline, &error), 0) << errorMessage(&error);
    input->setCutline(std::move(cutline));
    ASSERT_EQ(job.prepare(&error), 0) << errorMessage(&error);
    ASSERT_TRUE(input->prepared().pixelCutline);
    GDALDatasetUniquePtr warped = input->createWarpedDataset(&error);
    ASSERT_TRUE(warped) << errorMessage(&error);
    // Sample the alpha at longitude 2.5 (inside) and 7.5 (outside), latitude 5.
    double transform[6];
    warped->GetGeoTransform(transform);
    auto alphaAt = [&](double lon) {
        const double mercatorX = lon * kHalfWorld / 180.0;
        const double mercatorY = 557305.25;  // latitude 5
        const int px = static_cast<int>((mercatorX - transform[0]) / transform[1]);
        const int py = static_cast<int>((mercatorY - transform[3]) / transform[5]);
        uint8_t value = 0;
        EXPECT_EQ(warped->GetRasterBand(4)->RasterIO(GF_Read, px, py, 1, 1, &value, 1, 1, GDT_Byte, 0, 0, nullptr), CE_None);
        return value;
    };
    EXPECT_EQ(alphaAt(2.5), 255);
    EXPECT_EQ(alphaAt(7.5), 0);
}

TEST_F(Warping, CutlineThatMissesTheInputIsAWarning)
{
    const std::string cutlinePath = folder.file("far.txt");
    FILE* file = std::fopen(cutlinePath.c_str(), "w");
    std::fputs("50,50\n51,50\n51,51\n50,51\n", file);
    std::fclose(file);
    Input* input = add("square.tif", {0, 0, 10, 10}, 64, 64);
    std::unique_ptr<Cutline> cutline;
    ASSERT_EQ(loadCutline(cutlinePath, input, 1, &cutline, &error), 0);
    input->setCutline(std::move(cutline));
    EXPECT_EQ(job.prepare(&error), 0);
    EXPECT_NE(std::string(errorMessage(&error) ?: "").find("There is no overlap between cutline and raster file"),
              std::string::npos);
}

TEST_F(Warping, PresetGridWarps)
{
    job.setProfile(kProfileCustom);
    ASSERT_EQ(job.setPreset(1), 0);  // geodetic grid
    Input* input = add("g.tif", {10, 40, 12, 42}, 32, 32);
    ASSERT_EQ(job.prepare(&error), 0) << errorMessage(&error);
    EXPECT_NEAR(input->prepared().extent.minX, 10, 1e-6);
    GDALDatasetUniquePtr warped = input->createWarpedDataset(&error);
    ASSERT_TRUE(warped) << errorMessage(&error);
}

}  // namespace
