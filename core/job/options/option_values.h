#pragma once
// Value syntaxes shared by several options of the command line.
//
// Readers return 1 and consume the value on success, 0 otherwise; a reader of
// one argument consumes nothing when it refuses.

#include <string>

#include "job/options/argument_cursor.h"
#include "job/options/option_types.h"
#include "job/schemes/bounds.h"

// "+2" {relative 2}, "-3" {relative -3}, "12" {absolute 12}. After the
// optional sign the argument must be base-10 digits only.
int parseZoomValue(ArgumentCursor& cursor, ZoomValue* out);

// Two zoom values. On 0 the first may have been consumed.
int parseZoomRange(ArgumentCursor& cursor, ZoomRange* out);

// "near" 0, "bilinear" 1, "cubic" 2, "cubic_spline" 3, "average" 4, "mode" 5.
int parseResamplingName(ArgumentCursor& cursor, int* out);
// The word of a resampling kind; empty for an unknown kind.
std::string resamplingWord(int resampling);

// A coordinate-system text (an authority code, a PROJ string or WKT),
// normalised to WKT by webMercatorSrsText. Nothing is consumed when GDAL
// cannot read it.
int parseSrsText(ArgumentCursor& cursor, std::string* wkt);

// Four numbers minX minY maxX maxY. On 0 some may have been consumed.
int parseBounds(ArgumentCursor& cursor, Bounds* out);
