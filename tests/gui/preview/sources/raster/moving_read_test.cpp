// A resampled read of a raster window read in strips, as when the window's
// rows outgrow GDAL's block cache: the strips together are the one read of
// the whole window, pixel for pixel.

#include <gtest/gtest.h>

#include <gdal_priv.h>

#include <cstdlib>
#include <vector>

#include "preview/sources/raster/moving_read.h"

namespace {

// A MEM raster of three bands whose values change from pixel to pixel, so
// that any shift of a strip's rows shows.
GDALDatasetUniquePtr patternRaster(int width, int height)
{
    GDALDriver* mem = GetGDALDriverManager()->GetDriverByName("MEM");
    GDALDatasetUniquePtr dataset(mem->Create("", width, height, 3, GDT_Byte, nullptr));
    std::vector<GByte> row(static_cast<size_t>(width));
    for (int band = 1; band <= 3; ++band)
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) row[size_t(x)] = GByte((x * 7 + y * y * 3 + band * 31 + (x * y) % 17) % 251);
            EXPECT_EQ(dataset->GetRasterBand(band)->RasterIO(GF_Write, 0, y, width, 1, row.data(), width, 1,
                                                             GDT_Byte, 0, 0, nullptr),
                      CE_None);
        }
    return dataset;
}

std::vector<GByte> readAtOnce(GDALDataset& dataset, const QRect& window, QSize target)
{
    std::vector<GByte> bytes(size_t(target.width()) * size_t(target.height()) * 3);
    int bands[3] = {1, 2, 3};
    GDALRasterIOExtraArg extra;
    INIT_RASTERIO_EXTRA_ARG(extra);
    extra.eResampleAlg = GRIORA_Cubic;
    EXPECT_EQ(dataset.RasterIO(GF_Read, window.x(), window.y(), window.width(), window.height(), bytes.data(),
                               target.width(), target.height(), GDT_Byte, 3, bands, 1, target.width(),
                               GSpacing(target.width()) * target.height(), &extra),
              CE_None);
    return bytes;
}

// GDAL's block cache, set for a test and given back after it.
class CacheSize {
public:
    explicit CacheSize(GIntBig bytes) : kept_(GDALGetCacheMax64()) { GDALSetCacheMax64(bytes); }
    ~CacheSize() { GDALSetCacheMax64(kept_); }

private:
    GIntBig kept_;
};

TEST(MovingRead, AWindowReadInStripsIsTheWindowReadAtOnce)
{
    struct Case {
        QRect window;
        QSize target;
    };
    const Case cases[] = {
        {QRect(0, 0, 400, 3000), QSize(100, 750)},     // the whole raster
        {QRect(37, 211, 300, 2301), QSize(83, 640)},   // inside it, at a ratio of no whole number
    };
    const GDALDatasetUniquePtr dataset = patternRaster(400, 3000);
    for (const Case& item : cases) {
        SCOPED_TRACE(item.window.y());
        const std::vector<GByte> expected = readAtOnce(*dataset, item.window, item.target);
        std::vector<GByte> bytes(expected.size());
        int bands[3] = {1, 2, 3};
        const ReadPlanes planes{bytes.data(), 3, bands, item.target.width(),
                                GSpacing(item.target.width()) * item.target.height()};
        QString failure;
        {
            // Room for some 200 rows of the window: a few dozen strips.
            const CacheSize small(2 * 200 * 400 * 3);
            ASSERT_TRUE(readMovingOn(*dataset, item.window, item.target, GRIORA_Cubic, planes, &failure))
                << failure.toStdString();
        }
        int differing = 0;
        int most = 0;
        for (size_t i = 0; i < bytes.size(); ++i) {
            const int difference = std::abs(int(bytes[i]) - int(expected[i]));
            differing += difference != 0;
            most = std::max(most, difference);
        }
        EXPECT_EQ(differing, 0) << "the most apart: " << most;
    }
}

}  // namespace
