/*
 * Checks the colour correction in three layers: the pixel function called directly on small
 * buffers, the text arguments that carry its values, and whole VRT views read through GDAL. The
 * view tests share a fixture that writes a 16 x 16 GeoTIFF from known planes and builds views over
 * it. What such a view returns is compared with the same correction applied straight to the planes
 * in memory, and in one test also with a separate reference formula. Refusals are tested at each
 * layer, by return code and by what must stay unchanged.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <cmath>
#include <string>
#include <vector>

#include <cpl_string.h>
#include <gdal_priv.h>
#include <vrtdataset.h>

#include "job/color/color_correction.h"
#include "job/color/color_reference.h"
#include "job/color/color_vrt.h"
#include "job/color/rgb_view.h"
#include "testkit/fixtures.h"

namespace {

// 16 x 16 gives 256 pixels, one for each byte value. With fewer, the planes would no longer cover
// the whole byte range.
constexpr int kWidth = 16;
constexpr int kHeight = 16;

// A red, green and blue plane holding every byte value in every channel.
struct RgbPlanes {
    std::vector<uint8_t> red, green, blue;
    RgbPlanes()
    {
        for (int i = 0; i < kWidth * kHeight; ++i) {
            red.push_back(static_cast<uint8_t>(i));
            // 37 is odd, so multiplying by it modulo 256 visits every byte once in a scattered
            // order: pixel 0 gets 11, pixel 1 gets 48, pixel 7 gets 270 - 256 = 14. The three
            // channels therefore differ at nearly all pixels, and swapped channels show up.
            green.push_back(static_cast<uint8_t>((i * 37 + 11) % 256));
            blue.push_back(static_cast<uint8_t>(255 - i));
        }
    }
    // Channels count from 0 here while GDAL bands count from 1, hence the channel + 1 in the
    // callers. Any index other than 0 or 1 gives blue.
    std::vector<uint8_t>& operator[](int channel) { return channel == 0 ? red : channel == 1 ? green : blue; }
};

// The list owns copies of the strings. The pointer from List() is valid only while the list lives,
// so a temporary may be used within a single call but not kept.
CPLStringList argumentList(const ColorCorrection& correction)
{
    CPLStringList list;
    for (const std::string& argument : colorCorrectionArguments(correction)) list.AddString(argument.c_str());
    return list;
}

TEST(ColorPixelFunction, RefusesAnythingButThreeSources)
{
    uint8_t planes[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    // All four pointers are valid, so a count of 4 can be refused only for the count itself and
    // not for a null plane.
    void* sources[4] = {planes[0], planes[1], planes[2], planes[3]};
    uint8_t output[4] = {};
    for (int count : {0, 1, 2, 4}) {
        // The buffers are 2 x 2 bytes: 1 byte from pixel to pixel, 2 from line to line. The 0
        // after the spacings is the channel to write.
        EXPECT_EQ(colorCorrectPixels(sources, count, output, 2, 2, GDT_Byte, GDT_Byte, 1, 2, 0, ColorCorrection{}),
                  CE_Failure)
            << count;
    }
    // The count is right here, but one of the three planes is null.
    void* missing[3] = {planes[0], nullptr, planes[2]};
    EXPECT_EQ(colorCorrectPixels(missing, 3, output, 2, 2, GDT_Byte, GDT_Byte, 1, 2, 0, ColorCorrection{}),
              CE_Failure);
    EXPECT_EQ(colorCorrectPixels(sources, 3, output, 2, 2, GDT_Unknown, GDT_Byte, 1, 2, 0, ColorCorrection{}),
              CE_Failure);
    // Channels run from 0 to 2, so 3 is the first one refused.
    EXPECT_EQ(colorCorrectPixels(sources, 3, output, 2, 2, GDT_Byte, GDT_Byte, 1, 2, 3, ColorCorrection{}),
              CE_Failure);
    // The one valid call of this test: the neutral correction for channel 2 must hand back the
    // third plane unchanged.
    EXPECT_EQ(colorCorrectPixels(sources, 3, output, 2, 2, GDT_Byte, GDT_Byte, 1, 2, 2, ColorCorrection{}), CE_None);
    EXPECT_EQ(std::vector<uint8_t>(output, output + 4), std::vector<uint8_t>({9, 10, 11, 12}));
}

// Source samples of other types carry the channel in the low byte of their
// (real) integer part.
TEST(ColorPixelFunction, KeepsTheLowByteOfEverySourceType)
{
    struct Case {
        GDALDataType type;
        double value;
        uint8_t channel;
    };
    // The fraction is dropped toward zero, then the low byte is kept: 300.7 becomes 300, and 300 -
    // 256 = 44; -1.5 becomes -1, whose low byte is 255. Values with no usable integer, such as NaN
    // and 1e300, are expected to give 0.
    const Case cases[] = {
        {GDT_UInt16, 300, 44},      {GDT_Int16, -1, 255},       {GDT_UInt32, 65537, 1},
        {GDT_Int32, -256, 0},       {GDT_Float32, 300.7, 44},   {GDT_Float64, -1.5, 255},
        {GDT_CInt16, 513, 1},       {GDT_CFloat64, 258.9, 2},   {GDT_Float64, 1e300, 0},
        {GDT_Float32, NAN, 0},      {GDT_Byte, 200, 200},
    };
    for (const Case& c : cases) {
        const int size = GDALGetDataTypeSizeBytes(c.type);
        std::vector<GByte> samples(static_cast<size_t>(size) * 2, 0);
        // Two pixels: the value, then 7; complex samples get an imaginary part of 99.
        const double values[2] = {c.value, 7};
        for (int i = 0; i < 2; ++i) {
            const double pair[2] = {values[i], 99};
            // GDAL converts the doubles to the type under test. For a complex type both numbers of
            // the pair are read as one 16-byte value; for a real type only the first is, and the
            // 99 is ignored. A 99 in the output would mean that the imaginary part was used.
            GDALCopyWords(pair, GDALDataTypeIsComplex(c.type) ? GDT_CFloat64 : GDT_Float64,
                          GDALDataTypeIsComplex(c.type) ? 16 : 8, samples.data() + i * size, c.type, size, 1);
        }
        void* sources[3] = {samples.data(), samples.data(), samples.data()};
        // Output as 16-bit words, every second one: the spacing is honoured.
        uint16_t output[4] = {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
        ASSERT_EQ(colorCorrectPixels(sources, 3, output, 2, 1, c.type, GDT_UInt16, 4, 8, 1, ColorCorrection{}),
                  CE_None);
        EXPECT_EQ(output[0], c.channel) << GDALGetDataTypeName(c.type) << " " << c.value;
        EXPECT_EQ(output[1], 0xAAAA);
        EXPECT_EQ(output[2], 7);
        EXPECT_EQ(output[3], 0xAAAA);
    }
}

TEST(ColorPixelFunction, ArgumentsCarryExactValuesAndRefuseBadOnes)
{
    // Thirds, sevenths and a very small bias have no short decimal form. Comparing for equality
    // proves that writing them as text and parsing them back loses no bits.
    const ColorCorrection exact{{1.0 / 3, 0.1, 99.99}, {-7.25, 2.220446049250313e-16}, 1.0 / 7};
    ColorCorrection parsed;
    ASSERT_EQ(colorCorrectionFromArguments(argumentList(exact).List(), &parsed), 0);
    EXPECT_EQ(parsed, exact);

    CPLStringList partial;
    // The result object still holds the values parsed above. The expected gammas of 1, contrast of
    // 0 and bias of 0.5 show that absent arguments are reset to their defaults and not left as
    // they were.
    partial.SetNameValue("saturation", "0");
    ASSERT_EQ(colorCorrectionFromArguments(partial.List(), &parsed), 0);
    EXPECT_EQ(parsed, (ColorCorrection{{1, 1, 1}, {0, 0.5}, 0}));
    EXPECT_EQ(colorCorrectionFromArguments(nullptr, &parsed), 0);
    EXPECT_TRUE(parsed.isIdentity());

    // Each pair breaks one rule: a gamma of zero, text after the number, a value out of range, no
    // number at all, or not a number.
    const char* refused[][2] = {{"gamma_r", "0"},   {"gamma_b", "1x"}, {"contrast", "-11"},
                                {"bias", "1.5"},    {"bias", ""},      {"saturation", "nan"}};
    for (const auto& [name, value] : refused) {
        CPLStringList arguments;
        arguments.SetNameValue(name, value);
        // Starting from known values shows that a refusal writes nothing, not even the defaults.
        ColorCorrection untouched = exact;
        EXPECT_EQ(colorCorrectionFromArguments(arguments.List(), &untouched), -1) << name << "=" << value;
        EXPECT_EQ(untouched, exact);
    }
}

// Each test gets its own folder, file and planes, so views built in one test cannot affect
// another.
class ColorVrt : public testing::Test {
protected:
    void SetUp() override
    {
        GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
        // The file is closed when this pointer goes out of scope at the end of SetUp, which writes
        // the pixels to disk before a test opens the path again.
        GDALDatasetUniquePtr file(gtiff->Create(path.c_str(), kWidth, kHeight, 3, GDT_Byte, nullptr));
        ASSERT_TRUE(file);
        for (int channel = 0; channel < 3; ++channel) {
            ASSERT_EQ(file->GetRasterBand(channel + 1)->RasterIO(GF_Write, 0, 0, kWidth, kHeight,
                                                                 planes[channel].data(), kWidth, kHeight, GDT_Byte,
                                                                 0, 0, nullptr),
                      CE_None);
        }
    }

    // The file's three bands through the colour correction pixel functions.
    GDALDatasetUniquePtr correctedView(const ColorCorrection& correction)
    {
        // This handle is released when the function returns, yet the tests read the view
        // afterwards, so the view has to hold its own reference to the dataset.
        GDALDatasetUniquePtr source(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_SHARED));
        GDALDatasetUniquePtr view(GDALDataset::FromHandle(VRTCreate(kWidth, kHeight)));
        if (!source || !view) return nullptr;
        // The three bands must exist before sources are attached to them.
        if (addColorCorrectionBands(GDALDataset::ToHandle(view.get()), correction) != 0) return nullptr;
        // Each band gets all three channels, in red, green, blue order, because saturation mixes
        // them. That makes nine sources, three per band, the number the pixel function insists on.
        for (int band = 1; band <= 3; ++band)
            for (int channel = 0; channel < 3; ++channel)
                if (addVrtBandSource(GDALDataset::ToHandle(view.get()), band, GDALDataset::ToHandle(source.get()),
                                     channel + 1, 0, 0.0, 1.0) != 0)
                    return nullptr;
        return view;
    }

    RgbPlanes read(GDALDataset* view)
    {
        // The constructor has already sized the planes to 256 bytes each, so RasterIO can write
        // straight into them.
        RgbPlanes result;
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_EQ(view->GetRasterBand(channel + 1)->RasterIO(GF_Read, 0, 0, kWidth, kHeight,
                                                                 result[channel].data(), kWidth, kHeight, GDT_Byte,
                                                                 0, 0, nullptr),
                      CE_None);
        }
        return result;
    }

    RgbPlanes corrected(const ColorCorrection& correction)
    {
        // The correction works in place, so it is given a copy and the original planes stay
        // available for comparison.
        RgbPlanes result = planes;
        applyColorCorrection(correction, result.red.data(), result.green.data(), result.blue.data(),
                             result.red.size());
        return result;
    }

    // Must stay declared before path, whose initialiser calls it.
    fixtures::TempFolder folder;
    std::string path = folder.file("rgb.tif");
    RgbPlanes planes;
};

// Two jobs in one process: each view applies its own values, whichever was
// built last, and matches the direct correction byte for byte.
TEST_F(ColorVrt, EveryViewReadsItsOwnValues)
{
    const ColorCorrection first{{2, 0.5, 1}, {10, 0.5}, 1.0};
    const ColorCorrection second{{0.8, 1, 1.3}, {-3, 0.4}, 0.25};
    // Both views exist before either is read. If the correction were kept in one shared place, the
    // first view would return the second one's colours.
    GDALDatasetUniquePtr firstView = correctedView(first);
    GDALDatasetUniquePtr secondView = correctedView(second);
    ASSERT_TRUE(firstView);
    ASSERT_TRUE(secondView);

    const RgbPlanes fromFirst = read(firstView.get());
    const RgbPlanes fromSecond = read(secondView.get());
    const RgbPlanes expectedFirst = corrected(first);
    const RgbPlanes expectedSecond = corrected(second);
    EXPECT_EQ(fromFirst.red, expectedFirst.red);
    EXPECT_EQ(fromFirst.green, expectedFirst.green);
    EXPECT_EQ(fromFirst.blue, expectedFirst.blue);
    EXPECT_EQ(fromSecond.red, expectedSecond.red);
    EXPECT_EQ(fromSecond.green, expectedSecond.green);
    EXPECT_EQ(fromSecond.blue, expectedSecond.blue);
    // Guards the comparisons above: if both corrections gave the same red, a mix-up of the views
    // could pass unnoticed there.
    EXPECT_NE(fromFirst.red, fromSecond.red);
    // And both follow the formulas, each channel with its own gamma.
    for (const auto& [view, correction] : {std::pair{&fromFirst, first}, std::pair{&fromSecond, second}}) {
        // With a saturation of 1 the result must equal the reference exactly, as for the first
        // view. The second uses 0.25 and may differ by one level.
        const int tolerance = correction.saturation == 1.0 ? 0 : 1;
        for (size_t i = 0; i < planes.red.size(); ++i) {
            const std::array<int, 3> expected =
                color_reference::correct(correction, planes.red[i], planes.green[i], planes.blue[i]);
            EXPECT_LE(std::abs(view->red[i] - expected[0]), tolerance) << i;
            EXPECT_LE(std::abs(view->green[i] - expected[1]), tolerance) << i;
            EXPECT_LE(std::abs(view->blue[i] - expected[2]), tolerance) << i;
        }
    }
}

TEST_F(ColorVrt, NeutralViewCopiesTheSourceBytes)
{
    GDALDatasetUniquePtr view = correctedView(ColorCorrection{});
    ASSERT_TRUE(view);
    const RgbPlanes result = read(view.get());
    EXPECT_EQ(result.red, planes.red);
    EXPECT_EQ(result.green, planes.green);
    EXPECT_EQ(result.blue, planes.blue);
}

TEST_F(ColorVrt, BandsNeedAVrtAndValidValues)
{
    GDALDatasetUniquePtr view(GDALDataset::FromHandle(VRTCreate(kWidth, kHeight)));
    // A red gamma of 0 is invalid. The band count below shows that the refusal leaves no bands
    // behind.
    EXPECT_EQ(addColorCorrectionBands(GDALDataset::ToHandle(view.get()), {{0, 1, 1}, {0, 0.5}, 1}), -1);
    EXPECT_EQ(view->GetRasterCount(), 0);
    EXPECT_EQ(addColorCorrectionBands(nullptr, ColorCorrection{}), -1);
    // A valid dataset, but a GeoTIFF and not a VRT.
    GDALDatasetUniquePtr file(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER));
    EXPECT_EQ(addColorCorrectionBands(GDALDataset::ToHandle(file.get()), ColorCorrection{}), -1);
}

// A derived band handed only two sources fails the read instead of reading
// past the source list.
TEST_F(ColorVrt, ViewWithTwoSourcesFailsToRead)
{
    GDALDatasetUniquePtr source(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_SHARED));
    GDALDatasetUniquePtr view(GDALDataset::FromHandle(VRTCreate(kWidth, kHeight)));
    ASSERT_EQ(addColorCorrectionBands(GDALDataset::ToHandle(view.get()), {{2, 2, 2}, {0, 0.5}, 1}), 0);
    for (int channel = 0; channel < 2; ++channel)
        ASSERT_EQ(addVrtBandSource(GDALDataset::ToHandle(view.get()), 1, GDALDataset::ToHandle(source.get()),
                                   channel + 1, 0, 0.0, 1.0),
                  0);
    std::vector<uint8_t> pixels(kWidth * kHeight);
    CPLPushErrorHandler(CPLQuietErrorHandler);
    // The result is stored and checked only after the handler is popped, so the quiet handler
    // covers just this expected failure and cannot stay installed for later tests.
    const CPLErr result = view->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, kWidth, kHeight, pixels.data(), kWidth,
                                                           kHeight, GDT_Byte, 0, 0, nullptr);
    CPLPopErrorHandler();
    EXPECT_EQ(result, CE_Failure);
}

}  // namespace
