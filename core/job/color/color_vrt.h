#pragma once
// Colour correction inside an in-memory VRT: three GDAL derived-band pixel
// functions, one per output channel. The colour values travel with each band
// as pixel-function arguments, so every VRT carries its own job's values.

#include <array>
#include <string>
#include <vector>

#include <cpl_string.h>
#include <gdal.h>

#include "job/color/color_correction.h"

// Registered names of the pixel functions, by channel (0 red, 1 green, 2 blue).
inline constexpr std::array<const char*, 3> kColorCorrectFunctionNames = {
    "ColorCorrectFunctionRed", "ColorCorrectFunctionGreen", "ColorCorrectFunctionBlue"};

// The pixel-function arguments as "name=value" texts: gamma_r, gamma_g,
// gamma_b, contrast, bias and saturation, each with 17 significant digits.
std::vector<std::string> colorCorrectionArguments(const ColorCorrection& correction);

// Reads the pixel-function arguments; a missing one keeps its default. 0, or
// -1 when a value is not a number or is outside its range.
int colorCorrectionFromArguments(CSLConstList arguments, ColorCorrection* correction);

// The body of the three pixel functions: produces `channel` from exactly three
// sources (red, green, blue; pixel (row, column) at row x width + column, of
// `sourceType`, whose low byte is the channel value) into `output` at the
// given spacings, converted to `outputType`. CE_Failure for another number of
// sources, a missing source, an unknown source type or a channel outside 0..2.
CPLErr colorCorrectPixels(void** sources, int sourceCount, void* output, int width, int height,
                          GDALDataType sourceType, GDALDataType outputType, int pixelSpacing, int lineSpacing,
                          int channel, const ColorCorrection& correction);

// Registers the three pixel functions with GDAL, once per process; safe to
// call from several threads.
void initColorCorrection();

// Appends three 8-bit derived bands (bands 1, 2, 3 of a fresh VRT) that run
// the pixel functions with `correction` as their arguments and read their
// sources as bytes. Each band then needs the red, green and blue sources, in
// that order. 0, or -1 when `vrt` is not a VRT dataset or a value is invalid.
int addColorCorrectionBands(GDALDatasetH vrt, const ColorCorrection& correction);
