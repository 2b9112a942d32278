#pragma once
// Integer arithmetic shared by the pixel kernels: rounded division by 255 and
// the "over" operator on straight (not premultiplied) 8-bit colours.
//
// Over, with alphas as fractions of 255:
//   out_a = a_u + a_l (1 - a_u)
//   out_c = (c_u a_u + c_l a_l (1 - a_u)) / out_a      (0 when out_a is 0)
// Scaled by 255 x 255 the weights are whole numbers, so every result below is
// the exactly rounded value of the formula.

#include <cstdint>

// round(x / 255) for 0 <= x <= 65025 (any product of two bytes). Every
// intermediate fits 16 bits; keeping them 16-bit lets the vectoriser work on
// 16-bit lanes.
inline uint8_t divideBy255Rounded(uint16_t x)
{
    x = static_cast<uint16_t>(x + 128);
    return static_cast<uint8_t>(static_cast<uint16_t>(x + (x >> 8)) >> 8);
}

// `colour` over an opaque `under` with coverage `alpha`: the result is opaque.
inline uint8_t blendOverOpaque(uint16_t colour, uint16_t alpha, uint16_t under)
{
    return divideBy255Rounded(static_cast<uint16_t>(colour * alpha + under * static_cast<uint16_t>(255 - alpha)));
}

// The weights of one pixel of the upper layer (alpha au) over the lower layer
// (alpha al), all scaled by 255 x 255: total is out_a x 255 x 255 / 255.
struct OverWeights {
    uint32_t upper;
    uint32_t lower;
    uint32_t total;
};

inline OverWeights overWeights(uint32_t upperAlpha, uint32_t lowerAlpha)
{
    const uint32_t upper = upperAlpha * 255;
    const uint32_t lower = lowerAlpha * (255 - upperAlpha);
    return {upper, lower, upper + lower};
}

inline uint8_t overColour(uint32_t upperColour, uint32_t lowerColour, const OverWeights& weights)
{
    if (weights.total == 0) return 0;
    const uint32_t numerator = upperColour * weights.upper + lowerColour * weights.lower;
    return static_cast<uint8_t>((2 * numerator + weights.total) / (2 * weights.total));
}

inline uint8_t overAlpha(const OverWeights& weights)
{
    return divideBy255Rounded(static_cast<uint16_t>(weights.total));
}
