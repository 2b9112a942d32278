#pragma once
// A tiling job set up for the benchmarks: GDAL initialised once, and the
// tile format chosen by its "-f" words.

#include <string>
#include <vector>

#include "job/tiling_job.h"

namespace bench {

// Initialises GDAL and the tiling core once per process; false on failure.
bool initialiseEngine();

// Applies format options given as command-line words ("-f", "png32", ...)
// to the job; false when they do not parse.
bool applyFormatOptions(TilingJob& job, const std::vector<std::string>& words);

}  // namespace bench
