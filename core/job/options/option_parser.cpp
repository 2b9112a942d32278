// The top level of the option language: global options, then the inputs.

#include "job/options/option_parser.h"

#include <string>

#include "job/inputs/input.h"
#include "job/job_callbacks.h"
#include "job/options/console_output.h"
#include "job/tiling_job.h"
#include "render/platform/thread_locale.h"

namespace {

// A WMTS source takes no inputs; it needs a zoom range and an area instead.
int checkWmtsSource(TilingJob& job, ArgumentCursor& cursor, ErrorInfo* error)
{
    if (job.zoomRange(nullptr) != 0) {
        setError(error, 2, 38);
        return -1;
    }
    if (job.wmtsBbox(nullptr) != 0) {
        setError(error, 2, 39);
        return -1;
    }
    reportProgress(job, kStageOpening, cursor.count(), cursor.count());
    return 0;
}

// Without an output: when "-o" comes later, the global options ended early
// at an argument that is none of them (an unknown word, or a value its
// option did not take), and that argument is what to name.
void reportMissingOutput(ArgumentCursor rest, ErrorInfo* error)
{
    const std::string stopper = rest.atEnd() ? std::string() : rest.current();
    while (!rest.atEnd()) {
        if (rest.match("-o")) {
            setError(error, 2, 5, stopper);
            return;
        }
        std::string skipped;
        rest.nextString(&skipped);
    }
    setError(error, 2, 3);
}

// A warning an option left in the record (a refused watermark image in the
// graphical program, a data scale of Byte data) is shown once and cleared.
void printPendingWarning(ErrorInfo* error)
{
    if (!hasError(error)) return;
    printToConsole(formatText("\n%s\n", errorMessage(error)));
    clearError(error);
}

bool isMissingFile(const ErrorInfo& error)
{
    return error.domain == 3 && error.code == 0;
}

// Opens the next input and reads its options. 0 to go on, -1 to stop.
int parseOneInput(TilingJob& job, ArgumentCursor& cursor, InputOptionCounters& counters, ErrorInfo* error)
{
    std::string path;
    cursor.nextString(&path);
    ErrorInfo opening;
    Input* input = job.addInput(path, &opening);
    if (!input) {
        if (!job.frontEnd() || !isMissingFile(opening)) {
            swapError(error, &opening);
            return -1;
        }
        // The graphical program keeps the task and remembers what is missing.
        job.addInvalidInputPath(path);
        clearError(&opening);
    }
    printPendingWarning(&opening);
    printPendingWarning(error);  // left by the options of the input before
    if (parseInputOptions(job, input, cursor, counters, error) != 0 && input) {
        job.removeInput(input);
        return -1;
    }
    return 0;
}

// When only the last of several inputs gave an option that no global value
// covers, the user probably meant it for every input.
void printSetOnlyForWarnings(const TilingJob& job, const InputOptionCounters& counters)
{
    if (job.inputCount() < 2) return;
    const Input& last = *job.input(job.inputCount() - 1);
    const struct {
        const char* word;
        bool setByInput;
        bool setGlobally;
        int counter;
    } options[] = {
        {"-srs", last.explicitSrs(nullptr) == 0, job.srs(nullptr) == 0, counters.srs},
        {"-nodata", last.explicitNodata(nullptr) == 0, job.nodata(nullptr) == 0, counters.nodata},
        {"-resampling", last.explicitResampling(nullptr) == 0, job.resampling(nullptr) == 0, counters.resampling},
        {"-zoom", last.explicitZoomRange(nullptr) == 0, job.zoomRange(nullptr) == 0, counters.zoom},
        {"-wo", last.explicitWarpOptions(nullptr) == 0, job.warpOptions(nullptr) == 0, counters.wo},
    };
    bool printed = false;
    for (const auto& option : options) {
        if (!option.setByInput || option.setGlobally || option.counter != 1) continue;
        printToConsole(formatText("\nWarning: %s set only for %s\n", option.word, last.path().c_str()));
        printed = true;
    }
    if (printed) printToConsole("\nSpecify options affecting all inputs before the first filename.\n");
}

}  // namespace

int parseArguments(TilingJob& job, int count, const char* const* arguments, ErrorInfo* error)
{
    // Numbers are read with decimal points whatever the caller's locale; the
    // process locale and other threads are left alone.
    const ThreadCLocale numericLocale;
    job.clear();
    job.runFlags().argumentCount = count;
    ArgumentCursor cursor(count, arguments);
    return parseCommandLine(job, cursor, error);
}

int parseCommandLine(TilingJob& job, ArgumentCursor& cursor, ErrorInfo* error)
{
    reportProgress(job, kStageOpening, 0, cursor.count());
    if (parseGlobalOptions(job, cursor, error) != 0) return -1;
    printPendingWarning(error);
    if (!job.frontEnd() && job.outputPath(nullptr) != 0) {
        reportMissingOutput(cursor, error);
        return -1;
    }
    if (job.wmtsUrl(nullptr) == 0) return checkWmtsSource(job, cursor, error);

    InputOptionCounters counters;
    while (!cursor.atEnd()) {
        if (isCancelled(job) || isLoadingInterrupted(job)) return 0;
        if (parseOneInput(job, cursor, counters, error) != 0) return -1;
    }
    printSetOnlyForWarnings(job, counters);
    if (!isCancelled(job)) reportProgress(job, kStageOpening, cursor.count(), cursor.count());
    return 0;
}
