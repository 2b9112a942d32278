/*
 * Exercises the GDAL and OGR helpers on small generated files and in-memory datasets. The helpers
 * pass an open dataset to a callback, so the checks run inside the callback or copy their answer
 * out of it. Large images are needed to cross the overview thresholds, and sparse files and
 * virtual datasets keep them cheap. The other tests cover building overviews, driver names, paths
 * that do not exist and the axis order of coordinates.
 */
#include <gtest/gtest.h>

#include <QString>

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal_priv.h>

#include "app/utils/gdal_utils.h"
#include "app/utils/ogr_utils.h"
#include "testkit/fixtures.h"
#include "guitestkit/message_capture.h"

namespace {

// A tiled GeoTIFF with no block written: large in pixels, tiny on disk.
QString writeSparseTiff(const std::string& path, int side, const char* compression)
{
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    CPLStringList options;
    options.SetNameValue("TILED", "YES");
    options.SetNameValue("SPARSE_OK", "TRUE");
    options.SetNameValue("COMPRESS", compression);
    // Closing the dataset writes the header and the block index. With SPARSE_OK the blocks that
    // were never written take no space.
    GDALClose(driver->Create(path.c_str(), side, side, 1, GDT_Byte, options.List()));
    return QString::fromStdString(path);
}

// The answer stays false when the callback never runs, so a file that failed to open looks like
// one that needs no overview. The rows that expect true guard against that.
bool needsOverviewOf(const QString& path)
{
    bool answer = false;
    GDALUtils::open(path, GA_ReadOnly, [&answer](GDALDataset* dataset) {
        answer = GDALUtils::needsOverview(dataset);
    });
    return answer;
}

TEST(GDALUtils, LargeGeoTiffsNeedOverviewsByTheirCompression)
{
    fixtures::TempFolder folder;
    // The sides bracket each threshold: for JPEG it lies above 361 and at or below 400 megapixels,
    // for LZW above 324 and at or below 361.
    const struct {
        int side;
        const char* compression;
        bool expected;
    } cases[] = {
        {20000, "JPEG", true},   // 400 megapixels
        {19000, "JPEG", false},  // 361
        {19000, "LZW", true},
        {18000, "LZW", false},   // 324
    };
    for (const auto& c : cases) {
        const QString path = writeSparseTiff(
            folder.file(std::to_string(c.side) + c.compression + ".tif"), c.side, c.compression);
        EXPECT_EQ(needsOverviewOf(path), c.expected) << c.side << " " << c.compression;
    }
}

TEST(GDALUtils, OtherDriversNeedOverviewsFrom30Megapixels)
{
    GDALDriver* vrt = GetGDALDriverManager()->GetDriverByName("VRT");
    // 6000 x 5000 is exactly 30 million pixels and already needs overviews; 5000 x 5000 is 25
    // million and does not. The first row has 10 billion pixels, more than a 32-bit int can count.
    const struct {
        int width, height;
        bool expected;
    } cases[] = {{100000, 100000, true}, {6000, 5000, true}, {5000, 5000, false}};
    for (const auto& c : cases) {
        GDALUtils::create(vrt, QString(), c.width, c.height, 1, GDT_Byte, nullptr,
                          [&c](GDALDataset* dataset) {
                              EXPECT_EQ(GDALUtils::needsOverview(dataset), c.expected) << c.width;
                          });
    }
}

TEST(GDALUtils, OverviewsAreBuiltOnceWithFactorsByEight)
{
    GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM");
    GDALUtils::create(memory, QStringLiteral("large"), 6000, 5000, 1, GDT_Byte, nullptr,
                      [](GDALDataset* dataset) {
                          ASSERT_TRUE(GDALUtils::buildOverviews(dataset, nullptr, nullptr));
                          GDALRasterBand* band = dataset->GetRasterBand(1);
                          // The factors are 2 and 16, each eight times the one before: 6000 / 2 =
                          // 3000 and 6000 / 16 = 375.
                          ASSERT_EQ(band->GetOverviewCount(), 2);
                          EXPECT_EQ(band->GetOverview(0)->GetXSize(), 3000);
                          EXPECT_EQ(band->GetOverview(1)->GetXSize(), 375);
                          EXPECT_FALSE(GDALUtils::needsOverview(dataset));
                          // A second build succeeds without adding levels, so callers may repeat
                          // it.
                          EXPECT_TRUE(GDALUtils::buildOverviews(dataset, nullptr, nullptr));
                          EXPECT_EQ(band->GetOverviewCount(), 2);
                      });
}

TEST(GDALUtils, BuildingLeavesThePhotometricOptionAsItWas)
{
    CPLSetConfigOption("PHOTOMETRIC_OVERVIEW", "YCBCR");
    GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM");
    GDALUtils::create(memory, QStringLiteral("large"), 6000, 5000, 1, GDT_Byte, nullptr,
                      [](GDALDataset* dataset) { GDALUtils::buildOverviews(dataset, nullptr, nullptr); });
    EXPECT_STREQ(CPLGetConfigOption("PHOTOMETRIC_OVERVIEW", ""), "YCBCR");
    // GDAL looks at the thread-local value before the global one, so a leftover here would hide
    // the global setting for the rest of this thread.
    EXPECT_EQ(CPLGetThreadLocalConfigOption("PHOTOMETRIC_OVERVIEW", nullptr), nullptr);
    // A null value unsets the option, which is global to the process and would otherwise reach
    // later tests.
    CPLSetConfigOption("PHOTOMETRIC_OVERVIEW", nullptr);
}

TEST(GDALUtils, MissingPathsAreReportedNotOpened)
{
    fixtures::TempFolder folder;
    const QString missing = QString::fromStdString(folder.file("missing.tif"));
    bool called = false;
    EXPECT_FALSE(GDALUtils::canOpen(missing));
    EXPECT_EQ(GDALUtils::getDriver(missing), QString());
    GDALUtils::open(missing, GA_ReadOnly, [&called](GDALDataset*) { called = true; });
    GDALUtils::openShared(missing, GA_ReadOnly, [&called](GDALDataset*) { called = true; });
    EXPECT_FALSE(OGRUtils::canOpen(missing));
    EXPECT_EQ(OGRUtils::getDriver(missing), QString());
    EXPECT_FALSE(called);
    // Six calls were made on the missing path but only four warnings are expected, so not every
    // helper reports the failure.
    EXPECT_EQ(guitest::takeWarnings(QStringLiteral("Couldn't open dataset ") + missing), 4);
}

TEST(GDALUtils, DriversOfRasterAndVectorFiles)
{
    fixtures::TempFolder folder;
    const QString raster = QString::fromStdString(fixtures::writeRaster(folder.file("a.tif"), 8, 8, 3));
    const QString vector = QString::fromStdString(fixtures::writePointGeoJson(folder.file("p.geojson")));
    EXPECT_EQ(GDALUtils::getDriver(raster), QStringLiteral("GTiff"));
    EXPECT_EQ(OGRUtils::getDriver(vector), QStringLiteral("GeoJSON"));
    // The two checks are not symmetric: the OGR one accepts a raster file, while the GDAL one
    // rejects a file with vectors only.
    EXPECT_TRUE(OGRUtils::canOpen(raster));
    EXPECT_FALSE(GDALUtils::canOpen(vector));
}

TEST(GDALUtils, TransformFromEpsgKeepsLongitudeFirst)
{
    // The second x is half the width of the Web Mercator world in metres, which is longitude 180.
    // EPSG:4326 officially puts latitude first; in that order the 180 would turn up in y. The
    // arrays are converted in place.
    double x[] = {0, 20037508.342789244};
    double y[] = {0, 0};
    GDALUtils::transformFromEPSG(3857, 4326, 2, x, y);
    EXPECT_NEAR(x[0], 0, 1e-9);
    EXPECT_NEAR(x[1], 180, 1e-6);
    EXPECT_NEAR(y[1], 0, 1e-6);
}

}  // namespace
