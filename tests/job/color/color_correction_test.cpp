/*
 * Tests the colour correction of bytes by gamma, contrast and saturation, and the conversion
 * between RGB and lightness, chroma and hue beneath it. Small helpers build settings that differ
 * from the defaults in one respect, and everyByteValue() supplies 256 pixels for the wider tests.
 * Results are compared with hand-worked values, with the separate formulas in color_reference, and
 * between the ways of correcting a pixel: applyColorCorrection on whole planes, correctPixel on
 * one pixel and ColorCorrector on one channel. applyColorCorrection works in place, so tests keep
 * a copy of the input for comparison.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "job/color/color_correction.h"
#include "job/color/color_reference.h"

namespace {

ColorCorrection contrastOf(double strength, double bias)
{
    ColorCorrection correction;
    correction.contrast = {strength, bias};
    return correction;
}

ColorCorrection gammaOf(double r, double g, double b)
{
    ColorCorrection correction;
    correction.gamma = {r, g, b};
    return correction;
}

ColorCorrection saturationOf(double saturation)
{
    ColorCorrection correction;
    correction.saturation = saturation;
    return correction;
}

// The channels lie in separate arrays, as applyColorCorrection takes them. size() reads red alone,
// so all three must have equal length.
struct Planes {
    std::vector<uint8_t> red, green, blue;
    size_t size() const { return red.size(); }
};

// Every byte value in every channel, with the channels out of step so that
// the pixels cover many colours.
Planes everyByteValue()
{
    Planes planes;
    for (int i = 0; i < 256; ++i) {
        planes.red.push_back(static_cast<uint8_t>(i));
        planes.green.push_back(static_cast<uint8_t>(255 - i));
        // 97 is odd and so shares no factor with 256, which makes blue take each byte value
        // exactly once. The first pixels are (0, 255, 31) and (1, 254, 128).
        planes.blue.push_back(static_cast<uint8_t>((i * 97 + 31) % 256));
    }
    return planes;
}

double lightnessOf(uint8_t r, uint8_t g, uint8_t b)
{
    // The conversion expects channels from 0 to 1, hence the division by 255.
    return rgbToLch({r / 255.0, g / 255.0, b / 255.0}).lightness;
}

TEST(ColorValidators, AcceptTheirRangesWithBoundsAndRefuseNaN)
{
    struct Case {
        bool (*validator)(double);
        double value;
        bool valid;
    };
    // Both ends of each range are accepted. NaN needs its own rows because every ordered
    // comparison with it is false, so a check that merely rejects values below or above the limits
    // would let it through.
    const Case cases[] = {
        {isValidColorGamma, 0.01, true},       {isValidColorGamma, 100, true},
        {isValidColorGamma, 0.0099, false},    {isValidColorGamma, 100.01, false},
        {isValidColorContrast, -10, true},     {isValidColorContrast, 100, true},
        {isValidColorContrast, -10.001, false}, {isValidColorContrast, 100.001, false},
        {isValidColorBias, 0, true},           {isValidColorBias, 1, true},
        {isValidColorBias, -1e-9, false},      {isValidColorBias, 1.000001, false},
        {isValidColorSaturation, 0, true},     {isValidColorSaturation, 100, true},
        {isValidColorSaturation, -0.1, false}, {isValidColorSaturation, 100.5, false},
        {isValidColorGamma, NAN, false},       {isValidColorContrast, NAN, false},
        {isValidColorBias, NAN, false},        {isValidColorSaturation, NAN, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.validator(c.value), c.valid) << c.value;
}

TEST(ColorCorrectionRecord, OnlyTheDefaultsAreIdentity)
{
    EXPECT_TRUE(ColorCorrection{}.isIdentity());
    // A bias of 0.4 with zero contrast already counts as a change, although the contrast formula
    // then returns its input whatever the bias.
    for (const ColorCorrection& changed :
         {gammaOf(1, 1, 1.5), contrastOf(1, 0.5), contrastOf(0, 0.4), saturationOf(0.99)})
        EXPECT_FALSE(changed.isIdentity());
}

TEST(ColorCorrectionPixels, NeutralSettingsLeaveEveryByteUnchanged)
{
    // Contrasts this weak vanish in double precision; they must not turn the
    // image black (0 / 0) or flatten it to the bias.
    for (const ColorCorrection& neutral : {ColorCorrection{}, contrastOf(1e-20, 0.5), contrastOf(-1e-20, 0.3)}) {
        // At a strength of 1e-20 both exponentials in the curve round to 1, so its two end values
        // are both 0.5 and their difference, the divisor, is 0.
        Planes planes = everyByteValue();
        const Planes original = planes;
        applyColorCorrection(neutral, planes.red.data(), planes.green.data(), planes.blue.data(), planes.size());
        EXPECT_EQ(planes.red, original.red);
        EXPECT_EQ(planes.green, original.green);
        EXPECT_EQ(planes.blue, original.blue);
        // The same pixels go through the single-pixel call too, which has to be neutral for the
        // same settings.
        for (size_t i = 0; i < original.size(); ++i) {
            uint8_t r = original.red[i], g = original.green[i], b = original.blue[i];
            correctPixel(neutral, r, g, b);
            EXPECT_EQ(r, original.red[i]);
            EXPECT_EQ(g, original.green[i]);
            EXPECT_EQ(b, original.blue[i]);
        }
    }
}

TEST(ColorCorrectionPixels, KnownChannelMappings)
{
    struct Case {
        ColorCorrection correction;
        uint8_t in;
        uint8_t out;
    };
    // Gamma is a power on the 0 to 1 scale: (128 / 255)^2 * 255 = 64.25 gives 64, and the square
    // root for 64 gives 127.75, rounded to 128. The contrast curve is rescaled to its own end
    // values, so 0 and 255 stay fixed for either sign.
    const Case cases[] = {
        {gammaOf(2, 1, 1), 128, 64},
        {gammaOf(2, 1, 1), 0, 0},
        {gammaOf(2, 1, 1), 255, 255},
        {gammaOf(0.5, 1, 1), 64, 128},
        {contrastOf(10, 0.5), 0, 0},
        {contrastOf(10, 0.5), 128, 129},
        {contrastOf(10, 0.5), 200, 243},
        {contrastOf(10, 0.5), 255, 255},
        {contrastOf(-10, 0.5), 0, 0},
        {contrastOf(-10, 0.5), 255, 255},
    };
    for (const Case& c : cases) {
        uint8_t r = c.in, g = 77, b = 200;
        correctPixel(c.correction, r, g, b);
        EXPECT_EQ(r, c.out) << "input " << int(c.in);
        // Contrast acts on all three channels, so green and blue can be expected unchanged only in
        // the cases that alter red's gamma alone.
        if (c.correction.gamma.g == 1 && c.correction.contrast.contrast == 0) {
            EXPECT_EQ(g, 77);  // the other channels keep their own gamma
            EXPECT_EQ(b, 200);
        }
    }
}

// Outputs worked out by hand from the formulas, for every channel at once:
// each channel takes its own gamma, and saturation mixes the three.
TEST(ColorCorrectionPixels, KnownOutputsOfEveryChannel)
{
    struct Case {
        ColorCorrection correction;
        std::array<int, 3> in, out;
    };
    // The third row fixes the order of the steps. For blue, contrast takes 128 to about 0.505, and
    // gamma 2 then gives 0.255 * 255 = 65; applying gamma first would end at 18. In the last row
    // doubled saturation pushes red and green out of range, and they are clamped to 255 and 0.
    const Case cases[] = {
        {gammaOf(2, 0.5, 3), {128, 64, 200}, {64, 128, 123}},
        {gammaOf(0.5, 2, 1), {64, 128, 77}, {128, 64, 77}},
        {{{1, 1, 2}, {10, 0.5}, 1.0}, {128, 200, 128}, {129, 243, 65}},
        {{{0.8, 1.2, 1.7}, {3, 0.35}, 1.0}, {30, 140, 250}, {46, 145, 250}},
        {{{0.7, 1, 1.4}, {-4, 0.6}, 1.0}, {40, 128, 220}, {98, 143, 202}},
        {{{2, 0.5, 3}, {0, 0.5}, 0.5}, {200, 60, 120}, {146, 126, 82}},
        {saturationOf(2), {200, 60, 120}, {255, 0, 127}},
    };
    for (const Case& c : cases) {
        uint8_t r = c.in[0], g = c.in[1], b = c.in[2];
        correctPixel(c.correction, r, g, b);
        EXPECT_EQ((std::array<int, 3>{r, g, b}), c.out) << c.in[0] << " " << c.in[1] << " " << c.in[2];
        // A one-pixel image sends the same input through the plane version, which must agree with
        // correctPixel.
        Planes planes{{uint8_t(c.in[0])}, {uint8_t(c.in[1])}, {uint8_t(c.in[2])}};
        applyColorCorrection(c.correction, planes.red.data(), planes.green.data(), planes.blue.data(), 1);
        EXPECT_EQ((std::array<int, 3>{planes.red[0], planes.green[0], planes.blue[0]}), c.out);
        // The reference is held to the hand-worked values as well, since a later test takes its
        // expected bytes from it.
        EXPECT_EQ(color_reference::correct(c.correction, c.in[0], c.in[1], c.in[2]), c.out) << "the reference";
    }
}

// Every byte of every channel, against the formulas written out in the test:
// exact while the channels stay apart, within one step once saturation
// sends them through another colour space.
TEST(ColorCorrectionPixels, EveryChannelFollowsTheFormulas)
{
    const ColorCorrection settings[] = {
        gammaOf(2, 0.5, 1),
        gammaOf(0.01, 100, 3.3),
        contrastOf(10, 0.5),
        contrastOf(-10, 0.9),
        {{0.8, 1.2, 1.7}, {3, 0.35}, 1.0},
        {{1.5, 0.6, 2.2}, {0, 0.5}, 0.0},
        {{0.7, 1, 1.4}, {-4, 0.6}, 2.5},
    };
    for (const ColorCorrection& correction : settings) {
        Planes planes = everyByteValue();
        const Planes original = planes;
        applyColorCorrection(correction, planes.red.data(), planes.green.data(), planes.blue.data(), planes.size());
        // At a saturation of exactly 1 the reference skips the colour space conversion, so no
        // rounding differences can arise there and equality is demanded.
        const int tolerance = correction.saturation == 1.0 ? 0 : 1;
        for (size_t i = 0; i < original.size(); ++i) {
            const std::array<int, 3> expected =
                color_reference::correct(correction, original.red[i], original.green[i], original.blue[i]);
            const std::array<int, 3> got{planes.red[i], planes.green[i], planes.blue[i]};
            for (int k = 0; k < 3; ++k)
                ASSERT_LE(std::abs(got[k] - expected[k]), tolerance)
                    << "channel " << k << " of pixel " << i << ", gammas " << correction.gamma.r << " "
                    << correction.gamma.g << " " << correction.gamma.b;
        }
    }
}

// adjustChannelTone works on doubles without rounding to bytes, which is why a tolerance as small
// as 1e-9 can hold. Gamma stays at its default, leaving contrast as the only effect, and both
// orders of the two curves are tried.
TEST(ColorCorrectionPixels, NegativeContrastIsTheInverseCurve)
{
    for (double bias : {0.2, 0.5, 0.8}) {
        const ColorCorrection stretch = contrastOf(5, bias);
        const ColorCorrection flatten = contrastOf(-5, bias);
        // 1/64 is exact in binary, so the sum reaches 1.0 without drift and both ends of the range
        // are tested.
        for (double v = 0.0; v <= 1.0; v += 1.0 / 64) {
            const double stretched = adjustChannelTone(stretch, 0, v);
            EXPECT_NEAR(adjustChannelTone(flatten, 0, stretched), v, 1e-9) << "bias " << bias;
            EXPECT_NEAR(adjustChannelTone(stretch, 0, adjustChannelTone(flatten, 0, v)), v, 1e-9);
        }
    }
}

TEST(ColorCorrectionPixels, SaturationZeroGivesGreyOfTheSameLightness)
{
    const ColorCorrection grey = saturationOf(0);
    const Planes planes = everyByteValue();
    for (size_t i = 0; i < planes.size(); ++i) {
        uint8_t r = planes.red[i], g = planes.green[i], b = planes.blue[i];
        correctPixel(grey, r, g, b);
        // Each channel is rounded to a byte separately, so the three may differ by one step even
        // for a true grey.
        EXPECT_LE(std::abs(r - g), 1) << i;
        EXPECT_LE(std::abs(g - b), 1) << i;
        // The tolerance is half a unit on the 0 to 100 lightness scale, leaving room for the
        // rounding of the output bytes.
        EXPECT_NEAR(lightnessOf(r, g, b), lightnessOf(planes.red[i], planes.green[i], planes.blue[i]), 0.5) << i;
    }
}

TEST(ColorCorrectionPixels, PreparedTablesMatchTheFormulaForEveryByte)
{
    // Several settings sit on the limits the validators accept: gammas 0.01 and 100, contrast 100
    // and saturation 100.
    const ColorCorrection settings[] = {
        gammaOf(2, 0.5, 1),
        gammaOf(0.01, 100, 3.3),
        contrastOf(10, 0.5),
        contrastOf(100, 0.01),
        contrastOf(-10, 0.9),
        contrastOf(-0.5, 2.220446049250313e-16),
        {{0.8, 1.2, 1.7}, {3, 0.35}, 1.0},
        {{1, 1, 1}, {0, 0.5}, 0.0},
        {{1, 1, 1}, {0, 0.5}, 2.5},
        {{0.7, 1, 1.4}, {-4, 0.6}, 100.0},
    };
    // All ways of correcting a pixel must give identical bytes here, with no tolerance even where
    // saturation is changed; otherwise the result would depend on which call was used.
    for (const ColorCorrection& correction : settings) {
        Planes planes = everyByteValue();
        const Planes original = planes;
        applyColorCorrection(correction, planes.red.data(), planes.green.data(), planes.blue.data(), planes.size());
        const ColorCorrector corrector(correction);
        for (size_t i = 0; i < original.size(); ++i) {
            uint8_t r = original.red[i], g = original.green[i], b = original.blue[i];
            correctPixel(correction, r, g, b);
            ASSERT_EQ(planes.red[i], r) << i;
            ASSERT_EQ(planes.green[i], g) << i;
            ASSERT_EQ(planes.blue[i], b) << i;
            for (int channel = 0; channel < 3; ++channel) {
                const uint8_t expected = channel == 0 ? r : channel == 1 ? g : b;
                // correctChannel takes all three input bytes although it returns one channel,
                // because saturation makes each output depend on the whole pixel.
                ASSERT_EQ(corrector.correctChannel(channel, original.red[i], original.green[i], original.blue[i]),
                          expected);
            }
        }
    }
}

TEST(ColorSpace, KnownLchValues)
{
    struct Case {
        RgbValue rgb;
        double lightness, chroma, hueDegrees;
    };
    // A hue of -1 marks black and white, whose chroma is zero and whose hue therefore has no
    // meaningful value to compare.
    const Case cases[] = {
        {{1, 1, 1}, 100.0, 0.0, -1},
        {{0, 0, 0}, 0.0, 0.0, -1},
        {{1, 0, 0}, 53.2408, 104.5518, 39.999},
        {{0, 1, 0}, 87.7347, 119.7759, 136.016},
        {{0, 0, 1}, 32.2970, 133.8076, 306.285},
    };
    for (const Case& c : cases) {
        const LchValue lch = rgbToLch(c.rgb);
        EXPECT_NEAR(lch.lightness, c.lightness, 1e-3);
        EXPECT_NEAR(lch.chroma, c.chroma, 1e-3);
        if (c.hueDegrees >= 0) {
            EXPECT_NEAR(lch.hue * 180 / std::numbers::pi, c.hueDegrees, 1e-2);
        }
        // The hue is in radians within one full positive turn, for greys too. Blue is therefore
        // 306.285 degrees, where a bare atan2 would give -53.715.
        EXPECT_GE(lch.hue, 0.0);
        EXPECT_LT(lch.hue, 2 * std::numbers::pi);
    }
}

TEST(ColorSpace, RoundTripReturnsTheColour)
{
    // The grid has values on both sides of 0.04045, where the sRGB curve changes from a straight
    // line to a power, so both branches are used in each channel.
    for (double r : {0.0, 0.02, 0.3, 0.75, 1.0}) {
        for (double g : {0.0, 0.04, 0.5, 1.0}) {
            for (double b : {0.0, 0.001, 0.6, 1.0}) {
                // The matrices carry seven digits, far finer than a byte step.
                const RgbValue back = lchToRgb(rgbToLch({r, g, b}));
                EXPECT_NEAR(back.red, r, 1e-5);
                EXPECT_NEAR(back.green, g, 1e-5);
                EXPECT_NEAR(back.blue, b, 1e-5);
            }
        }
    }
}

TEST(ColorSpace, UndefinedHueCountsAsGrey)
{
    // With an undefined hue the chroma of 20 is ignored and the result equals that of chroma 0.
    // Otherwise the cosine and sine of NaN would spread into the colour.
    const RgbValue rgb = lchToRgb({50.0, 20.0, NAN});
    const RgbValue grey = lchToRgb({50.0, 0.0, 0.0});
    EXPECT_DOUBLE_EQ(rgb.red, grey.red);
    EXPECT_DOUBLE_EQ(rgb.green, grey.green);
    EXPECT_DOUBLE_EQ(rgb.blue, grey.blue);
    EXPECT_FALSE(std::isnan(rgb.red));
}

}  // namespace
