#pragma once
// The reference the pyramid tests compare tiles with: GDAL's gdalwarp (its
// library form) run into the box of one tile, and tiles read back as RGBA.

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // row by row, four bytes a pixel
    bool ok() const { return width > 0 && rgba.size() == static_cast<size_t>(width) * height * 4; }
    uint8_t at(int x, int y, int band) const { return rgba[(static_cast<size_t>(y) * width + x) * 4 + band]; }
};

// gdalwarp -t_srs `targetSrs` -te west south east north -ts size size
// -dstalpha `extra`... of `input`, as RGBA (a grey input repeats its band).
RgbaImage gdalwarpBox(const std::string& input, const std::string& targetSrs, double west, double south,
                      double east, double north, int size, const std::vector<std::string>& extra = {});

// A tile file (any format GDAL reads) as RGBA; a tile without alpha is opaque.
// Empty when the file does not open.
RgbaImage readRgba(const std::string& path);

// The pixels where the two images disagree: one covered (alpha above 127)
// and the other not, or both covered with a colour channel further apart
// than `tolerance`. Images of different sizes disagree everywhere.
int disagreeingPixels(const RgbaImage& a, const RgbaImage& b, int tolerance);

// The pixels with alpha above 127.
int coveredPixels(const RgbaImage& image);

// What is wrong with the tile file `tile` against gdalwarp's warp of its box:
// where `reference` covers nothing the tile is missing or covers nothing
// either; elsewhere it is there and disagrees (tolerance 3) in at most
// `allowed` pixels. Empty when all is right.
std::string tileAgainstWarp(const std::string& tile, const RgbaImage& reference, int allowed);

}  // namespace fixtures
