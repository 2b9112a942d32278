#pragma once
// One set of libimagequant attributes: quantises RGBA rows to a palette of at
// most 256 colours and remaps them to 8-bit indices.

#include <array>
#include <cstdint>

#include <png.h>

struct liq_attr;

// A palette as PNG stores it: PLTE colours and their alphas.
struct QuantizedPalette {
    std::array<png_color, 256> colors{};
    std::array<uint8_t, 256> alpha{};
    int count = 0;
};

class ImageQuantizer {
public:
    // Quality range (max(0, quality - 15), quality); speed 1..10.
    ImageQuantizer(int quality, int speed);
    ~ImageQuantizer();
    ImageQuantizer(const ImageQuantizer&) = delete;
    ImageQuantizer& operator=(const ImageQuantizer&) = delete;

    bool ready() const { return attributes_ != nullptr; }

    // Quantises height rows of width RGBA pixels and writes the index of
    // pixel i of row r to indexRows[r][i]; the RGBA rows are left unchanged.
    // 0 (LIQ_OK), or libimagequant's error code (positive), or -1 when the
    // attributes could not be created.
    int quantize(const uint8_t* const* rgbaRows, int width, int height, uint8_t* const* indexRows,
                 QuantizedPalette* palette);

    int errorCode() const { return errorCode_; }

private:
    liq_attr* attributes_ = nullptr;
    int errorCode_ = 0;
};
