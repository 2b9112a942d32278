// "-watermark" on rendered tiles: each tile of a render with a watermark
// differs from the same render without one only inside one rectangle, 16
// pixels in from the edges, where the image shows the right way up.

#include <gtest/gtest.h>

#include <gdal_priv.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "testkit/fixtures.h"
#include "testkit/image_decoding.h"
#include "testkit/prepared_job.h"

namespace {

using render_testing::filesUnder;
using render_testing::readText;

constexpr int kTile = 256;
constexpr int kMargin = 16;

// A raster whose red and green follow the column and the row (never above
// 199), blue 30: no watermark colour below matches it.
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

// The watermark's colour at (x, y): red top left, blue top right, white
// bottom left, black bottom right, so that a flipped or turned image shows.
struct QuadrantColour {
    int r, g, b;
};
QuadrantColour quadrantColour(int x, int y, int width, int height)
{
    const bool left = x < width / 2;
    const bool top = y < height / 2;
    if (top) return left ? QuadrantColour{255, 0, 0} : QuadrantColour{0, 0, 255};
    return left ? QuadrantColour{255, 255, 255} : QuadrantColour{0, 0, 0};
}

// An opaque PNG of the four quadrants.
std::string writeMark(const std::string& path, int width, int height)
{
    GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM");
    GDALDatasetUniquePtr image(memory->Create("", width, height, 4, GDT_Byte, nullptr));
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 255);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QuadrantColour c = quadrantColour(x, y, width, height);
            uint8_t* p = pixels.data() + 4 * (static_cast<size_t>(y) * width + x);
            p[0] = uint8_t(c.r);
            p[1] = uint8_t(c.g);
            p[2] = uint8_t(c.b);
        }
    }
    EXPECT_EQ(image->RasterIO(GF_Write, 0, 0, width, height, pixels.data(), width, height, GDT_Byte, 4, nullptr, 4,
                              width * 4, 1, nullptr),
              CE_None);
    GDALDriver* png = GetGDALDriverManager()->GetDriverByName("PNG");
    GDALDatasetUniquePtr written(png->CreateCopy(path.c_str(), image.get(), FALSE, nullptr, nullptr, nullptr));
    EXPECT_TRUE(written) << path;
    return path;
}

// A decoded tile: RGBA rows of kTile x kTile pixels.
struct DecodedTile {
    bool ok = false;
    std::string error;
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* pixel(int x, int y) const { return rgba.data() + 4 * (static_cast<size_t>(y) * width + x); }
};

DecodedTile readDecodedTile(const std::string& path)
{
    const std::string text = readText(path);
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    if (decoding::sniff(bytes) == "jpeg") {
        const decoding::Jpeg jpeg = decoding::readJpeg(bytes);
        return {jpeg.ok, jpeg.error, jpeg.width, jpeg.height, jpeg.rgba};
    }
    const decoding::Png png = decoding::readPng(bytes);
    return {png.ok, png.error, png.width, png.height, png.rgba};
}

struct Box {
    int x0 = kTile, y0 = kTile, x1 = 0, y1 = 0;  // x1 and y1 one past the last
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// The smallest box that holds every pixel where the two tiles differ.
Box differences(const DecodedTile& a, const DecodedTile& b)
{
    Box box;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (std::equal(a.pixel(x, y), a.pixel(x, y) + 4, b.pixel(x, y))) continue;
            box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x + 1), std::max(box.y1, y + 1)};
        }
    }
    return box;
}

struct MarkSpec {
    int width, height, opacity;
};

// How far the marked tile's box at (x0, y0) is from the watermark laid over
// the plain tile: the largest and the mean difference of a colour channel.
struct MarkMismatch {
    int largest = 0;
    double mean = 0;
};
MarkMismatch markMismatch(const DecodedTile& before, const DecodedTile& after, const MarkSpec& mark, int x0, int y0, int x1, int y1)
{
    const int alpha = mark.opacity * 255 / 100;
    MarkMismatch result;
    long sum = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const QuadrantColour c = quadrantColour(x - x0, y - y0, mark.width, mark.height);
            const int colour[] = {c.r, c.g, c.b};
            for (int k = 0; k < 3; ++k) {
                const int expected = (colour[k] * alpha + before.pixel(x, y)[k] * (255 - alpha)) / 255;
                const int difference = std::abs(after.pixel(x, y)[k] - expected);
                result.largest = std::max(result.largest, difference);
                sum += difference;
            }
            if (after.pixel(x, y)[3] != 255) result.largest = 255;
        }
    }
    result.mean = double(sum) / (3.0 * (x1 - x0) * (y1 - y0));
    return result;
}

// Where the watermark's top left corner fits the marked tile best, trying
// every place inside the box.
std::pair<int, int> bestMarkPlace(const DecodedTile& before, const DecodedTile& after, const MarkSpec& mark, const Box& box, int width,
                              int height)
{
    std::pair<int, int> best{box.x0, box.y0};
    double bestMean = std::numeric_limits<double>::max();
    for (int y0 = box.y0; y0 + height <= box.y1; ++y0) {
        for (int x0 = box.x0; x0 + width <= box.x1; ++x0) {
            const double mean = markMismatch(before, after, mark, x0, y0, x0 + width, y0 + height).mean;
            if (mean < bestMean) {
                bestMean = mean;
                best = {x0, y0};
            }
        }
    }
    return best;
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

TEST_F(WatermarkRender, ShowsOnEveryTileInsideItsMarginsTheRightWayUp)
{
    const std::vector<double> westPart{-180, -85.0511287798066, -45, 85.0511287798066};
    struct Case {
        const char* name;
        const char* format;
        std::vector<double> bounds;  // of the input
        MarkSpec mark;
        size_t tiles;  // zooms 0 to 2
    };
    const Case cases[] = {
        {"opaque tiles, RGB rows", "png24", render_testing::kMercatorWorld, {40, 24, 100}, 21},
        {"tiles with transparent parts, RGBA rows", "png32", westPart, {40, 24, 100}, 11},
        {"half opacity", "png24", render_testing::kMercatorWorld, {40, 24, 50}, 21},
        {"as wide as the tile: kept 16 pixels from both sides", "png24", render_testing::kMercatorWorld,
         {kTile, 24, 100}, 21},
        {"as tall as the tile: kept 16 pixels from top and bottom", "png24", render_testing::kMercatorWorld,
         {24, kTile, 100}, 21},
        {"JPEG tiles", "jpeg", render_testing::kMercatorWorld, {40, 24, 100}, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string(c.format) + "-" + std::to_string(c.mark.width) + "x" +
                                 std::to_string(c.mark.height) + "-" + std::to_string(c.mark.opacity);
        const std::string mark = writeMark(folder.file(name + ".png"), c.mark.width, c.mark.height);
        const std::string input = writeGradient(folder.file(name + ".tif"), 1024, 512, c.bounds);
        const std::string plain = folder.file(name + "-plain");
        const std::string marked = folder.file(name + "-marked");
        render({"-f", c.format}, input, plain);
        render({"-f", c.format, "-watermark", mark, "-watermark_opacity", std::to_string(c.mark.opacity)}, input,
               marked);

        const bool jpeg = std::string(c.format) == "jpeg";
        std::vector<std::string> tiles;
        for (const std::string& file : filesUnder(plain))
            if (file.ends_with(jpeg ? ".jpg" : ".png")) tiles.push_back(file);
        ASSERT_EQ(tiles.size(), c.tiles);
        ASSERT_EQ(filesUnder(marked), filesUnder(plain));
        // The part of the image that fits between the margins.
        const int width = std::min(c.mark.width, kTile - 2 * kMargin);
        const int height = std::min(c.mark.height, kTile - 2 * kMargin);
        for (const std::string& file : tiles) {
            SCOPED_TRACE(file);
            const DecodedTile before = readDecodedTile(plain + "/" + file);
            const DecodedTile after = readDecodedTile(marked + "/" + file);
            ASSERT_TRUE(before.ok && after.ok) << before.error << after.error;
            ASSERT_EQ(after.width, kTile);
            ASSERT_EQ(after.height, kTile);

            const Box box = differences(before, after);
            ASSERT_FALSE(box.empty()) << "the watermark is missing";
            if (jpeg) {
                // Compression spreads the change to the 16-pixel blocks it
                // touches, and a pixel beyond them.
                const auto [x0, y0] = bestMarkPlace(before, after, c.mark, box, width, height);
                EXPECT_GE(x0, kMargin);
                EXPECT_GE(y0, kMargin);
                EXPECT_LE(x0 + width, kTile - kMargin);
                EXPECT_LE(y0 + height, kTile - kMargin);
                EXPECT_LT(markMismatch(before, after, c.mark, x0, y0, x0 + width, y0 + height).mean, 24)
                    << "the box does not show the watermark the right way up";
                continue;
            }
            EXPECT_EQ(box.x1 - box.x0, width);
            EXPECT_EQ(box.y1 - box.y0, height);
            EXPECT_GE(box.x0, kMargin);
            EXPECT_GE(box.y0, kMargin);
            EXPECT_LE(box.x1, kTile - kMargin);
            EXPECT_LE(box.y1, kTile - kMargin);
            EXPECT_LE(markMismatch(before, after, c.mark, box.x0, box.y0, box.x1, box.y1).largest, 1)
                << "the box does not show the watermark the right way up";
        }
    }
}

}  // namespace
