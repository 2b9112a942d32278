#pragma once
// The value range of a GDAL data type, used to bound no-data values.

#include <gdal.h>

#include "job/inputs/input.h"

// Byte 0..255, UInt16 0..65535, Int16 -32768..32767, UInt32 0..4294967295,
// Int32 -2147483648..2147483647; Float32 and Float64 both the single-precision
// limits +-3.4028234663852886e+38. Any other type leaves *out unchanged.
void dataTypeRange(GDALDataType type, DataRange* out);
