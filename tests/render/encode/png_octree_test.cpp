#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <set>
#include <vector>

#include "render/encode/png_octree.h"
#include "render/encode/png_write_struct.h"
#include "testkit/image_decoding.h"

namespace {

// Interleaved opaque RGBA pixels with their row pointers.
struct OctreeImage {
    int width;
    int height;
    std::vector<uint8_t> pixels;
    std::vector<unsigned char*> rows;

    // A copy's rows point into its own pixels.
    OctreeImage(const OctreeImage& other) : OctreeImage(other.width, other.height) { pixels = other.pixels; }
    OctreeImage& operator=(const OctreeImage&) = delete;
    OctreeImage(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4), rows(h)
    {
        for (int y = 0; y < h; ++y) rows[y] = pixels.data() + static_cast<size_t>(y) * w * 4;
    }
    void set(int x, int y, uint8_t r, uint8_t g, uint8_t b)
    {
        uint8_t* p = rows[y] + 4 * x;
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = 255;
    }
    size_t distinctColours() const
    {
        std::set<uint32_t> colours;
        for (size_t i = 0; i < pixels.size(); i += 4) {
            colours.insert((uint32_t{pixels[i]} << 16) | (uint32_t{pixels[i + 1]} << 8) | pixels[i + 2]);
        }
        return colours.size();
    }
};

// Writes the image through rgba_to_png8_oct (on a copy: the rows are
// overwritten) and returns the PNG bytes, or the negative result.
int writeOctreePng(const OctreeImage& image, std::vector<uint8_t>* out, const char* text = nullptr)
{
    OctreeImage scratch = image;
    PngWriteStruct png;
    png.setOutput(out);
    return rgba_to_png8_oct(scratch.width, scratch.height, scratch.rows.data(), text, png.png(),
                            PngWriteStruct::writeToVector, PngWriteStruct::flushNothing);
}

OctreeImage filled(int size, int colourCount)
{
    OctreeImage image(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Colours that share high bits, so the tree must go to the last level.
            const int k = (x + y * size) % colourCount;
            image.set(x, y, static_cast<uint8_t>(k), static_cast<uint8_t>(255 - k), static_cast<uint8_t>(k ^ 0x55));
        }
    }
    return image;
}

TEST(PngOctree, UpTo256ColoursAreExact)
{
    const struct {
        int size;
        int colours;
    } cases[] = {{16, 1}, {16, 2}, {64, 200}, {64, 256}, {33, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " px, " << c.colours << " colours");
        const OctreeImage image = filled(c.size, c.colours);
        std::vector<uint8_t> bytes;
        ASSERT_EQ(writeOctreePng(image, &bytes), 0);
        const decoding::Png png = decoding::readPng(bytes);
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.colorType, PNG_COLOR_TYPE_PALETTE);
        EXPECT_EQ(png.bitDepth, 8);
        EXPECT_FALSE(png.hasTrns);
        EXPECT_EQ(png.paletteSize, static_cast<int>(image.distinctColours()));
        EXPECT_EQ(png.rgba, image.pixels);
    }
}

TEST(PngOctree, ManyColoursAreReducedTo256Close)
{
    OctreeImage image(256, 256);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) image.set(x, y, static_cast<uint8_t>(x), static_cast<uint8_t>(y), 90);
    }
    std::vector<uint8_t> bytes;
    ASSERT_EQ(writeOctreePng(image, &bytes), 0);
    const decoding::Png png = decoding::readPng(bytes);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.colorType, PNG_COLOR_TYPE_PALETTE);
    EXPECT_LE(png.paletteSize, 256);
    EXPECT_GT(png.paletteSize, 128);
    ASSERT_EQ(png.rgba.size(), image.pixels.size());
    double sum = 0;
    int worst = 0;
    for (size_t i = 0; i < png.rgba.size(); ++i) {
        const int delta = std::abs(int{png.rgba[i]} - int{image.pixels[i]});
        sum += delta;
        worst = std::max(worst, delta);
    }
    EXPECT_LT(sum / static_cast<double>(png.rgba.size()), 6.0);
    EXPECT_LT(worst, 40);
}

// 256 cells of the last level, each holding two colours one apart in every
// channel, in the weights of a table: 512 colours reduce to the 256 cells,
// whatever the order of the folds, and each cell's palette colour is the
// mean of its pixels, rounded to the nearest (a half up), worked out here
// apart from the quantiser: 1 and 1 pixel give x.5, 1 and 2 give x.67, 2 and
// 1 give x.33.
TEST(PngOctree, APaletteColourIsTheRoundedMeanOfItsPixels)
{
    const struct {
        int low, high;  // pixels of the cell's lower and higher colour
    } weights[] = {{1, 1}, {1, 2}, {2, 1}, {1, 3}, {3, 1}, {2, 3}};
    constexpr int kCells = 256;
    struct Cell {
        int red, green, blue;  // the lower colour: even in every channel
        int low, high;
    };
    std::vector<Cell> cells;
    int pixelCount = 0;
    for (int k = 0; k < kCells; ++k) {
        const auto& w = weights[k % std::size(weights)];
        cells.push_back({2 * (k % 128), 100 * (k / 128), 2 * ((k * 37) % 128), w.low, w.high});
        pixelCount += w.low + w.high;
    }
    OctreeImage image(pixelCount, 1);
    std::vector<uint8_t> expected;
    int x = 0;
    for (const Cell& cell : cells) {
        // round(c + high / (low + high)) with a half rounded up.
        const int total = cell.low + cell.high;
        const int lift = (2 * cell.high >= total) ? 1 : 0;
        for (int i = 0; i < total; ++i) {
            const int shade = i < cell.low ? 0 : 1;
            image.set(x++, 0, static_cast<uint8_t>(cell.red + shade), static_cast<uint8_t>(cell.green + shade),
                      static_cast<uint8_t>(cell.blue + shade));
            for (const int channel : {cell.red, cell.green, cell.blue})
                expected.push_back(static_cast<uint8_t>(channel + lift));
            expected.push_back(255);
        }
    }
    ASSERT_EQ(image.distinctColours(), 2u * kCells);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(writeOctreePng(image, &bytes), 0);
    const decoding::Png png = decoding::readPng(bytes);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.paletteSize, kCells);
    EXPECT_EQ(png.rgba, expected);
}

TEST(PngOctree, WritesTheTextAsComment)
{
    std::vector<uint8_t> bytes;
    ASSERT_EQ(writeOctreePng(filled(8, 3), &bytes, "made here"), 0);
    const decoding::Png png = decoding::readPng(bytes);
    ASSERT_EQ(png.textKeys.size(), 1u);
    EXPECT_EQ(png.textKeys[0], "Comment");
    EXPECT_EQ(png.textValues[0], "made here");
}

void failingOctreeWrite(png_structp png, png_bytep, size_t) { png_error(png, "write failed"); }
void flushNothing(png_structp) {}

TEST(PngOctree, LibpngFailureIsReturned)
{
    {
        OctreeImage image(16, 16);
        // Our write structure, whose error routine jumps back.
        PngWriteStruct png;
        EXPECT_EQ(rgba_to_png8_oct(16, 16, image.rows.data(), nullptr, png.png(), failingOctreeWrite, flushNothing),
                  kPngOctreeLibpngError);
        EXPECT_STREQ(png.errorMessage(), "write failed");
    }
    {
        // A structure with libpng's own error routines: still no abort.
        OctreeImage image(16, 16);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        ASSERT_NE(png, nullptr);
        testing::internal::CaptureStderr();
        EXPECT_EQ(rgba_to_png8_oct(16, 16, image.rows.data(), nullptr, png, failingOctreeWrite, flushNothing),
                  kPngOctreeLibpngError);
        testing::internal::GetCapturedStderr();
        png_destroy_write_struct(&png, nullptr);
    }
    // The next image of the thread is written normally.
    std::vector<uint8_t> bytes;
    EXPECT_EQ(writeOctreePng(filled(16, 5), &bytes), 0);
    EXPECT_TRUE(decoding::readPng(bytes).ok);
}

TEST(PngOctree, RejectsInvalidArguments)
{
    OctreeImage image(4, 4);
    PngWriteStruct png;
    EXPECT_EQ(rgba_to_png8_oct(0, 4, image.rows.data(), nullptr, png.png(), nullptr, nullptr),
              kPngOctreeInvalidArgument);
    EXPECT_EQ(rgba_to_png8_oct(4, 4, nullptr, nullptr, png.png(), nullptr, nullptr), kPngOctreeInvalidArgument);
    EXPECT_EQ(rgba_to_png8_oct(4, 4, image.rows.data(), nullptr, nullptr, nullptr, nullptr),
              kPngOctreeInvalidArgument);
}

}  // namespace
