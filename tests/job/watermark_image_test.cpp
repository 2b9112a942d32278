// Reading the "-watermark" image: 3 or 4 bands, 8 to 256 pixels each way;
// a 3-band image gets an opaque alpha.

#include <gtest/gtest.h>

#include <gdal_priv.h>

#include <string>

#include "job/watermark_image.h"
#include "testkit/fixtures.h"

namespace {

// A PNG of the size and band count, every band of value 40 + its number.
std::string writeWatermarkPng(const std::string& path, int width, int height, int bands)
{
    GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM");
    // The PNG driver only copies a finished dataset, so the bands are first built in memory.
    GDALDatasetUniquePtr image(memory->Create("", width, height, bands, GDT_Byte, nullptr));
    // Bands 1 to 4 hold 41, 42, 43 and 44, so a swapped band or an alpha taken from the wrong band
    // shows up in the pixel bytes.
    for (int b = 1; b <= bands; ++b) image->GetRasterBand(b)->Fill(40 + b);
    GDALDriver* png = GetGDALDriverManager()->GetDriverByName("PNG");
    // The written dataset is closed when this function returns, so the file is complete before the
    // caller opens it.
    GDALDatasetUniquePtr written(png->CreateCopy(path.c_str(), image.get(), FALSE, nullptr, nullptr, nullptr));
    EXPECT_TRUE(written) << path;
    return path;
}

TEST(WatermarkImage, TakesThreeOrFourBandsOfEightTo256PixelsEachWay)
{
    fixtures::TempFolder folder;
    const struct {
        int width, height, bands;
        const char* error;  // null when the image is taken
    } cases[] = {
        {8, 8, 3, nullptr},
        {256, 256, 4, nullptr},
        {7, 20, 4, "Watermark image width is 7 px. Use width between 8 and 256 px."},
        {257, 20, 4, "Watermark image width is 257 px. Use width between 8 and 256 px."},
        {20, 7, 4, "Watermark image height is 7 px. Use height between 8 and 256 px."},
        {20, 257, 3, "Watermark image height is 257 px. Use height between 8 and 256 px."},
        {20, 20, 2, "Watermark image needs to have 3 or 4 bands."},
        {20, 20, 1, "Watermark image needs to have 3 or 4 bands."},
    };
    for (const auto& c : cases) {
        // A name such as 7x20x4 is unique to its case, so no case overwrites another's PNG.
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.bands);
        SCOPED_TRACE(name);
        const std::string path = writeWatermarkPng(folder.file(name + ".png"), c.width, c.height, c.bands);
        ErrorInfo error;
        const std::shared_ptr<WatermarkImage> image = loadWatermarkImage(path, "", &error);
        if (c.error) {
            EXPECT_FALSE(image);
            EXPECT_STREQ(errorMessage(&error), c.error);
            continue;
        }
        // Both halves guard the lines below: a null image can't be read, and end() - 4 needs at
        // least one pixel. Four bytes per pixel are expected even from three bands, so 8 x 8 gives
        // 256 bytes.
        if (!image || image->pixels.size() != size_t(c.width) * c.height * 4) {
            ADD_FAILURE() << "not taken whole: " << errorMessage(&error);
            continue;
        }
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        const uint8_t alpha = c.bands == 4 ? 44 : 255;
        // The last pixel is a sharp probe, since a wrong row length or a read that stops early
        // would most likely spoil it.
        const std::vector<uint8_t> last(image->pixels.end() - 4, image->pixels.end());
        EXPECT_EQ(last, (std::vector<uint8_t>{41, 42, 43, alpha}));
    }
}

}  // namespace
