/*
 * Runs rasters, cutlines and nodata settings through the tiling job and checks the pixels that
 * GDAL hands back after warping. A typical test writes a small raster into a temporary folder,
 * registers it with the job, sets options or a cutline, calls prepare and then asks the input for
 * its warped dataset. The order matters: the tests read the prepared extent and create the warped
 * dataset after preparation. To find a pixel, the tests project a longitude and latitude to grid
 * coordinates and divide by the steps of the dataset's geotransform. Warnings travel in the same
 * ErrorInfo as errors, so several tests expect a return of 0 together with a message.
 */
#include <gtest/gtest.h>

#include <gdal_priv.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "job/cutlines/cutline_loader.h"
#include "job/inputs/warped_dataset_cache.h"
#include "job/options/option_parser.h"
#include "job/tiling_job.h"
#include "testkit/fixtures.h"

namespace {

using fixtures::TempFolder;
using fixtures::writeRaster;

// Half the width of the Web Mercator world in metres, pi times the radius 6378137. Multiplying a
// longitude by this and dividing by 180 gives its Mercator x, so longitude 180 lands exactly on
// the edge of the world.
constexpr double kHalfWorld = 20037508.342789244;

// GoogleTest builds a new fixture object for each test, so the job, its inputs and the error never
// carry over from one test to the next.
class Warping : public testing::Test {
protected:
    // Bounds are minimum x, minimum y, maximum x, maximum y in degrees. Every band is filled with
    // 200, which lets a test tell source pixels from background. The check is an EXPECT because an
    // ASSERT cannot be used in a function that returns a value.
    Input* add(const std::string& name, std::vector<double> bounds, int width = 64, int height = 64, int bands = 3)
    {
        const std::string path = writeRaster(folder.file(name), width, height, bands, GDT_Byte, 200, bounds);
        Input* input = job.addInput(path, &error);
        EXPECT_NE(input, nullptr) << errorMessage(&error);
        return input;
    }
    // Takes GDAL's band number, which starts at 1, and returns the whole band row by row without
    // padding, so the pixel at column x and row y is at index y * width + x.
    std::vector<uint8_t> readBand(GDALDataset& dataset, int band)
    {
        // The cast comes before the multiplication so that the product is formed in size_t and not
        // in int.
        std::vector<uint8_t> pixels(static_cast<size_t>(dataset.GetRasterXSize()) * dataset.GetRasterYSize());
        EXPECT_EQ(dataset.GetRasterBand(band)->RasterIO(GF_Read, 0, 0, dataset.GetRasterXSize(),
                                                         dataset.GetRasterYSize(), pixels.data(),
                                                         dataset.GetRasterXSize(), dataset.GetRasterYSize(),
                                                         GDT_Byte, 0, 0, nullptr),
                  CE_None);
        return pixels;
    }

    // Members are destroyed in reverse order, so with the folder declared first the job goes away
    // before it.
    TempFolder folder;
    TilingJob job;
    ErrorInfo error;
};

TEST_F(Warping, PolarWgs84InputFillsTheMercatorGrid)
{
    // The poles have no finite y in Mercator. The extent must therefore stop at plus and minus
    // kHalfWorld, the square world, instead of following the input to latitude 90.
    Input* input = add("world.tif", {-180, -90, 180, 90}, 512, 256);
    ASSERT_EQ(input->setUpWarping(&error), 0) << errorMessage(&error);
    EXPECT_DOUBLE_EQ(input->prepared().extent.minY, -kHalfWorld);
    EXPECT_DOUBLE_EQ(input->prepared().extent.maxY, kHalfWorld);
    EXPECT_FALSE(input->prepared().crossesAntimeridian);
}

TEST_F(Warping, InputAcrossTheAntimeridianIsFlagged)
{
    // Longitude 190 is the same meridian as -170, written past 180 so that minimum x stays below
    // maximum x.
    Input* input = add("pacific.tif", {170, -10, 190, 10});
    ASSERT_EQ(input->setUpWarping(&error), 0) << errorMessage(&error);
    EXPECT_TRUE(input->prepared().crossesAntimeridian);
    // In the Mercator centred on the antimeridian the input spans the last
    // and the first columns of the world grid.
    EXPECT_LT(input->prepared().extent.minX, kHalfWorld);
    // With longitudes counted on past 180, the edges are at about 18924313 m for 170 and 21150703
    // m for 190, on either side of 20037508 m.
    EXPECT_GT(input->prepared().extent.maxX, kHalfWorld);
}

TEST_F(Warping, InputWithoutCoordinateSystemIsRefused)
{
    const std::string path = writeRaster(folder.file("plain.tif"), 8, 8, 3, GDT_Byte, 1, {});
    Input* input = job.addInput(path, &error);
    ASSERT_NE(input, nullptr);
    // Adding the input succeeds above; the refusal comes only when the warp is set up.
    EXPECT_EQ(input->setUpWarping(&error), -1);
    // Domain and code are compared as bare numbers, so renumbering the errors breaks this test.
    EXPECT_EQ(error.domain, 4);
    EXPECT_EQ(error.code, 13);
}

TEST_F(Warping, WorldFileOfNumbersThatAreNotFiniteIsNamedAsTheReason)
{
    const std::string path = writeRaster(folder.file("plain.tif"), 8, 8, 3, GDT_Byte, 1, {});
    // A world file holds pixel width, two rotation terms, pixel height and the centre of the top
    // left pixel, one per line. Here the width is not a number. The temporary stream is closed at
    // the end of the statement, so the file is complete before the input is added.
    std::ofstream(folder.file("plain.tfw")) << "nan\n0\n0\n-1\n10\n50\n";
    Input* input = job.addInput(path, &error);
    ASSERT_NE(input, nullptr) << errorMessage(&error);
    // A world file carries no coordinate system. Without this call the input would lack one as
    // well, and the test could not tell which of the two reasons was reported.
    input->setSrs(fixtures::wktOfEpsg(4326));
    ASSERT_EQ(input->setUpWarping(&error), -1);
    EXPECT_EQ(error.domain, 4);
    const std::string message = errorMessage(&error);
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // message begins with the path.
    EXPECT_EQ(message.rfind(path + ": Can", 0), 0u) << message;
    EXPECT_NE(message.find("\nits georeferencing holds values that are not finite numbers"), std::string::npos)
        << message;
}

TEST_F(Warping, AlphaWithNodataWarningListsEveryInput)
{
    job.setNodata({1, 2, 3});
    // The fourth band is what makes the input count as having alpha, which conflicts with the
    // nodata colour set above.
    Input* first = add("a.tif", {0, 0, 1, 1}, 8, 8, 4);
    Input* second = add("b.tif", {1, 0, 2, 1}, 8, 8, 4);
    ASSERT_TRUE(first->usesAlpha());
    // Preparation succeeds, and the warning is left in the error object for the caller to read.
    ASSERT_EQ(job.prepare(&error), 0);
    const std::string message = errorMessage(&error);
    // One warning names both files, in the order in which they were added, rather than one warning
    // for each file.
    EXPECT_NE(message.find("List of affected files:\n  " + first->path() + ",\n  " + second->path()),
              std::string::npos)
        << message;
}

TEST_F(Warping, WarningsOfDifferentKindsStayApart)
{
    const std::string cutlinePath = folder.file("far.txt");
    FILE* file = std::fopen(cutlinePath.c_str(), "w");
    // The ring lies at 50 to 51 degrees, while the input it is given to covers longitudes 1 to 2
    // and latitudes 0 to 1.
    std::fputs("50,50\n51,50\n51,51\n50,51\n", file);
    // Closing the file flushes the buffered text; the loader opens the file by its path and would
    // otherwise find it empty.
    std::fclose(file);
    job.setNodata({1, 2, 3});
    Input* first = add("a.tif", {0, 0, 1, 1}, 8, 8, 4);
    Input* second = add("b.tif", {1, 0, 2, 1}, 8, 8, 4);
    std::unique_ptr<Cutline> cutline;
    ASSERT_EQ(loadCutline(cutlinePath, second, 1, &cutline, &error), 0);
    // The input takes over the cutline here, and the local pointer is empty afterwards.
    second->setCutline(std::move(cutline));
    ASSERT_EQ(job.prepare(&error), 0);
    // The whole text is compared, which fixes the order of the two warnings and the blank line
    // between them. Only the second input has a cutline, so the first warning names that file
    // alone, while the alpha warning lists both.
    EXPECT_EQ(std::string(errorMessage(&error)),
              "There is no overlap between cutline and raster file " + second->path() + ".\n\n" +
                  "Warning: Color to Alpha (nodata) transparency cannot be set on files, which has already Alpha "
                  "channel.\nYou can use option -ignore_alpha for these files.\n\nList of affected files:\n  " +
                  first->path() + ",\n  " + second->path());
}

TEST_F(Warping, WarpedDatasetOnThePreparedBaseGrid)
{
    Input* input = add("square.tif", {0, 0, 10, 10}, 64, 64);
    // The red part of the background, 10, differs from the 200 of the source, so background mixed
    // into opaque pixels would show in the comparison below.
    job.setBackgroundColor({10, 20, 30});
    ASSERT_EQ(job.prepare(&error), 0) << errorMessage(&error);
    const Input::Prepared& prepared = input->prepared();
    EXPECT_EQ(prepared.baseWidth % 256, 0);
    GDALDatasetUniquePtr warped = input->createWarpedDataset(&error);
    ASSERT_TRUE(warped) << errorMessage(&error);
    // Three source bands come out as four, with the alpha of the warp as band 4.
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
        // Only fully opaque pixels are compared. A source of constant 200 stays at 200 under
        // interpolation, so an exact match can be asked for.
        if (alpha[i] == 255) {
            ++opaque;
            EXPECT_EQ(red[i], 200);
        }
    }
    // Without this check the loop above would pass even if no pixel were opaque.
    EXPECT_GT(opaque, 0u);
    // The first and last bytes of the band are the top left and bottom right corners of the grid.
    EXPECT_EQ(alpha[0], 0);
    EXPECT_EQ(alpha[alpha.size() - 1], 0);
    (void)centre;
}

// Stripes of one colour each, 8 columns wide, in a VRT whose bands have the
// nodata values 10, 20 and 30. Only the stripe that matches all three is
// nodata; colours matching one or two bands, or the values in another order,
// are data.
struct NodataStripe {
    int r, g, b;
    // The expected outcome: true if the warped stripe must be transparent, false if its colour
    // must survive with full alpha.
    bool nodata;
};
// The first row is the only full match. In the second just blue differs, and the sixth holds the
// right values in reverse, so that green alone matches. A test of each band by itself would
// wrongly drop pixels from these rows.
constexpr NodataStripe kNodataStripes[] = {{10, 20, 30, true},  {10, 20, 31, false}, {10, 10, 10, false},
                                           {20, 20, 20, false}, {30, 30, 30, false}, {30, 20, 10, false},
                                           {7, 20, 30, false},  {10, 99, 30, false}};
// Eight stripes of eight columns make 64 columns over 64 degrees, so one source pixel is one
// degree wide.
constexpr int kStripeWidth = 8;

// Writes the stripes to a GeoTIFF and wraps that in a VRT, because a GeoTIFF keeps one nodata
// value for all bands while a VRT stores one for each. Returns the path of the VRT, which refers
// to the GeoTIFF, so both files must stay in place.
std::string writeStripedNodataVrt(const TempFolder& folder, GDALDataType type)
{
    const int width = kStripeWidth * static_cast<int>(std::size(kNodataStripes));
    const std::string name = std::string("stripes-") + GDALGetDataTypeName(type);
    const std::string tif = writeRaster(folder.file(name + ".tif"), width, 8, 3, type, 0, {0, 0, 64, 8});
    {
        // The block closes this dataset before the file is opened again below, so that the pixels
        // have reached the disk by then.
        GDALDatasetUniquePtr file(GDALDataset::Open(tif.c_str(), GDAL_OF_RASTER | GDAL_OF_UPDATE));
        // The buffer is 16 bits wide for both raster types; GDAL converts to bytes on writing, and
        // every stripe value fits a byte.
        std::vector<uint16_t> row(static_cast<size_t>(width));
        for (int band = 1; band <= 3; ++band) {
            for (int x = 0; x < width; ++x) {
                const NodataStripe& stripe = kNodataStripes[x / kStripeWidth];
                row[static_cast<size_t>(x)] = static_cast<uint16_t>(band == 1 ? stripe.r : band == 2 ? stripe.g : stripe.b);
            }
            for (int y = 0; y < 8; ++y)
                EXPECT_EQ(file->GetRasterBand(band)->RasterIO(GF_Write, 0, y, width, 1, row.data(), width, 1,
                                                              GDT_UInt16, 0, 0, nullptr),
                          CE_None);
        }
    }
    const std::string vrt = folder.file(name + ".vrt");
    GDALDatasetUniquePtr source(GDALDataset::Open(tif.c_str(), GDAL_OF_RASTER));
    // The nodata values and statistics set below are written out when the copy is closed on
    // return, so the caller finds a complete file.
    GDALDatasetUniquePtr copy(GetGDALDriverManager()->GetDriverByName("VRT")->CreateCopy(
        vrt.c_str(), source.get(), FALSE, nullptr, nullptr, nullptr));
    for (int band = 1; band <= 3; ++band) {
        // Bands 1, 2 and 3 get 10, 20 and 30, the colour of the first stripe.
        copy->GetRasterBand(band)->SetNoDataValue(band * 10.0);
        // 16-bit values 0..255 scale one to one into bytes.
        copy->GetRasterBand(band)->SetMetadataItem("STATISTICS_MINIMUM", "0");
        copy->GetRasterBand(band)->SetMetadataItem("STATISTICS_MAXIMUM", "255");
    }
    return vrt;
}

TEST_F(Warping, EveryBandKeepsItsOwnNodataValue)
{
    for (GDALDataType type : {GDT_Byte, GDT_UInt16}) {
        SCOPED_TRACE(GDALGetDataTypeName(type));
        // Each pixel type gets its own job, so the input of the first pass is not part of the
        // second.
        TilingJob stripesJob;
        Input* input = stripesJob.addInput(writeStripedNodataVrt(folder, type), &error);
        ASSERT_NE(input, nullptr) << errorMessage(&error);
        RgbColor embedded;
        // The nodata colour must come from the file, one component per band; this test never sets
        // one on the job.
        ASSERT_EQ(input->embeddedNodata(&embedded), 0);
        EXPECT_EQ(embedded, (RgbColor{10, 20, 30}));
        ASSERT_EQ(input->setResampling(0), 0);
        ASSERT_EQ(stripesJob.prepare(&error), 0) << errorMessage(&error);
        GDALDatasetUniquePtr warped = input->createWarpedDataset(&error);
        ASSERT_TRUE(warped) << errorMessage(&error);
        double transform[6];
        warped->GetGeoTransform(transform);
        // Latitude 4, in the middle of the stripes.
        const double mercatorY = 6378137.0 * std::log(std::tan(M_PI / 4 + 4.0 * M_PI / 360));
        // The row step of a north-up grid is negative and the point lies below the top edge, so
        // the two signs cancel to a positive row.
        const int py = static_cast<int>((mercatorY - transform[3]) / transform[5]);
        for (size_t i = 0; i < std::size(kNodataStripes); ++i) {
            const NodataStripe& stripe = kNodataStripes[i];
            // The middle of the stripe: stripe 1 covers longitudes 8 to 16 and is sampled at 12,
            // four source pixels from either neighbour.
            const double longitude = (static_cast<double>(i) + 0.5) * 8.0;
            const int px = static_cast<int>((longitude * kHalfWorld / 180.0 - transform[0]) / transform[1]);
            uint8_t pixel[4] = {};
            // Spacings of 0 make GDAL pack the values tightly, so one pixel of four bands fills
            // the array as red, green, blue, alpha.
            ASSERT_EQ(warped->RasterIO(GF_Read, px, py, 1, 1, pixel, 1, 1, GDT_Byte, 4, nullptr, 0, 0, 0, nullptr),
                      CE_None);
            if (stripe.nodata) {
                // Only the alpha is checked, as the colour beneath a transparent pixel does not
                // show.
                EXPECT_EQ(pixel[3], 0) << "stripe " << i;
            } else {
                EXPECT_EQ((std::vector<int>{pixel[0], pixel[1], pixel[2], pixel[3]}),
                          (std::vector<int>{stripe.r, stripe.g, stripe.b, 255}))
                    << "stripe " << i;
            }
        }
    }
}

// A checkerboard of single pixels of two classes, warped with each
// resampling named on the command line. Nearest and mode give only the
// classes' colours, never a mix of the two; bilinear mixes them, yet near a
// source pixel's centre keeps almost its class. The cubic spline's weights
// 1/6, 4/6, 1/6 turn an alternating row into a third of its swing and the
// checkerboard, a product of two such rows, into a ninth: no pixel comes
// near either class.
constexpr uint8_t kClassA[3] = {200, 40, 60};
// Every channel differs between the classes. In red, 200 against 30 gives a middle of 115 and a
// half swing of 85, the units in which contrast is measured below.
constexpr uint8_t kClassB[3] = {30, 170, 90};

std::string writeCheckerboard(const TempFolder& folder)
{
    constexpr int kSide = 64;
    // 64 pixels over 0.64 degrees, so a source pixel is 0.01 degrees wide. So close to the equator
    // Mercator hardly stretches the squares.
    const std::string path = writeRaster(folder.file("classes.tif"), kSide, kSide, 3, GDT_Byte, 0, {0, 0, 0.64, 0.64});
    GDALDatasetUniquePtr file(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_UPDATE));
    std::vector<uint8_t> row(kSide);
    for (int band = 0; band < 3; ++band) {
        for (int y = 0; y < kSide; ++y) {
            // An even sum of column and row gives class A, so (0,0) is A, (1,0) is B and (1,1) is
            // A again.
            for (int x = 0; x < kSide; ++x) row[static_cast<size_t>(x)] = (x + y) % 2 ? kClassB[band] : kClassA[band];
            EXPECT_EQ(file->GetRasterBand(band + 1)->RasterIO(GF_Write, 0, y, kSide, 1, row.data(), kSide, 1, GDT_Byte,
                                                              0, 0, nullptr),
                      CE_None);
        }
    }
    return path;
}

TEST_F(Warping, EveryResamplingWarpsWithItsOwnKernel)
{
    struct Case {
        const char* name;
        bool onlyClassColours;
        // For nearest, a red of 200 gives |200 - 115| / 85 = 1. For the spline a ninth of 85 is
        // 9.4, so red stays near 115 plus or minus 9 and the ratio near 0.11.
        double mostContrast[2];  // bounds of the largest distance from the classes' middle, in half swings
    };
    const Case cases[] = {
        {"near", true, {1, 1}},
        {"mode", true, {1, 1}},
        {"bilinear", false, {0.8, 1}},
        // A ninth, with room for the rounding to bytes.
        {"cubic_spline", false, {0, 0.15}},
    };
    const std::string input = writeCheckerboard(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TilingJob kindJob;
        // The list starts with the first option, without a program name. The count of 5 passed
        // below must be changed together with it.
        const char* arguments[] = {"-resampling", c.name, "-o", "unused", input.c_str()};
        ASSERT_EQ(parseArguments(kindJob, 5, arguments, &error), 0) << errorMessage(&error);
        ASSERT_EQ(kindJob.prepare(&error), 0) << errorMessage(&error);
        GDALDatasetUniquePtr warped = kindJob.input(0)->createWarpedDataset(&error);
        ASSERT_TRUE(warped) << errorMessage(&error);
        // The middle half of the input, away from its edges.
        double transform[6];
        warped->GetGeoTransform(transform);
        // Both helpers turn degrees into a pixel of the warped grid, so the same source area is
        // read whatever resolution the grid has.
        const auto column = [&](double longitude) {
            return static_cast<int>((longitude * kHalfWorld / 180.0 - transform[0]) / transform[1]);
        };
        const auto row = [&](double latitude) {
            const double y = 6378137.0 * std::log(std::tan(M_PI / 4 + latitude * M_PI / 360));
            return static_cast<int>((y - transform[3]) / transform[5]);
        };
        // Degrees 0.16 to 0.48 are source pixels 16 to 48 of 64. The top row comes from the larger
        // latitude because rows count from north to south.
        const int left = column(0.16), right = column(0.48), top = row(0.48), bottom = row(0.16);
        // These checks keep the buffer size below positive and leave at least 17 by 17 pixels to
        // judge.
        ASSERT_GT(right - left, 16);
        ASSERT_GT(bottom - top, 16);
        std::vector<uint8_t> red, green, blue, alpha;
        // Pairs each band number with the buffer that receives it; band 4 is the alpha.
        for (auto [band, values] : {std::pair{1, &red}, {2, &green}, {3, &blue}, {4, &alpha}}) {
            values->resize(static_cast<size_t>((right - left) * (bottom - top)));
            ASSERT_EQ(warped->GetRasterBand(band)->RasterIO(GF_Read, left, top, right - left, bottom - top,
                                                            values->data(), right - left, bottom - top, GDT_Byte, 0,
                                                            0, nullptr),
                      CE_None);
        }
        int mixed = 0;
        double mostContrast = 0;
        for (size_t i = 0; i < red.size(); ++i) {
            ASSERT_EQ(alpha[i], 255) << "pixel " << i;
            // A pixel belongs to a class only if all three channels match at once; red of one
            // class with green of the other counts as mixed.
            const bool isA = red[i] == kClassA[0] && green[i] == kClassA[1] && blue[i] == kClassA[2];
            const bool isB = red[i] == kClassB[0] && green[i] == kClassB[1] && blue[i] == kClassB[2];
            if (!isA && !isB) ++mixed;
            const double middle = (kClassA[0] + kClassB[0]) / 2.0, halfSwing = (kClassA[0] - kClassB[0]) / 2.0;
            mostContrast = std::max(mostContrast, std::fabs(red[i] - middle) / halfSwing);
        }
        // Works in both directions: nearest and mode may not give a single mixed pixel, while
        // bilinear and the spline must give at least one.
        EXPECT_EQ(mixed == 0, c.onlyClassColours) << mixed << " of " << red.size() << " pixels mix the classes";
        // The lower bound fails a kernel that smooths too much, and the upper one a spline that
        // was replaced by something sharper.
        EXPECT_GE(mostContrast, c.mostContrast[0]);
        EXPECT_LE(mostContrast, c.mostContrast[1]);
    }
}

TEST_F(Warping, WorkerCacheKeepsEightDatasets)
{
    std::vector<Input*> inputs;
    // Nine inputs side by side, one more than the cache holds.
    for (int i = 0; i < 9; ++i) {
        inputs.push_back(add("in" + std::to_string(i) + ".tif", {double(i), 0, double(i) + 1, 1}, 8, 8));
    }
    ASSERT_EQ(job.prepare(&error), 0) << errorMessage(&error);
    WarpedDatasetCache cache;
    GDALDataset* first = cache.openWarped(*inputs[0], &error);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cache.openWarped(*inputs[0], &error), first);  // found again, not made again
    // Opening the ninth pushes one dataset out. The pointer in first may be stale from here on and
    // is not used again.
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
    // Four corners as longitude and latitude, without repeating the first point at the end.
    std::fputs("0,0\n5,0\n5,10\n0,10\n", file);
    std::fclose(file);
    Input* input = add("square.tif", {0, 0, 10, 10}, 64, 64);
    std::unique_ptr<Cutline> cutline;
    ASSERT_EQ(loadCutline(cutlinePath, input, 1, &cutline, &error), 0) << errorMessage(&error);
    input->setCutline(std::move(cutline));
    ASSERT_EQ(job.prepare(&error), 0) << errorMessage(&error);
    // Preparation must have turned the cutline into pixel coordinates of the source, the form in
    // which the warp uses it.
    ASSERT_TRUE(input->prepared().pixelCutline);
    GDALDatasetUniquePtr warped = input->createWarpedDataset(&error);
    ASSERT_TRUE(warped) << errorMessage(&error);
    // Sample the alpha at longitude 2.5 (inside) and 7.5 (outside), latitude 5.
    double transform[6];
    warped->GetGeoTransform(transform);
    // Longitude 2.5 projects to about 278299 m and 7.5 to about 834896 m, each a quarter of the
    // input's width away from the edge at longitude 5.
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

// GDAL feathers a cutline over the blend distance d (in source pixels) on
// either side of its edge: the alpha is half at the edge, full d pixels
// inside and none d pixels outside, linear between. Without blending the
// edge is hard.
TEST(WarpingCutline, BlendingFeathersTheEdgeOverItsDistance)
{
    constexpr double kPixelsPerDegree = 6.4;  // 64 pixels over 10 degrees
    constexpr double kBlend = 8.0;            // pixels: 1.25 degrees
    // With blending, longitude 4.5 is 3.2 pixels inside, so the share is 0.5 + 3.2 / 16 = 0.7 and
    // the alpha 178.5. Longitude 5.5 gives 0.3 and 76.5. At 3.5 the share would be 1.1, which the
    // clamp limits to 1.
    const auto expectedAlpha = [&](double lon, bool blended) {
        const double inside = (5.0 - lon) * kPixelsPerDegree;  // pixels inside the edge at longitude 5
        if (!blended) return inside > 0 ? 255.0 : 0.0;
        return 255.0 * std::clamp(0.5 + inside / (2 * kBlend), 0.0, 1.0);
    };
    for (const bool blended : {false, true}) {
        SCOPED_TRACE(blended ? "blended" : "hard");
        // Folder, job and error are made anew in each pass, as the blend distance is kept in the
        // job.
        TempFolder folder;
        TilingJob job;
        ErrorInfo error;
        const std::string cutlinePath = folder.file("west.txt");
        std::ofstream(cutlinePath) << "0,0\n5,0\n5,10\n0,10\n";
        const std::string path = writeRaster(folder.file("square.tif"), 64, 64, 3, GDT_Byte, 200, {0, 0, 10, 10});
        Input* input = job.addInput(path, &error);
        ASSERT_NE(input, nullptr) << errorMessage(&error);
        // The setter refuses a distance of 0, so a hard edge is asked for by leaving the option
        // unset.
        if (blended) {
            ASSERT_EQ(job.setCutlineBlending(kBlend), 0);
        }
        std::unique_ptr<Cutline> cutline;
        ASSERT_EQ(loadCutline(cutlinePath, input, 1, &cutline, &error), 0) << errorMessage(&error);
        input->setCutline(std::move(cutline));
        ASSERT_EQ(job.prepare(&error), 0) << errorMessage(&error);
        GDALDatasetUniquePtr warped = input->createWarpedDataset(&error);
        ASSERT_TRUE(warped) << errorMessage(&error);
        double transform[6];
        warped->GetGeoTransform(transform);
        const auto alphaAt = [&](double lon) {
            const int px = static_cast<int>((lon * kHalfWorld / 180.0 - transform[0]) / transform[1]);
            const int py = static_cast<int>((557305.25 - transform[3]) / transform[5]);  // latitude 5
            uint8_t value = 0;
            EXPECT_EQ(warped->GetRasterBand(4)->RasterIO(GF_Read, px, py, 1, 1, &value, 1, 1, GDT_Byte, 0, 0, nullptr),
                      CE_None);
            return value;
        };
        // The ramp runs from longitude 3.75 to 6.25, so the samples fall on it and beyond both
        // ends. Longitude 5 is left out because the hard edge jumps there.
        for (const double lon : {2.0, 3.5, 4.0, 4.5, 5.5, 6.0, 6.5, 8.0}) {
            // The ramp rises by 255 / 16, about 16 levels, per source pixel, so the tolerance
            // allows a shift of roughly one source pixel.
            EXPECT_NEAR(alphaAt(lon), expectedAlpha(lon, blended), 16) << "longitude " << lon;
        }
    }
}

TEST_F(Warping, CutlineThatMissesTheInputIsAWarning)
{
    const std::string cutlinePath = folder.file("far.txt");
    FILE* file = std::fopen(cutlinePath.c_str(), "w");
    std::fputs("50,50\n51,50\n51,51\n50,51\n", file);
    std::fclose(file);
    Input* input = add("square.tif", {0, 0, 10, 10}, 64, 64);
    std::unique_ptr<Cutline> cutline;
    // Loading does not report the missing overlap; the message is expected from preparation.
    ASSERT_EQ(loadCutline(cutlinePath, input, 1, &cutline, &error), 0);
    input->setCutline(std::move(cutline));
    EXPECT_EQ(job.prepare(&error), 0);
    // The ?: operator, a GNU extension, puts an empty string in place of a null message, from
    // which std::string must not be built.
    EXPECT_NE(std::string(errorMessage(&error) ?: "").find("There is no overlap between cutline and raster file"),
              std::string::npos);
}

TEST_F(Warping, PresetGridWarps)
{
    job.setProfile(kProfileCustom);
    ASSERT_EQ(job.setPreset(1), 0);  // geodetic grid
    Input* input = add("g.tif", {10, 40, 12, 42}, 32, 32);
    ASSERT_EQ(job.prepare(&error), 0) << errorMessage(&error);
    // The grid is in degrees, so the west edge stays at 10; in Mercator it would be about 1113195.
    EXPECT_NEAR(input->prepared().extent.minX, 10, 1e-6);
    GDALDatasetUniquePtr warped = input->createWarpedDataset(&error);
    ASSERT_TRUE(warped) << errorMessage(&error);
}

}  // namespace
