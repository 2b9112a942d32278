#pragma once
// Before a resumed run writes anything, its output must be an unfinished tile
// set of this same job: made by this system, of the same store flavour, and
// described (format and its arguments, profile, tiling system, zoom range,
// bounds) as this job would describe it. Tiles of two jobs never mix.

#include <string>

#include "job/base/error_info.h"

class TilingJob;

// The prepared job's output at `output`. A missing or empty output passes.
// 0, or -1 with the error naming the file and what differs; nothing is
// changed either way.
int checkResumableOutput(const TilingJob& job, const std::string& output, ErrorInfo* error);
