#pragma once
// Decoders for the encoder tests: PNG, JPEG and WebP bytes back to pixels,
// with the header facts the tests check.

#include <cstdint>
#include <string>
#include <vector>

namespace decoding {

struct Png {
    bool ok = false;
    std::string error;
    int width = 0;
    int height = 0;
    int colorType = -1;
    int bitDepth = 0;
    int paletteSize = 0;
    std::vector<uint8_t> paletteAlpha;  // the tRNS entries of a palette image
    bool hasTrns = false;
    std::vector<std::string> textKeys;
    std::vector<std::string> textValues;
    std::vector<uint8_t> rgba;  // expanded to 8-bit RGBA
};
Png readPng(const std::vector<uint8_t>& bytes);

struct Jpeg {
    bool ok = false;
    std::string error;
    int width = 0;
    int height = 0;
    int components = 0;
    bool progressive = false;
    std::vector<uint8_t> rgba;  // alpha 255
};
Jpeg readJpeg(const std::vector<uint8_t>& bytes);

struct Webp {
    bool ok = false;
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    bool lossless = false;
    std::vector<uint8_t> rgba;
};
Webp readWebp(const std::vector<uint8_t>& bytes);

// "png", "jpeg", "webp" or "" from the signature.
std::string sniff(const std::vector<uint8_t>& bytes);

}  // namespace decoding
