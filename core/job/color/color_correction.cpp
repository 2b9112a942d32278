/*
 * Applies contrast, gamma and saturation to 8-bit RGB pixels, in that order. Contrast and gamma
 * treat each channel on its own; saturation needs all three, so it goes through linear light, XYZ
 * and L*a*b* to lightness, chroma and hue, and back. correctPixel evaluates the curves for one
 * pixel, while ColorCorrector works them out once for the 256 byte values of each channel and then
 * looks them up. Both build on adjustChannelTone, scaleSaturation and toByte, so a change there
 * reaches both.
 */
#include "job/color/color_correction.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// D65 reference white.
constexpr double kWhiteX = 0.95047;
constexpr double kWhiteY = 1.0;
constexpr double kWhiteZ = 1.08883;

// Limits of the cube-root segment of the CIE L*a*b* companding function.
constexpr double kLabEpsilon = 0.008856451679035631;     // (6/29)^3
constexpr double kLabSlopeDivisor = 0.12841854934601665;  // 3 (6/29)^2
constexpr double kLabOffset = 0.13793103448275862;        // 4/29
constexpr double kLabInverseThreshold = 0.20689655172413793;  // 6/29

bool withinRange(double value, double low, double high)
{
    return value >= low && value <= high;  // false for NaN
}

double linearFromSrgb(double value)
{
    if (value <= 0.04045) return value / 12.92;
    return std::pow((value + 0.055) / 1.055, 2.4);
}

double srgbFromLinear(double value)
{
    // Negative light, which colours outside sRGB produce, stays on the straight part, so pow does
    // not get a negative base.
    if (value <= 0.0031308) return value * 12.92;
    return 1.055 * std::pow(value, 1.0 / 2.4) - 0.055;
}

double labCompand(double t)
{
    // The two branches meet at the limit: the cube root of 0.008856 is 0.2069, and 0.008856 /
    // 0.12842 + 0.13793 is 0.2069 too.
    if (t > kLabEpsilon) return std::cbrt(t);
    return t / kLabSlopeDivisor + kLabOffset;
}

double labExpand(double t)
{
    if (t > kLabInverseThreshold) return t * t * t;
    return (t - kLabOffset) * kLabSlopeDivisor;
}

// Sigmoidal contrast of strength c around the bias m, normalised so that 0
// stays 0 and 1 stays 1; a negative strength applies the inverse curve.
double sigmoidContrast(double value, double strength, double bias)
{
    if (strength == 0.0) return value;
    const double shift = strength * bias;
    const double atZero = 1.0 / (std::exp(shift) + 1.0);
    const double atOne = 1.0 / (std::exp(shift - strength) + 1.0);
    // A strength too weak to move the curve in double precision would divide
    // zero by zero (or flatten the image to the bias); it changes nothing.
    if (atOne == atZero) return value;
    // With strength 4 and bias 0.5, atZero is 0.119 and atOne 0.881; a value of 0.25 gives 0.269
    // on the raw curve and about 0.197 after scaling.
    if (strength > 0.0) return (1.0 / (std::exp((bias - value) * strength) + 1.0) - atZero) / (atOne - atZero);
    // Solves the same curve for its input: for 0 the logarithm equals shift and the result is 0,
    // for 1 it equals shift - strength and the result is 1.
    return (shift - std::log(1.0 / (value * atOne - value * atZero + atZero) - 1.0)) / strength;
}

double channelGamma(const ColorGamma& gamma, int channel)
{
    if (channel == 0) return gamma.r;
    if (channel == 1) return gamma.g;
    return gamma.b;
}

RgbValue scaleSaturation(const RgbValue& rgb, double saturation)
{
    LchValue lch = rgbToLch(rgb);
    lch.chroma *= saturation;
    return lchToRgb(lch);
}

// Clamp to 0..1 and round to a byte; a value that is not a number gives 0.
uint8_t toByte(double value)
{
    if (!(value > 0.0)) return 0;
    if (value >= 1.0) return 255;
    // Adding 0.5 makes the truncating cast round: 0.5 becomes 127.5, then 128.
    return static_cast<uint8_t>(static_cast<int>(value * 255.0 + 0.5));
}

double fromByte(uint8_t value)
{
    return value / 255.0;
}

}  // namespace

bool ColorCorrection::isIdentity() const
{
    // The test is exact, and a changed bias counts even at contrast 0, although sigmoidContrast
    // then returns its input.
    return gamma == ColorGamma{} && contrast.contrast == 0.0 && contrast.bias == 0.5 && saturation == 1.0;
}

bool isValidColorGamma(double gamma)
{
    return withinRange(gamma, 0.01, 100.0);
}

bool isValidColorContrast(double contrast)
{
    return withinRange(contrast, -10.0, 100.0);
}

bool isValidColorBias(double bias)
{
    return withinRange(bias, 0.0, 1.0);
}

bool isValidColorSaturation(double saturation)
{
    return withinRange(saturation, 0.0, 100.0);
}

bool isValidColorCorrection(const ColorCorrection& correction)
{
    return isValidColorGamma(correction.gamma.r) && isValidColorGamma(correction.gamma.g) &&
           isValidColorGamma(correction.gamma.b) && isValidColorContrast(correction.contrast.contrast) &&
           isValidColorBias(correction.contrast.bias) && isValidColorSaturation(correction.saturation);
}

LchValue rgbToLch(const RgbValue& rgb)
{
    const double r = linearFromSrgb(rgb.red);
    const double g = linearFromSrgb(rgb.green);
    const double b = linearFromSrgb(rgb.blue);
    const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.072175 * b;
    const double z = 0.0193339 * r + 0.119192 * g + 0.9503041 * b;
    // Dividing by the reference white brings white to 1 on each axis, hence lightness 116 - 16 =
    // 100 and chroma near 0.
    const double fx = labCompand(x / kWhiteX);
    const double fy = labCompand(y / kWhiteY);
    const double fz = labCompand(z / kWhiteZ);
    const double aStar = 500.0 * (fx - fy);
    const double bStar = 200.0 * (fy - fz);
    double hue = std::atan2(bStar, aStar);
    // atan2 answers from -pi to pi; a negative angle gains a full turn, so -pi/2 becomes 3 pi/2.
    if (hue < 0.0) hue += 2.0 * std::numbers::pi;
    return {116.0 * fy - 16.0, std::sqrt(aStar * aStar + bStar * bStar), hue};
}

RgbValue lchToRgb(const LchValue& lch)
{
    double aStar = lch.chroma * std::cos(lch.hue);
    double bStar = lch.chroma * std::sin(lch.hue);
    // A chroma or hue that is not a number would spread to all three channels; with both parts at
    // 0 the colour becomes a grey of the same lightness.
    if (std::isnan(aStar)) aStar = 0.0;
    if (std::isnan(bStar)) bStar = 0.0;
    const double fy = (lch.lightness + 16.0) / 116.0;
    const double x = kWhiteX * labExpand(fy + aStar / 500.0);
    const double y = kWhiteY * labExpand(fy);
    const double z = kWhiteZ * labExpand(fy - bStar / 200.0);
    const double r = 3.2404542 * x - 1.5371385 * y - 0.4985314 * z;
    const double g = -0.969266 * x + 1.8760108 * y + 0.041556 * z;
    const double b = 0.0556434 * x - 0.2040259 * y + 1.0572252 * z;
    // Colours that do not fit sRGB come out below 0 or above 1 here; toByte clamps them later.
    return {srgbFromLinear(r), srgbFromLinear(g), srgbFromLinear(b)};
}

double adjustChannelTone(const ColorCorrection& correction, int channel, double value)
{
    // Contrast comes before gamma; swapping the two curves would give other tones.
    value = sigmoidContrast(value, correction.contrast.contrast, correction.contrast.bias);
    // The gamma is the exponent itself: 2 turns 0.5 into 0.25, so values above 1 darken.
    const double gamma = channelGamma(correction.gamma, channel);
    // The inverse contrast curve can land a hair below 0, where a fractional
    // power has no real value.
    if (gamma != 1.0) value = std::pow(std::max(value, 0.0), gamma);
    return value;
}

void correctPixel(const ColorCorrection& correction, uint8_t& red, uint8_t& green, uint8_t& blue)
{
    if (correction.isIdentity()) return;
    RgbValue rgb{adjustChannelTone(correction, 0, fromByte(red)), adjustChannelTone(correction, 1, fromByte(green)),
                 adjustChannelTone(correction, 2, fromByte(blue))};
    if (correction.saturation != 1.0) rgb = scaleSaturation(rgb, correction.saturation);
    red = toByte(rgb.red);
    green = toByte(rgb.green);
    blue = toByte(rgb.blue);
}

ColorCorrector::ColorCorrector(const ColorCorrection& correction) : correction_(correction)
{
    for (int channel = 0; channel < 3; ++channel) {
        for (int value = 0; value < 256; ++value) {
            const double tone = adjustChannelTone(correction_, channel, fromByte(static_cast<uint8_t>(value)));
            // The unrounded tone is kept beside the byte, so that the saturation step starts from
            // full precision and rounds once, at its end.
            tones_[channel][value] = tone;
            bytes_[channel][value] = toByte(tone);
        }
    }
}

void ColorCorrector::correct(uint8_t& red, uint8_t& green, uint8_t& blue) const
{
    if (!usesSaturation()) {
        red = bytes_[0][red];
        green = bytes_[1][green];
        blue = bytes_[2][blue];
        return;
    }
    const RgbValue rgb = scaleSaturation({tones_[0][red], tones_[1][green], tones_[2][blue]}, correction_.saturation);
    red = toByte(rgb.red);
    green = toByte(rgb.green);
    blue = toByte(rgb.blue);
}

uint8_t ColorCorrector::correctChannel(int channel, uint8_t red, uint8_t green, uint8_t blue) const
{
    if (!usesSaturation()) {
        const uint8_t value = channel == 0 ? red : channel == 1 ? green : blue;
        // channel indexes the table directly and must be 0, 1 or 2.
        return bytes_[channel][value];
    }
    // The three colours are this function's own copies, so the caller's bytes stay as they were.
    // All three are needed because saturation mixes them.
    correct(red, green, blue);
    return channel == 0 ? red : channel == 1 ? green : blue;
}

void applyColorCorrection(const ColorCorrection& correction, uint8_t* red, uint8_t* green, uint8_t* blue,
                          size_t pixelCount)
{
    if (correction.isIdentity()) return;
    // Building the tables costs 768 curve evaluations, spent once here whatever pixelCount is.
    const ColorCorrector corrector(correction);
    for (size_t i = 0; i < pixelCount; ++i) corrector.correct(red[i], green[i], blue[i]);
}
