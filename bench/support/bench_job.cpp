// Engine set-up shared by the benchmarks and the re-encoding tool.

#include "support/bench_job.h"

#include "job/format_options.h"
#include "job/options/argument_cursor.h"

namespace bench {

bool initialiseEngine()
{
    static const bool initialised = [] {
        ErrorInfo error;
        return initGdalEnvironment(&error) == 0;
    }();
    return initialised;
}

bool applyFormatOptions(TilingJob& job, const std::vector<std::string>& words)
{
    ArgumentCursor cursor(words);
    ErrorInfo error;
    while (!cursor.atEnd()) {
        if (parseFormatOptions(cursor, job, &error) != 1 || hasError(&error)) return false;
    }
    return true;
}

}  // namespace bench
