#pragma once
// The image drawn over tiles by "-watermark".

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "job/base/error_info.h"

struct WatermarkImage {
    std::string path;
    std::string text;             // the text the image was rendered from, empty otherwise
    std::vector<uint8_t> pixels;  // width * height * 4, interleaved RGBA, top row first
    int width = 0;
    int height = 0;
};

constexpr int kWatermarkMinSize = 8;
constexpr int kWatermarkMaxSize = 256;

// Reads a 3- or 4-band image of 8..256 pixels each way; a 3-band image gets an
// opaque alpha. Null with the error filled on failure. Before GDAL opens it,
// the image and the files it reads get an input's checks (see
// refuseFilesBeforeOpening, with the installed input check): a file that
// would wait is refused with (1, 13), one the check refuses with its error.
std::shared_ptr<WatermarkImage> loadWatermarkImage(const std::string& path, const std::string& text,
                                                   ErrorInfo* error);

// The same image from pixels already in memory (a rendered text): width *
// height * 4 interleaved RGBA bytes, top row first, of the size a file's
// image may have. Null with the error filled otherwise.
std::shared_ptr<WatermarkImage> makeWatermarkImage(int width, int height, std::vector<uint8_t> pixels,
                                                   const std::string& text, ErrorInfo* error);
