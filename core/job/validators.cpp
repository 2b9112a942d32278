/*
 * Decides whether single option values and small groups of them are acceptable. Most checks reduce
 * to an inclusive range test, some with an added test for even numbers or powers of two. No state
 * is kept between calls; the resampling check also asks the GDAL library in use for its version.
 */
#include "job/validators.h"

#include <cstdlib>

namespace {

bool inRange(long long value, long long low, long long high)
{
    return value >= low && value <= high;
}

// A power of two has a single bit set, which value & (value - 1) clears: 64 & 63 is 0, but 96 & 95
// is 64. Zero would pass that test, so low must be at least 1.
bool isPowerOfTwoBetween(int value, int low, int high)
{
    return inRange(value, low, high) && (value & (value - 1)) == 0;
}

}  // namespace

bool isValidRgbColor(int r, int g, int b)
{
    // Compared as unsigned, so negative components fail.
    return static_cast<unsigned>(r) <= 255 && static_cast<unsigned>(g) <= 255 &&
           static_cast<unsigned>(b) <= 255;
}

bool isValidRgbColor(const RgbColor& color)
{
    return isValidRgbColor(color.r, color.g, color.b);
}

bool dataTypeRange(GDALDataType type, double* low, double* high)
{
    switch (type) {
    case GDT_Byte: *low = 0; *high = 255; return true;
    case GDT_UInt16: *low = 0; *high = 65535; return true;
    case GDT_Int16: *low = -32768; *high = 32767; return true;
    case GDT_UInt32: *low = 0; *high = 4294967295.0; return true;
    case GDT_Int32: *low = -2147483648.0; *high = 2147483647.0; return true;
    // Both floating-point types share one pair of limits, so a bound of 1e39 is refused for
    // Float64 as well.
    case GDT_Float32:
    case GDT_Float64:
        *low = -3.4028234663852886e38;
        *high = 3.4028234663852886e38;
        return true;
    default:
        return false;  // raster inputs refuse other types
    }
}

bool isValidDataRange(double min, double max, GDALDataType type)
{
    double low = 0.0;
    double high = 0.0;
    // The negated comparison refuses NaN along with a reversed range; min equal to max is
    // accepted. The type's limits are read only after dataTypeRange() has filled them.
    if (!(min <= max) || !dataTypeRange(type, &low, &high)) return false;
    return min >= low && max <= high;
}

bool isValidGcpTransformKind(int kind) { return inRange(kind, 0, 3); }
bool isValidGroupBase(int base) { return isPowerOfTwoBetween(base, 32, 256); }
bool isValidGroupIncrement(int increment) { return isPowerOfTwoBetween(increment, 4, 128); }
bool isValidJpegQuality(int quality) { return inRange(quality, 10, 95); }
bool isValidQuantQuality(int quality) { return inRange(quality, 1, 100); }
bool isValidQuantSpeed(int speed) { return inRange(speed, 1, 10); }
bool isValidWebpQuality(int quality) { return inRange(quality, 0, 100); }
bool isValidWebpMethod(int method) { return inRange(method, 0, 6); }
bool isValidThreadCount(int threads) { return threads >= 1; }
bool isValidPercent(int percent) { return inRange(percent, 1, 100); }

bool isResamplingSupported(int resampling)
{
    if (!inRange(resampling, 0, 5)) return false;
    if (resampling < 4) return true;
    // Average and mode resampling need GDAL 1.10 or later.
    return std::atoi(GDALVersionInfo("VERSION_NUM")) > 1099999;
}

bool isValidTileSize(int width, int height)
{
    return inRange(width, kMinTileSide, kMaxTileSide) && inRange(height, kMinTileSide, kMaxTileSide) &&
           width % 2 == 0 && height % 2 == 0;
}

// Zoom z has 2^z tiles a side, so at zoom 3 x and y run from 0 to 7. The zoom is checked first
// because shifting by a negative count is undefined.
bool isValidTileAddress(int z, int x, int y)
{
    if (!inRange(z, 0, 27)) return false;
    const long long side = 1LL << z;
    return x >= 0 && y >= 0 && x < side && y < side;
}

bool isValidVectorTileExtent(int extent)
{
    return inRange(extent, 512, 16384) && extent % 2 == 0;
}

// Only absolute ends are checked against the limits 0 and 27, and the two are compared only when
// both are absolute. Equal ends pass as a range of one zoom.
bool isValidZoomRange(const ZoomRange& range)
{
    const bool minAbsolute = range.min.kind == ZoomValue::Absolute;
    const bool maxAbsolute = range.max.kind == ZoomValue::Absolute;
    if (minAbsolute && range.min.value < 0) return false;
    if (maxAbsolute && range.max.value > 27) return false;
    if (minAbsolute && maxAbsolute && range.max.value < range.min.value) return false;
    return true;
}
