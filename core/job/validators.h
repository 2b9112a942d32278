#pragma once
// Pure validators of option values: true when the value is acceptable.

#include <gdal.h>

#include "job/options/option_types.h"

bool isValidRgbColor(int r, int g, int b);
bool isValidRgbColor(const RgbColor& color);
bool isValidDataRange(double min, double max, GDALDataType type);
// The value range of a raster sample type that a data scale may use; false
// for types raster inputs refuse.
bool dataTypeRange(GDALDataType type, double* low, double* high);
bool isValidGcpTransformKind(int kind);
bool isValidGroupBase(int base);
bool isValidGroupIncrement(int increment);
bool isValidJpegQuality(int quality);
bool isValidQuantQuality(int quality);
bool isValidQuantSpeed(int speed);
bool isResamplingSupported(int resampling);
// A tile's width and height: even numbers from kMinTileSide to kMaxTileSide.
inline constexpr int kMinTileSide = 16;
inline constexpr int kMaxTileSide = 4096;
bool isValidTileSize(int width, int height);
bool isValidTileAddress(int z, int x, int y);
bool isValidVectorTileExtent(int extent);
bool isValidWebpQuality(int quality);
bool isValidWebpMethod(int method);
bool isValidZoomRange(const ZoomRange& range);
bool isValidThreadCount(int threads);
bool isValidPercent(int percent);  // 1..100
