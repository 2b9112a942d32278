// "-watermark" on rendered tiles: each tile of a render with a watermark
// differs from the same render without one only inside one image-sized
// rectangle, 16 pixels in from the edges, where the image shows.

#include <gtest/gtest.h>

#include <gdal_priv.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "testkit/fixtures.h"
#include "testkit/image_decoding.h"
#include "testkit/prepared_job.h"

namespace {

using render_testing::filesUnder;
using render_testing::readText;

constexpr int kMarkWidth = 40;
constexpr int kMarkHeight = 24;
constexpr int kTile = 256;
constexpr int kMargin = 16;

// A raster whose red and green follow the column and the row (never above
// 199, so never the watermark's magenta), blue 30.
std::string writeGradient(const std::string& path, int width, int height, const std::vector<double>& bounds)
{
    const std::string plain = fixtures::writeRaster(path, width, height, 3, GDT_Byte, 30, bounds);
    GDALDatasetUniquePtr dataset(GDALDataset::Open(plain.c_str(), GDAL_OF_RASTER | GDAL_OF_UPDATE));
    std::vector<uint8_t> band(static_cast<size_t>(width) * height);
    for (int b = 1; b <= 2; ++b) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) band[static_cast<size_t>(y) * width + x] = uint8_t((b == 1 ? x : y) % 200);
        EXPECT_EQ(dataset->GetRasterBand(b)->RasterIO(GF_Write, 0, 0, width, height, band.data(), width, height,
                                                      GDT_Byte, 0, 0, nullptr),
                  CE_None);
    }
    return plain;
}

// An opaque magenta PNG of the watermark's size.
std::string writeMark(const std::string& path)
{
    GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM");
    GDALDatasetUniquePtr image(memory->Create("", kMarkWidth, kMarkHeight, 4, GDT_Byte, nullptr));
    const int values[] = {255, 0, 255, 255};
    for (int b = 1; b <= 4; ++b) image->GetRasterBand(b)->Fill(values[b - 1]);
    GDALDriver* png = GetGDALDriverManager()->GetDriverByName("PNG");
    GDALDatasetUniquePtr written(png->CreateCopy(path.c_str(), image.get(), FALSE, nullptr, nullptr, nullptr));
    EXPECT_TRUE(written) << path;
    return path;
}

struct Box {
    int x0 = kTile, y0 = kTile, x1 = 0, y1 = 0;  // x1 and y1 one past the last
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

const uint8_t* pixel(const decoding::Png& png, int x, int y)
{
    return png.rgba.data() + 4 * (static_cast<size_t>(y) * png.width + x);
}

// The smallest box that holds every pixel where the two tiles differ.
Box differences(const decoding::Png& a, const decoding::Png& b)
{
    Box box;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (std::equal(pixel(a, x, y), pixel(a, x, y) + 4, pixel(b, x, y))) continue;
            box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x + 1), std::max(box.y1, y + 1)};
        }
    }
    return box;
}

// The colour the watermark leaves over a pixel: magenta at full opacity,
// else the image's magenta laid over an opaque pixel with the opacity's alpha.
bool showsMark(const uint8_t* under, const uint8_t* shown, int opacityPercent)
{
    const int alpha = opacityPercent * 255 / 100;
    const int mark[] = {255, 0, 255};
    for (int c = 0; c < 3; ++c) {
        const int expected = opacityPercent == 100 ? mark[c] : (mark[c] * alpha + under[c] * (255 - alpha)) / 255;
        if (std::abs(shown[c] - expected) > 1) return false;
    }
    return shown[3] == 255;
}

class WatermarkRender : public testing::Test {
protected:
    void render(const std::vector<std::string>& options, const std::string& input, const std::string& output)
    {
        std::vector<std::string> arguments = options;
        arguments.insert(arguments.end(), {"-zoom", "0", "2", "-o", output, input});
        ErrorInfo error;
        TilingJob job;
        ASSERT_EQ(render_testing::parseAndRun(job, arguments, &error), 0) << errorMessage(&error);
    }

    fixtures::TempFolder folder;
};

TEST_F(WatermarkRender, ShowsOnEveryTileInsideItsMarginsAndNowhereElse)
{
    const std::string mark = writeMark(folder.file("mark.png"));
    struct Case {
        const char* name;
        const char* format;
        std::vector<double> bounds;  // of the input
        int opacity;
        size_t tiles;  // zooms 0 to 2
    };
    const Case cases[] = {
        {"opaque tiles, RGB rows", "png24", render_testing::kMercatorWorld, 100, 21},
        {"tiles with transparent parts, RGBA rows", "png32", {-180, -85.0511287798066, -45, 85.0511287798066}, 100, 11},
        {"half opacity", "png24", render_testing::kMercatorWorld, 50, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string(c.format) + "-" + std::to_string(c.opacity);
        const std::string input = writeGradient(folder.file(name + ".tif"), 1024, 512, c.bounds);
        const std::string plain = folder.file(name + "-plain");
        const std::string marked = folder.file(name + "-marked");
        render({"-f", c.format}, input, plain);
        render({"-f", c.format, "-watermark", mark, "-watermark_opacity", std::to_string(c.opacity)}, input, marked);

        std::vector<std::string> tiles;
        for (const std::string& file : filesUnder(plain))
            if (file.ends_with(".png")) tiles.push_back(file);
        ASSERT_EQ(tiles.size(), c.tiles);
        ASSERT_EQ(filesUnder(marked), filesUnder(plain));
        for (const std::string& tile : tiles) {
            SCOPED_TRACE(tile);
            const std::string plainBytes = readText(plain + "/" + tile);
            const std::string markedBytes = readText(marked + "/" + tile);
            const decoding::Png before = decoding::readPng({plainBytes.begin(), plainBytes.end()});
            const decoding::Png after = decoding::readPng({markedBytes.begin(), markedBytes.end()});
            ASSERT_TRUE(before.ok && after.ok) << before.error << after.error;
            ASSERT_EQ(after.width, kTile);
            ASSERT_EQ(after.height, kTile);

            const Box box = differences(before, after);
            ASSERT_FALSE(box.empty()) << "the watermark is missing";
            EXPECT_EQ(box.x1 - box.x0, kMarkWidth);
            EXPECT_EQ(box.y1 - box.y0, kMarkHeight);
            EXPECT_GE(box.x0, kMargin);
            EXPECT_GE(box.y0, kMargin);
            EXPECT_LE(box.x1, kTile - kMargin);
            EXPECT_LE(box.y1, kTile - kMargin);
            int wrong = 0;
            for (int y = box.y0; y < box.y1; ++y) {
                for (int x = box.x0; x < box.x1; ++x)
                    wrong += !showsMark(pixel(before, x, y), pixel(after, x, y), c.opacity);
            }
            EXPECT_EQ(wrong, 0) << "pixels of the box that do not show the watermark";
        }
    }
}

}  // namespace
