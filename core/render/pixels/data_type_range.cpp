// Value ranges of GDAL data types.

#include "render/pixels/data_type_range.h"

#include <limits>

// Picks the limits by a switch on the type. The lower float limit is the negated maximum, because
// numeric_limits<float>::min() is the smallest positive normal value; callers should initialise
// *out for unlisted types.
void dataTypeRange(GDALDataType type, DataRange* out)
{
    constexpr double kFloatLimit = std::numeric_limits<float>::max();
    switch (type) {
    case GDT_Byte: *out = {0.0, 255.0}; break;
    case GDT_UInt16: *out = {0.0, 65535.0}; break;
    case GDT_Int16: *out = {-32768.0, 32767.0}; break;
    case GDT_UInt32: *out = {0.0, 4294967295.0}; break;
    case GDT_Int32: *out = {-2147483648.0, 2147483647.0}; break;
    case GDT_Float32:
    case GDT_Float64: *out = {-kFloatLimit, kFloatLimit}; break;
    default: break;
    }
}
