/*
 * Encodes synthetic tiles and decodes the bytes again, checking codec, transparency, file
 * extension and pixels against values worked out here, so no stored images are needed. makeTile()
 * paints a tile, expectedPixels() derives what a decoder should give back for it, and compare()
 * measures how far the two are apart. A table of format selections runs through one parameterised
 * test; the tests after it cover options, fallbacks, failures and threads. A job gets its settings
 * before an encoder is built on it. The JPEG, WebP and PNG classes are also driven directly where
 * that makes an error easy to provoke.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include <jerror.h>

#include "job/tiling_job.h"
#include "render/encode/jpeg_compressor.h"
#include "render/encode/png_memory_arena.h"
#include "render/encode/png_write_struct.h"
#include "render/encode/tile_encoder.h"
#include "render/encode/webp_picture_encoder.h"
#include "testkit/image_decoding.h"

namespace {

// 64 steps per axis give Gradient 64 x 64 = 4096 different colours, far more than the 256 of a
// palette.
constexpr int kTileSize = 64;

enum class Colors { Few, Gradient, Noise };
enum class Alpha { Opaque, Quadrants };

// Few: 8 x 8 blocks in six colours; Gradient: 4096 colours; Noise: random.
// Quadrants: alpha 255, 128, 0 and 255 from the top left, clockwise.
TileBuffer makeTile(Colors colors, Alpha alpha, int size = kTileSize)
{
    // With three alpha values these six colours make at most 18 RGBA combinations, so a palette of
    // 256 can hold a Few tile without merging colours. The row count must match the modulo 6
    // below.
    static const uint8_t kPalette[6][3] = {{200, 30, 40}, {20, 160, 60}, {10, 40, 220},
                                           {250, 250, 250}, {0, 0, 0}, {120, 90, 10}};
    // The fixed seed makes every call paint the same noise, so tiles from separate calls can be
    // compared and a failure can be repeated.
    std::mt19937 random(7);
    TileBuffer tile(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const size_t i = static_cast<size_t>(y) * size + x;
            uint8_t rgb[3] = {0, 0, 0};
            switch (colors) {
            case Colors::Few: {
                // The pixel (16, 8) lies in block (2, 1) and gets colour (2 + 3) % 6 = 5. The
                // pattern repeats after two block rows, because 3 * 2 is a multiple of 6.
                const int k = ((x / 8) + 3 * (y / 8)) % 6;
                for (int c = 0; c < 3; ++c) rgb[c] = kPalette[k][c];
                break;
            }
            case Colors::Gradient:
                // Runs from 0 at the first column to exactly 255 at the last. The size must be at
                // least 2, or this divides by zero.
                rgb[0] = static_cast<uint8_t>(x * 255 / (size - 1));
                rgb[1] = static_cast<uint8_t>(y * 255 / (size - 1));
                rgb[2] = 128;
                break;
            case Colors::Noise:
                for (auto& value : rgb) value = static_cast<uint8_t>(random() & 0xff);
                break;
            }
            tile.red()[i] = rgb[0];
            tile.green()[i] = rgb[1];
            tile.blue()[i] = rgb[2];
            uint8_t a = 255;
            if (alpha == Alpha::Quadrants) {
                const bool right = x >= size / 2;
                const bool bottom = y >= size / 2;
                // The top half holds 255 on the left and 128 on the right, the bottom half 0 on
                // the left and 255 on the right. A tile thus has opaque, half transparent and
                // fully transparent areas at once.
                a = !bottom ? (right ? 128 : 255) : (right ? 255 : 0);
            }
            tile.alpha()[i] = a;
        }
    }
    // The flag is set by hand and has to agree with the alpha values written above; a test that
    // changes the alpha of a finished tile must set it again.
    tile.hasTransparency = alpha == Alpha::Opaque ? 0 : 1;
    return tile;
}

// Rgb takes the tile's colours and makes them opaque, OverBackground blends them with the
// background by their alpha, and Straight keeps colour and alpha as they are.
enum class Expect { Rgb, OverBackground, Straight };

// The RGBA pixels a decoder should give back for the tile.
std::vector<uint8_t> expectedPixels(const TileBuffer& tile, Expect expect, RgbColor background)
{
    std::vector<uint8_t> pixels(tile.pixelCount() * 4);
    const int bg[3] = {background.r, background.g, background.b};
    for (size_t i = 0; i < tile.pixelCount(); ++i) {
        const int channels[3] = {tile.red()[i], tile.green()[i], tile.blue()[i]};
        const int a = tile.alpha()[i];
        for (int c = 0; c < 3; ++c) {
            // The 127 rounds the blend to the nearest value. Channel 200 with alpha 128 over
            // background 40 gives (25600 + 5080 + 127) / 255 = 120. Alpha 255 returns the channel
            // itself and alpha 0 the background.
            pixels[i * 4 + c] = static_cast<uint8_t>(
                expect == Expect::OverBackground ? (channels[c] * a + bg[c] * (255 - a) + 127) / 255 : channels[c]);
        }
        // Only Straight carries alpha through; the other two describe output without transparency,
        // which decodes as 255.
        pixels[i * 4 + 3] = static_cast<uint8_t>(expect == Expect::Straight ? a : 255);
    }
    return pixels;
}

struct Difference {
    int maximum = 0;
    double mean = 0.0;
};

// Colours of fully transparent pixels are not compared.
Difference compare(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected)
{
    Difference difference;
    // A size mismatch reports 1000, more than two bytes can differ by (255) and above the
    // tolerances used here, so it fails a check instead of reading past the shorter vector.
    if (actual.size() != expected.size()) return {1000, 1000.0};
    double sum = 0.0;
    for (size_t i = 0; i < actual.size(); i += 4) {
        // Where the expected alpha is 0 the loop starts at the alpha byte: an encoder may change
        // colours nobody sees, but the pixel must still come back fully transparent.
        const int first = expected[i + 3] == 0 ? 3 : 0;
        for (size_t c = static_cast<size_t>(first); c < 4; ++c) {
            const int delta = std::abs(int{actual[i + c]} - int{expected[i + c]});
            difference.maximum = std::max(difference.maximum, delta);
            sum += delta;
        }
    }
    // Divides by all bytes, including the colour bytes skipped above, which therefore count as no
    // difference. In a Quadrants tile compared as Straight these are three of four bytes in a
    // quarter of the pixels, 3/16 of the total.
    difference.mean = sum / static_cast<double>(actual.size());
    return difference;
}

// One row of the table: what to encode, then what the result should look like. Fields that belong
// to another codec hold -1 or false and are not checked.
struct EncodeCase {
    const char* name;
    // The kind, the format for opaque tiles and the format for transparent ones, in that order.
    TileFormatSelection selection;
    Colors colors;
    Alpha alpha;
    const char* codec;      // "png", "jpeg", "webp"
    int pngColorType;       // PNG only
    bool trns;              // PNG only: a tRNS chunk is expected
    bool webpAlpha;         // WebP only
    // Empty in the K::Hybrid rows; the K::HybridWithExtensions rows expect the suffix of the codec
    // that is really written.
    const char* extension;
    // What tileExtension() should report about the encoded tile, not about its source: a
    // transparent tile blended into a JPEG counts as 1.
    int opaque;
    Expect expect;
    // 0: lossless, every pixel exact; kQuantised: libimagequant may round a
    // channel by one; else the lossy codec's mean difference per channel.
    double tolerance;
    RgbColor background = {255, 255, 255};
};

// Negative, so it cannot collide with a real mean difference. The test finds it with ==, which
// works because the table assigns this very constant.
constexpr double kQuantised = -1.0;

// GoogleTest finds this by argument lookup when it prints a parameter; without it the struct would
// appear as a dump of raw bytes.
void PrintTo(const EncodeCase& c, std::ostream* out) { *out << c.name; }

constexpr int kPalette = PNG_COLOR_TYPE_PALETTE;
constexpr int kRgb = PNG_COLOR_TYPE_RGB;
constexpr int kRgba = PNG_COLOR_TYPE_RGB_ALPHA;
using K = TileFormatSelection::Kind;

// The names become part of the test names, so they must be unique and contain only letters and
// digits. Lossy rows allow a mean difference of 2 or 3 on the smooth Gradient, but 8 on Few, whose
// hard block edges such codecs reproduce less closely. Rows that blend over a background state it
// only where it is not the default white.
const EncodeCase kEncodeCases[] = {
    {"JpegOpaque", {K::Opaque, kFormatJpeg, kFormatJpeg}, Colors::Gradient, Alpha::Opaque, "jpeg", -1, false,
     false, ".jpg", 1, Expect::Rgb, 2.0},
    {"JpegCompositesTransparency", {K::Opaque, kFormatJpeg, kFormatJpeg}, Colors::Few, Alpha::Quadrants,
     "jpeg", -1, false, false, ".jpg", 1, Expect::OverBackground, 8.0, {40, 80, 120}},
    {"HybridOpaqueTileIsJpeg", {K::Hybrid, kFormatJpeg, kFormatPng8a}, Colors::Gradient, Alpha::Opaque,
     "jpeg", -1, false, false, "", 1, Expect::Rgb, 2.0},
    {"HybridTransparentTileIsPalettePng", {K::Hybrid, kFormatJpeg, kFormatPng8a}, Colors::Few,
     Alpha::Quadrants, "png", kPalette, true, false, "", 0, Expect::Straight, kQuantised},
    {"HybridExtTransparentPng32", {K::HybridWithExtensions, kFormatJpeg, kFormatPng32}, Colors::Few,
     Alpha::Quadrants, "png", kRgba, false, false, ".png", 0, Expect::Straight, 0},
    {"HybridExtOpaqueJpeg", {K::HybridWithExtensions, kFormatJpeg, kFormatPng32}, Colors::Few, Alpha::Opaque,
     "jpeg", -1, false, false, ".jpg", 1, Expect::Rgb, 8.0},
    {"Png8OpaqueTakesOctree", {K::Transparent, kFormatPng8, kFormatPng8a}, Colors::Few, Alpha::Opaque, "png",
     kPalette, false, false, ".png", 1, Expect::Rgb, 0},
    {"Png8aTransparentTakesQuantiser", {K::Transparent, kFormatPng8a, kFormatPng8a}, Colors::Few,
     Alpha::Quadrants, "png", kPalette, true, false, ".png", 0, Expect::Straight, kQuantised},
    {"Png8CompositesOverBackground", {K::Opaque, kFormatPng8, kFormatPng8}, Colors::Few, Alpha::Quadrants,
     "png", kPalette, false, false, ".png", 1, Expect::OverBackground, kQuantised},
    {"Png32OpaqueIsRgb", {K::Transparent, kFormatPng32, kFormatPng32}, Colors::Gradient, Alpha::Opaque, "png",
     kRgb, false, false, ".png", 1, Expect::Rgb, 0},
    {"Png32Transparent", {K::Transparent, kFormatPng32, kFormatPng32}, Colors::Gradient, Alpha::Quadrants,
     "png", kRgba, false, false, ".png", 0, Expect::Straight, 0},
    {"Png24CompositesOverBackground", {K::Opaque, kFormatPng24, kFormatPng24}, Colors::Gradient,
     Alpha::Quadrants, "png", kRgb, false, false, ".png", 1, Expect::OverBackground, 0, {10, 20, 30}},
    {"Png8qOpaque", {K::Opaque, kFormatPng8q, kFormatPng8q}, Colors::Few, Alpha::Opaque, "png", kPalette,
     false, false, ".png", 1, Expect::Rgb, kQuantised},
    {"Png8qaTransparent", {K::Transparent, kFormatPng8qa, kFormatPng8qa}, Colors::Few, Alpha::Quadrants, "png",
     kPalette, true, false, ".png", 0, Expect::Straight, kQuantised},
    {"HybridPng24OpaqueStaysTrueColour", {K::Hybrid, kFormatPng24, kFormatPng8a}, Colors::Gradient,
     Alpha::Opaque, "png", kRgb, false, false, "", 1, Expect::Rgb, 0},
    {"Webp24Opaque", {K::Opaque, kFormatWebp24, kFormatWebp24}, Colors::Gradient, Alpha::Opaque, "webp", -1,
     false, false, ".webp", 1, Expect::Rgb, 3.0},
    {"Webp32Transparent", {K::Transparent, kFormatWebp32, kFormatWebp32}, Colors::Gradient, Alpha::Quadrants,
     "webp", -1, false, true, ".webp", 0, Expect::Straight, 3.0},
    {"Webp32OpaqueTileHasNoAlpha", {K::Transparent, kFormatWebp32, kFormatWebp32}, Colors::Gradient,
     Alpha::Opaque, "webp", -1, false, false, ".webp", 1, Expect::Rgb, 3.0},
    {"HybridExtWebp", {K::HybridWithExtensions, kFormatWebp24, kFormatWebp32}, Colors::Few, Alpha::Quadrants,
     "webp", -1, false, true, ".webp", 0, Expect::Straight, 8.0},
    // Formats in the slot of the other kind are still encoded as themselves.
    {"JpegInTransparentSlotComposites", {K::Hybrid, kFormatPng24, kFormatJpeg}, Colors::Few, Alpha::Quadrants,
     "jpeg", -1, false, false, "", 1, Expect::OverBackground, 8.0},
    {"Webp24InTransparentSlotComposites", {K::HybridWithExtensions, kFormatJpeg, kFormatWebp24}, Colors::Few,
     Alpha::Quadrants, "webp", -1, false, false, ".webp", 1, Expect::OverBackground, 8.0},
};

class TileEncoderFormats : public testing::TestWithParam<EncodeCase> {};

// Asks for the extension first and encodes afterwards, so the two answers about one tile are
// checked against the same table row and cannot drift apart.
TEST_P(TileEncoderFormats, DecodesBackWithTheExpectedLayoutAndPixels)
{
    const EncodeCase& c = GetParam();
    TilingJob job;
    job.setTileFormat(c.selection);
    ASSERT_EQ(job.setBackgroundColor(c.background), 0);
    TileEncoder encoder(job, kTileSize, kTileSize);
    const TileBuffer tile = makeTile(c.colors, c.alpha);

    const char* extension = nullptr;
    int opaque = -1;
    ASSERT_EQ(encoder.tileExtension(tile, &extension, &opaque), 0);
    EXPECT_STREQ(extension, c.extension);
    EXPECT_EQ(opaque, c.opaque);

    std::vector<uint8_t> bytes;
    ErrorInfo error;
    ASSERT_EQ(encoder.encode(tile, &bytes, &error), 0) << encoder.lastFailure().message;
    EXPECT_FALSE(hasError(&error));
    // The branches below choose the reader from the table and not from the bytes, so the bytes
    // must first prove to be of that codec.
    ASSERT_EQ(decoding::sniff(bytes), c.codec);

    std::vector<uint8_t> pixels;
    if (std::string(c.codec) == "png") {
        const decoding::Png png = decoding::readPng(bytes);
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.colorType, c.pngColorType);
        EXPECT_EQ(png.bitDepth, 8);
        EXPECT_EQ(png.hasTrns, c.trns);
        if (c.trns) {
            // tRNS ends at the last palette entry that is not fully opaque.
            ASSERT_FALSE(png.paletteAlpha.empty());
            // Trailing opaque entries are left out of tRNS, since PNG takes palette entries
            // without a tRNS value as opaque.
            EXPECT_NE(png.paletteAlpha.back(), 255);
            EXPECT_LE(static_cast<int>(png.paletteAlpha.size()), png.paletteSize);
        }
        pixels = png.rgba;
    } else if (std::string(c.codec) == "jpeg") {
        const decoding::Jpeg jpeg = decoding::readJpeg(bytes);
        ASSERT_TRUE(jpeg.ok);
        EXPECT_EQ(jpeg.components, 3);
        EXPECT_TRUE(jpeg.progressive);
        pixels = jpeg.rgba;
    } else {
        const decoding::Webp webp = decoding::readWebp(bytes);
        ASSERT_TRUE(webp.ok);
        EXPECT_EQ(webp.hasAlpha, c.webpAlpha);
        EXPECT_FALSE(webp.lossless);
        pixels = webp.rgba;
    }
    const Difference difference = compare(pixels, expectedPixels(tile, c.expect, c.background));
    // Three strengths of check: lossless output must match in every compared byte, quantised
    // output may be off by one anywhere, and lossy output is judged by its mean only, so single
    // pixels may differ more.
    if (c.tolerance == 0) {
        EXPECT_EQ(difference.maximum, 0);
    } else if (c.tolerance == kQuantised) {
        EXPECT_LE(difference.maximum, 1);
    } else {
        EXPECT_LE(difference.mean, c.tolerance);
    }
}

// The generator puts the row's name in place of an index, which gives names ending in /JpegOpaque
// that can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Selections, TileEncoderFormats, testing::ValuesIn(kEncodeCases),
                         [](const testing::TestParamInfo<EncodeCase>& info) { return info.param.name; });

// The same format in both slots, so the opacity of a tile cannot switch the codec.
TileFormatSelection single(int kind, int format) { return {kind, format, format}; }

TEST(TileEncoder, LosslessWebpIsExact)
{
    TilingJob job;
    job.setTileFormat(single(K::Transparent, kFormatWebp32));
    job.setWebpLossless(1);
    TileEncoder encoder(job, kTileSize, kTileSize);
    const TileBuffer tile = makeTile(Colors::Gradient, Alpha::Quadrants);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(encoder.encode(tile, &bytes), 0);
    const decoding::Webp webp = decoding::readWebp(bytes);
    ASSERT_TRUE(webp.ok);
    EXPECT_TRUE(webp.lossless);
    // Exact here means alpha everywhere and colour wherever alpha is not 0, because compare()
    // skips the colours of fully transparent pixels.
    EXPECT_EQ(compare(webp.rgba, expectedPixels(tile, Expect::Straight, {})).maximum, 0);
}

// Noise cannot reach the minimum quality of 85 with 256 colours: the tile
// falls back to true colour, keeping its transparency where its format has
// one; a lower -quant_quality lowers that floor.
TEST(TileEncoder, QuantisationFailureFallsBackToTrueColour)
{
    struct Case {
        const char* name;
        int format;
        Alpha alpha;
        int quantQuality;  // 0: not set
        int colorType;
        Expect expect;
    };
    const Case cases[] = {
        {"png8q", kFormatPng8q, Alpha::Opaque, 0, kRgb, Expect::Rgb},
        {"png8 with transparency", kFormatPng8, Alpha::Quadrants, 0, kRgb, Expect::OverBackground},
        {"png8a", kFormatPng8a, Alpha::Quadrants, 0, kRgba, Expect::Straight},
        {"png8qa", kFormatPng8qa, Alpha::Quadrants, 0, kRgba, Expect::Straight},
        {"png8a with a low floor", kFormatPng8a, Alpha::Quadrants, 10, kPalette, Expect::Straight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TilingJob job;
        // The job's background is not set here, so the OverBackground case below relies on white
        // being the default.
        job.setTileFormat({c.alpha == Alpha::Opaque ? K::Opaque : K::Transparent, c.format, c.format});
        if (c.quantQuality) {
            ASSERT_EQ(job.setQuantQuality(c.quantQuality), 0);
        }
        TileEncoder encoder(job, kTileSize, kTileSize);
        const TileBuffer tile = makeTile(Colors::Noise, c.alpha);
        std::vector<uint8_t> bytes;
        ASSERT_EQ(encoder.encode(tile, &bytes), 0);
        const decoding::Png png = decoding::readPng(bytes);
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.colorType, c.colorType);
        // With the floor lowered the palette is accepted. 256 colours cannot reproduce noise, so
        // this case checks only that palette and transparency were kept and leaves out the pixel
        // comparison.
        if (c.colorType == kPalette) {
            EXPECT_TRUE(png.hasTrns);
            continue;
        }
        EXPECT_EQ(compare(png.rgba, expectedPixels(tile, c.expect, {255, 255, 255})).maximum, 0);

        // The next tile of the same encoder is palettised again.
        ASSERT_EQ(encoder.encode(makeTile(Colors::Few, c.alpha), &bytes), 0);
        EXPECT_EQ(decoding::readPng(bytes).colorType, PNG_COLOR_TYPE_PALETTE);
    }
}

TEST(TileEncoder, JpegOutputGrowsByDoublingToTheExactSize)
{
    TilingJob job;
    job.setTileFormat(single(K::Opaque, kFormatJpeg));
    ASSERT_EQ(job.setJpegQuality(95), 0);
    TileEncoder encoder(job, 256, 256);
    const TileBuffer tile = makeTile(Colors::Noise, Alpha::Opaque, 256);

    std::vector<uint8_t> roomy;
    // Raw pixels take 256 * 256 * 3 = 196608 bytes, so 4 MiB leaves ample room for this encoding
    // and it can serve as the reference for the vector that starts empty.
    roomy.reserve(4 * 1024 * 1024);
    ASSERT_EQ(encoder.encode(tile, &roomy), 0);
    // Keeps the test meaningful: a buffer that starts at the initial size and doubles has to grow
    // more than once for this tile. Should the output become smaller, the noise or the quality
    // must be raised.
    ASSERT_GT(roomy.size(), JpegCompressor::kInitialOutputSize * 2);

    std::vector<uint8_t> small;
    ASSERT_EQ(encoder.encode(tile, &small), 0);
    // Byte equality shows that nothing already written is lost or repeated when the buffer moves
    // to a larger block.
    EXPECT_EQ(small, roomy);
    EXPECT_GE(small.capacity(), small.size());
    EXPECT_TRUE(decoding::readJpeg(small).ok);
}

TEST(TileEncoder, JpegQualityAndGarminBaseline)
{
    const TileBuffer tile = makeTile(Colors::Gradient, Alpha::Opaque);
    std::vector<uint8_t> low, high, garmin;
    {
        TilingJob job;
        job.setTileFormat(single(K::Opaque, kFormatJpeg));
        ASSERT_EQ(job.setJpegQuality(20), 0);
        ASSERT_EQ(TileEncoder(job, kTileSize, kTileSize).encode(tile, &low), 0);
        // Each setting gets a new encoder, so the result does not depend on whether an existing
        // one would notice a change in the job.
        ASSERT_EQ(job.setJpegQuality(95), 0);
        ASSERT_EQ(TileEncoder(job, kTileSize, kTileSize).encode(tile, &high), 0);
        job.setProfile(kProfileGeodetic);
        job.setGarmin(1);
        // Quality 95 is still set from the step before, so this tile and the progressive one
        // differ in profile and Garmin mode, not in quality.
        ASSERT_EQ(TileEncoder(job, kTileSize, kTileSize).encode(tile, &garmin), 0);
    }
    EXPECT_LT(low.size(), high.size());
    EXPECT_TRUE(decoding::readJpeg(high).progressive);
    const decoding::Jpeg baseline = decoding::readJpeg(garmin);
    ASSERT_TRUE(baseline.ok);
    EXPECT_FALSE(baseline.progressive);
}

TEST(TileEncoder, WebpPresetKeepsExplicitValues)
{
    TilingJob job;
    job.setTileFormat(single(K::Transparent, kFormatWebp32));
    job.setWebpPreset(WEBP_PRESET_PHOTO);
    ASSERT_EQ(job.setWebpQuality(60), 0);
    ASSERT_EQ(job.setWebpMethod(6), 0);
    TileEncoder encoder(job, kTileSize, kTileSize);
    ASSERT_TRUE(encoder.webpAvailable());

    WebPConfig photo;
    // The reference is built with the same quality, 60, because WebPConfigPreset() takes it as an
    // argument. The remaining fields then show what the preset alone contributes.
    ASSERT_TRUE(WebPConfigPreset(&photo, WEBP_PRESET_PHOTO, 60.0f));
    const WebPConfig& config = encoder.webpConfig();
    EXPECT_EQ(config.method, 6);
    EXPECT_FLOAT_EQ(config.quality, 60.0f);
    EXPECT_EQ(config.sns_strength, photo.sns_strength);
    EXPECT_EQ(config.filter_sharpness, photo.filter_sharpness);
    EXPECT_EQ(config.filter_strength, photo.filter_strength);
    EXPECT_EQ(config.preprocessing, photo.preprocessing);
    EXPECT_EQ(config.alpha_quality, photo.alpha_quality);  // not set explicitly: the preset's

    TilingJob plain;
    plain.setTileFormat(single(K::Transparent, kFormatWebp32));
    TileEncoder defaults(plain, kTileSize, kTileSize);
    // libwebp's own default method is 4, so the 1 shows that the encoder applies its own default
    // when no preset is given.
    EXPECT_EQ(defaults.webpConfig().method, 1);
    EXPECT_FLOAT_EQ(defaults.webpConfig().quality, 75.0f);
    EXPECT_EQ(defaults.webpConfig().alpha_quality, 100);
    EXPECT_EQ(defaults.webpConfig().lossless, 0);
}

// Each of -webp_quality, -webp_method and -webp_alpha_quality, given
// without a preset, reaches the tiles: two values, two different tiles, the
// lower quality the farther from the source.
TEST(TileEncoder, WebpOptionsWithoutAPresetChangeTheTiles)
{
    TileBuffer tile = makeTile(Colors::Gradient, Alpha::Opaque);
    for (int y = 0; y < kTileSize; ++y) {
        // Alpha runs from 64 to 64 + 63 * 3 = 253. It never wraps and never reaches 0 or 255, so
        // no pixel is fully transparent and the error can be summed over all of them.
        for (int x = 0; x < kTileSize; ++x) tile.alpha()[y * kTileSize + x] = static_cast<uint8_t>(64 + x * 3);
    }
    tile.hasTransparency = 1;
    const std::vector<uint8_t> source = expectedPixels(tile, Expect::Straight, {});
    struct Case {
        const char* name;
        std::function<int(TilingJob&, int)> set;
        int low;
        int high;
        // The index within an RGBA pixel: 0 is red, 3 is alpha. The method trades encoding time
        // against size and promises no order of errors, so its case only demands two different
        // tiles.
        size_t channel;  // whose error grows with the lower value; 4: none compared
    };
    const Case cases[] = {
        {"quality", [](TilingJob& job, int value) { return job.setWebpQuality(value); }, 5, 95, 0},
        {"alpha quality", [](TilingJob& job, int value) { return job.setWebpAlphaQuality(value); }, 0, 100, 3},
        {"method", [](TilingJob& job, int value) { return job.setWebpMethod(value); }, 0, 6, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> tiles[2];
        double errors[2] = {0.0, 0.0};
        for (int i = 0; i < 2; ++i) {
            TilingJob job;
            job.setTileFormat(single(K::Transparent, kFormatWebp32));
            ASSERT_EQ(c.set(job, i == 0 ? c.low : c.high), 0);
            ASSERT_EQ(TileEncoder(job, kTileSize, kTileSize).encode(tile, &tiles[i]), 0);
            const decoding::Webp webp = decoding::readWebp(tiles[i]);
            ASSERT_TRUE(webp.ok);
            // The method case stops once the tile has proved readable; its channel of 4 would
            // otherwise start the sum at the red byte of the next pixel.
            if (c.channel > 3) continue;
            for (size_t at = c.channel; at < source.size(); at += 4)
                errors[i] += std::abs(int{webp.rgba[at]} - int{source[at]});
        }
        EXPECT_TRUE(tiles[0] != tiles[1]);
        if (c.channel <= 3) {
            EXPECT_GT(errors[0], errors[1]);
        }
    }
}

TEST(WebpPictureEncoder, UnusableConfigurationFailsEveryTile)
{
    WebpOptions options;
    options.quality = 200.0f;  // rejected when the preset is applied
    options.preset = WEBP_PRESET_PHOTO;
    WebpPictureEncoder encoder(16, 16, options);
    EXPECT_FALSE(encoder.available());
    std::vector<uint8_t> rows(16 * 16 * 4), out;
    // The stride of 64 bytes is 16 pixels of 4 bytes. An encoder without a usable configuration
    // has to refuse the call with -1.
    EXPECT_EQ(encoder.encode(rows.data(), 64, true, &out), -1);
}

TEST(TileEncoder, FailuresAreReportedNotFatal)
{
    TilingJob job;
    job.setTileFormat(single(K::Transparent, kFormatPng32));
    TileEncoder encoder(job, kTileSize, kTileSize);
    std::vector<uint8_t> bytes;
    ErrorInfo error;
    // A 32 pixel tile given to an encoder built for 64 is refused with a message, and the valid
    // tile below shows that the encoder stays usable afterwards.
    EXPECT_EQ(encoder.encode(makeTile(Colors::Few, Alpha::Opaque, 32), &bytes, &error), -1);
    EXPECT_EQ(error.domain, 1);
    EXPECT_NE(std::string(errorMessage(&error)).find("size"), std::string::npos);
    EXPECT_EQ(encoder.encode(makeTile(Colors::Few, Alpha::Opaque), &bytes), 0);
}

TEST(JpegCompressor, LibraryErrorReturnsWithItsCode)
{
    JpegCompressor::Settings settings;
    // Setup still succeeds with this width, as ready() confirms; the error comes only from
    // compress(). The row below has its full 70000 * 3 bytes, so the pointer stays valid however
    // much of it is read.
    settings.width = 70000;  // beyond JPEG's dimension limit
    settings.height = 1;
    JpegCompressor compressor(settings);
    ASSERT_TRUE(compressor.ready());
    std::vector<uint8_t> row(70000 * 3), out;
    const uint8_t* rows[] = {row.data()};
    EXPECT_EQ(compressor.compress(rows, &out), -1);
    EXPECT_EQ(compressor.errorCode(), JERR_IMAGE_TOO_BIG);
    EXPECT_NE(std::string(compressor.errorMessage()), "");
    EXPECT_TRUE(out.empty());
    // Aborted, not broken: the same error comes back instead of a crash.
    EXPECT_EQ(compressor.compress(rows, &out), -1);
    EXPECT_EQ(compressor.errorCode(), JERR_IMAGE_TOO_BIG);
}

// A libpng write callback that reports failure the way libpng requires: png_error() does not
// return but leaves through the structure's error routine.
void failingWrite(png_structp png, png_bytep, size_t) { png_error(png, "disk full"); }

TEST(PngWriteStruct, LibpngErrorsReturnInsteadOfAborting)
{
    std::vector<uint8_t> pixels(4 * 4 * 3, 7);
    // Rows start 12 bytes apart, 4 pixels of 3 bytes.
    const uint8_t* rows[4] = {&pixels[0], &pixels[12], &pixels[24], &pixels[36]};
    PngImage image;
    image.width = 4;
    image.height = 4;
    image.rows = rows;
    {
        PngWriteStruct png;
        // Replaces only the output, so the error starts in a callback in the middle of writing.
        // The second block below gets its error from libpng's own check of the image instead.
        png_set_write_fn(png.png(), nullptr, failingWrite, PngWriteStruct::flushNothing);
        EXPECT_EQ(writePngImage(png.png(), png.info(), image), -1);
        EXPECT_STREQ(png.errorMessage(), "disk full");
    }
    {
        // Declared before the structure that is built on its address: locals are destroyed in
        // reverse order, so the arena outlives its user.
        PngMemoryArena arena;
        PngWriteStruct png(&arena);
        std::vector<uint8_t> out;
        png.setOutput(&out);
        image.colorType = PNG_COLOR_TYPE_PALETTE;  // without a palette
        EXPECT_EQ(writePngImage(png.png(), png.info(), image), -1);
        EXPECT_NE(std::string(png.errorMessage()), "");
    }
}

// The result is the index of the last entry below 255, plus one. In the last case entry 3 (64)
// decides, so the count is 4: the opaque entry 2 is included and the opaque entry 4 is not. An
// empty palette may pass a null pointer, so a count of 0 must not read anything.
TEST(PaletteTransparency, CountsUpToTheLastNonOpaqueEntry)
{
    const struct {
        std::vector<uint8_t> alpha;
        int expected;
    } cases[] = {
        {{}, 0},
        {{255, 255, 255}, 0},
        {{0, 255, 255}, 1},
        {{255, 255, 128}, 3},          // the quantiser need not put them first
        {{0, 128, 255, 64, 255}, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(paletteTransparencyCount(c.alpha.data(), static_cast<int>(c.alpha.size())), c.expected);
    }
}

TEST(PngMemoryArena, SettlesOnOneBlockAfterTheFirstImage)
{
    PngMemoryArena arena;
    for (int i = 0; i < 20; ++i) ASSERT_NE(arena.allocate(100 * 1024), nullptr);
    EXPECT_GT(arena.blockCount(), 1u);
    // This is the capacity of all blocks together, not the 20 * 100 KiB handed out, so the single
    // block after reset() has to hold at least as much as the several before it.
    const size_t used = arena.capacity();
    arena.reset();
    EXPECT_EQ(arena.blockCount(), 1u);
    EXPECT_GE(arena.capacity(), used);
    // The same requests again must fit into the one block. Pointers from the first round are dead
    // by now, as the blocks were merged.
    for (int i = 0; i < 20; ++i) ASSERT_NE(arena.allocate(100 * 1024), nullptr);
    EXPECT_EQ(arena.blockCount(), 1u);
}

TEST(TileEncoder, WorkersEncodeIndependently)
{
    const TileFormatSelection selections[] = {
        {K::Hybrid, kFormatJpeg, kFormatPng8a},
        {K::Transparent, kFormatPng8, kFormatPng8a},
        {K::Transparent, kFormatWebp32, kFormatWebp32},
    };
    // Opaque, transparent and opaque again: under the hybrid selection one encoder must switch
    // from JPEG to PNG and back within a round.
    const TileBuffer tiles[] = {makeTile(Colors::Gradient, Alpha::Opaque),
                                makeTile(Colors::Few, Alpha::Quadrants),
                                makeTile(Colors::Few, Alpha::Opaque)};
    for (const TileFormatSelection& selection : selections) {
        TilingJob job;
        job.setTileFormat(selection);
        std::vector<std::vector<uint8_t>> reference;
        // Hides the helper single() for the rest of this scope. The references are made before the
        // threads start, because an ASSERT that returned while threads were still joinable would
        // end the program.
        TileEncoder single(job, kTileSize, kTileSize);
        for (const TileBuffer& tile : tiles) {
            reference.emplace_back();
            ASSERT_EQ(single.encode(tile, &reference.back()), 0);
        }
        std::vector<int> mismatches(4, 0);
        std::vector<std::thread> workers;
        for (int w = 0; w < 4; ++w) {
            // The worker number is copied because the loop variable changes before the thread may
            // read it. Everything else is captured by reference and outlives the threads, which
            // are joined in this same scope.
            workers.emplace_back([&, w] {
                TileEncoder encoder(job, kTileSize, kTileSize);
                std::vector<uint8_t> out;
                for (int round = 0; round < 10; ++round) {
                    for (size_t t = 0; t < std::size(tiles); ++t) {
                        // Each thread writes only its own element, so no lock is needed, and the
                        // counts are read after the joins. Comparing with the reference over ten
                        // rounds also shows that one tile leaves no trace in the next.
                        if (encoder.encode(tiles[t], &out) != 0 || out != reference[t]) ++mismatches[w];
                    }
                }
            });
        }
        for (auto& worker : workers) worker.join();
        for (int count : mismatches) EXPECT_EQ(count, 0);
    }
}

}  // namespace
