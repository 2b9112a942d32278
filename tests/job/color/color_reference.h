#pragma once
// The colour correction of one pixel written out a second time, step by step
// from the published formulas and nothing of the code under test, as the
// expected values of the colour tests.

#include <algorithm>
#include <array>
#include <cmath>

#include "job/color/color_correction.h"

namespace color_reference {

inline double sigmoid(double v, double c, double m)
{
    if (c == 0) return v;
    const double a = c * m;
    const double s0 = 1 / (std::exp(a) + 1);
    const double s1 = 1 / (std::exp(a - c) + 1);
    if (c > 0) return (1 / (std::exp((m - v) * c) + 1) - s0) / (s1 - s0);
    return (a - std::log(1 / (v * s1 - v * s0 + s0) - 1)) / c;
}

inline double linear(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

inline double companded(double v)
{
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

inline double labF(double t)
{
    return t > 0.008856451679035631 ? std::pow(t, 1.0 / 3) : t / 0.12841854934601665 + 0.13793103448275862;
}

inline double labFInverse(double t)
{
    return t > 0.20689655172413793 ? t * t * t : (t - 0.13793103448275862) * 0.12841854934601665;
}

// Multiplies the CIE chroma of an sRGB colour (channels 0..1) by `factor`.
inline std::array<double, 3> scaleChroma(const std::array<double, 3>& rgb, double factor)
{
    const double r = linear(rgb[0]), g = linear(rgb[1]), b = linear(rgb[2]);
    const double fx = labF((0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047);
    const double fy = labF(0.2126729 * r + 0.7151522 * g + 0.072175 * b);
    const double fz = labF((0.0193339 * r + 0.119192 * g + 0.9503041 * b) / 1.08883);
    const double lightness = 116 * fy - 16;
    const double chroma = std::hypot(500 * (fx - fy), 200 * (fy - fz)) * factor;
    const double hue = std::atan2(200 * (fy - fz), 500 * (fx - fy));
    const double aStar = chroma * std::cos(hue), bStar = chroma * std::sin(hue);
    const double y0 = (lightness + 16) / 116;
    const double x = 0.95047 * labFInverse(y0 + aStar / 500);
    const double y = labFInverse(y0);
    const double z = 1.08883 * labFInverse(y0 - bStar / 200);
    return {companded(3.2404542 * x - 1.5371385 * y - 0.4985314 * z),
            companded(-0.969266 * x + 1.8760108 * y + 0.041556 * z),
            companded(0.0556434 * x - 0.2040259 * y + 1.0572252 * z)};
}

// Contrast, the gamma of each channel, saturation, then bytes rounded half up.
inline std::array<int, 3> correct(const ColorCorrection& settings, int red, int green, int blue)
{
    const double gammas[3] = {settings.gamma.r, settings.gamma.g, settings.gamma.b};
    const int bytes[3] = {red, green, blue};
    std::array<double, 3> v{};
    for (int k = 0; k < 3; ++k) {
        v[k] = sigmoid(bytes[k] / 255.0, settings.contrast.contrast, settings.contrast.bias);
        if (gammas[k] != 1) v[k] = std::pow(std::max(v[k], 0.0), gammas[k]);
    }
    if (settings.saturation != 1) v = scaleChroma(v, settings.saturation);
    std::array<int, 3> out{};
    for (int k = 0; k < 3; ++k) out[k] = static_cast<int>(std::clamp(v[k], 0.0, 1.0) * 255 + 0.5);
    return out;
}

}  // namespace color_reference
