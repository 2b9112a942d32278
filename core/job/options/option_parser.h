#pragma once
// The tiler's option language: global options, then input paths each followed
// by its own options.
//
// Sub-parsers look at the next argument and return 1 (consumed an option of
// theirs), 0 (not theirs, nothing consumed) or -1 (error, record filled).
// Option errors are domain 2 of the catalogue. Warnings are printed on the
// standard output, each beginning with a line feed, and never stop parsing.

#include <cstdint>
#include <string>

#include "job/base/error_info.h"
#include "job/format_options.h"
#include "job/options/argument_cursor.h"
#include "job/options/option_values.h"

class Input;
class TilingJob;

// How many inputs gave each of these options after their own path (each
// input counts at most once per option).
struct InputOptionCounters {
    int32_t srs = 0;
    int32_t nodata = 0;
    int32_t resampling = 0;
    int32_t zoom = 0;
    int32_t wo = 0;
};

// Resets the job (keeping the application-level options), records the
// argument count and parses the arguments. 0 or -1.
int parseArguments(TilingJob& job, int count, const char* const* arguments, ErrorInfo* error);

// The whole argument vector: global options, the output check, a WMTS
// source or the inputs with their options, then the "set only for" warnings.
// 0 (also when a callback stopped parsing) or -1.
int parseCommandLine(TilingJob& job, ArgumentCursor& cursor, ErrorInfo* error);

// Global options up to the first argument that is not one (left unconsumed),
// then the warnings about the combination of options. 0 or -1.
int parseGlobalOptions(TilingJob& job, ArgumentCursor& cursor, ErrorInfo* error);

// The older preset option used in this parse (such as "-uk_os"), empty when none.
struct DeprecatedPresetNote {
    std::string word;
};

// "-mercator", "-mercator@2x", "-garmin", "-gearth", "-raster", "-custom",
// "-preset n|name [variant]" and the older preset options.
int parseProfileOptions(ArgumentCursor& cursor, TilingJob& job, DeprecatedPresetNote* note,
                        ErrorInfo* error);

// The options of one input, up to the next input path. `input` null: a
// skipped input whose options are consumed without effect and whose errors
// carry no message. 0 at the end of the input's options, or -1.
int parseInputOptions(TilingJob& job, Input* input, ArgumentCursor& cursor,
                      InputOptionCounters& counters, ErrorInfo* error);

// "-vector_tile_size", "-vector_compress", "-vector_no_compress" and
// "-overviews_resampling" after an input path: options of the whole job,
// read as the global options read them. 1 consumed, 0 not one of them, -1.
int parseJobOptionAfterAnInput(TilingJob& job, ArgumentCursor& cursor, ErrorInfo* error);

// "-layer" blocks of a vector input: 0 when the next argument is not
// "-layer", else the number of sub-options read, 1 when cancelled, -1 on error.
int parseVectorLayerOptions(ArgumentCursor& cursor, TilingJob& job, Input* input, ErrorInfo* error);

// "-color_gamma", "-color_contrast", "-color_saturation" and "-color_vrt":
// for the job when `input` is null, else for the input; with `apply` 0 the
// values are consumed and dropped.
int parseColorOptions(ArgumentCursor& cursor, TilingJob& job, Input* input, int apply, ErrorInfo* error);
