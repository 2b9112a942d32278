#pragma once
// Colour correction of 8-bit RGB pixels: a sigmoidal contrast around a bias,
// a gamma per channel and a saturation change in CIE LCh space.

#include <array>
#include <cstddef>
#include <cstdint>

#include "job/options/option_types.h"

// The colour values of one job or one input. The defaults change nothing.
struct ColorCorrection {
    ColorGamma gamma;
    ColorContrast contrast;
    double saturation = 1.0;

    // All gammas 1, contrast 0, bias 0.5 and saturation 1.
    bool isIdentity() const;
    bool operator==(const ColorCorrection&) const = default;
};

// Accepted ranges, bounds included; a value that is not a number is refused.
bool isValidColorGamma(double gamma);            // 0.01 .. 100
bool isValidColorContrast(double contrast);      // -10 .. 100
bool isValidColorBias(double bias);              // 0 .. 1
bool isValidColorSaturation(double saturation);  // 0 .. 100
bool isValidColorCorrection(const ColorCorrection& correction);

// sRGB channel values, nominally 0..1.
struct RgbValue {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
};

// CIE 1976 L*C*h for the D65 white: lightness 0..100, chroma, hue 0..2 pi.
struct LchValue {
    double lightness = 0.0;
    double chroma = 0.0;
    double hue = 0.0;
};

LchValue rgbToLch(const RgbValue& rgb);
RgbValue lchToRgb(const LchValue& lch);

// Contrast and gamma of one channel on a value 0..1 (no clamping, no rounding).
double adjustChannelTone(const ColorCorrection& correction, int channel, double value);

// The whole correction of one pixel, computed directly from the formulas.
void correctPixel(const ColorCorrection& correction, uint8_t& red, uint8_t& green, uint8_t& blue);

// A correction prepared for many pixels: the tone curve of each channel for
// the 256 byte values, and when the saturation is 1 the finished output bytes.
// Results are byte-identical to correctPixel.
class ColorCorrector {
public:
    explicit ColorCorrector(const ColorCorrection& correction);

    const ColorCorrection& correction() const { return correction_; }
    bool usesSaturation() const { return correction_.saturation != 1.0; }

    void correct(uint8_t& red, uint8_t& green, uint8_t& blue) const;
    // The corrected value of one channel (0 red, 1 green, 2 blue); the other
    // two channels are read only when the saturation changes.
    uint8_t correctChannel(int channel, uint8_t red, uint8_t green, uint8_t blue) const;

private:
    ColorCorrection correction_;
    std::array<std::array<double, 256>, 3> tones_{};
    std::array<std::array<uint8_t, 256>, 3> bytes_{};
};

// Corrects the red, green and blue planes of `pixelCount` pixels in place.
void applyColorCorrection(const ColorCorrection& correction, uint8_t* red, uint8_t* green, uint8_t* blue,
                          size_t pixelCount);
