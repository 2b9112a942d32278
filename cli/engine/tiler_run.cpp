/*
 * Takes the tiler from the command line to its exit status. The version, the usage text and GDAL's
 * general options are dealt with before a job exists. Then the job is created, its callbacks are
 * set, and parsing, preparing and running follow, each only when the step before returned 0.
 * Progress reports feed the record of leftovers, the printer and the cancel line, while a single
 * error record passes through the steps and is printed between them.
 */
#include "engine/tiler_run.h"

#include <cpl_string.h>
#include <gdal.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/interrupts.h"
#include "engine/problem_report.h"
#include "engine/run_leftovers.h"
#include "engine/tiler_console.h"
#include "job/options/option_parser.h"
#include "job/tiling_job.h"
#include "render/sqlite/named_store_bound.h"
#include "velmora_config.h"

namespace {

bool isHelp(const char* argument) { return !std::strcmp(argument, "-help") || !std::strcmp(argument, "--help"); }

bool isVersion(const char* argument)
{
    return !std::strcmp(argument, "-version") || !std::strcmp(argument, "--version");
}

// "--gdal_version" and its kind become GDAL's own "--version" and so on.
void translateGdalInformationOption(std::vector<char*>& arguments, std::string& replaced)
{
    // Two or three entries are the program name, the option and perhaps its value. The terminating
    // null must not be in the list yet, as it would be counted.
    if (arguments.size() < 2 || arguments.size() > 3) return;
    static const char* const kOptions[] = {"--gdal_version", "--gdal_help-general", "--gdal_format",
                                           "--gdal_formats"};
    for (const char* option : kOptions) {
        if (std::strcmp(arguments[1], option) != 0) continue;
        // The text after the 7 characters of "--gdal_" is kept, so "--gdal_formats" becomes
        // "--formats". The argument list then points into `replaced`, which must therefore outlive
        // it unchanged.
        replaced = std::string("--") + (option + std::strlen("--gdal_"));
        arguments[1] = replaced.data();
        if (replaced == "--format" && arguments.size() == 2) {
            std::fputs("ERROR: --gdal_format option given without a format code.\n", stderr);
            std::fputs("  --gdal_format gtiff\n", stderr);
        }
        return;
    }
}

}  // namespace

int runTiler(int argc, char** argv, const TilerJobHook& prepareJob)
{
    // Answered before the GDAL environment is set up, so it works even where that fails.
    if (argc == 2 && isVersion(argv[1])) {
        std::printf("%s\n", VELMORA_VERSION_TEXT);
        return 0;
    }
    ErrorInfo error;
    const int environment = initGdalEnvironment(&error);
    printPendingError(&error);
    if (environment != 0) return 1;
    if (argc == 1 || (argc == 2 && isHelp(argv[1]))) {
        printTilerUsage();
        return 0;
    }

    std::vector<char*> arguments(argv, argv + argc);
    std::string replaced;
    translateGdalInformationOption(arguments, replaced);
    arguments.push_back(nullptr);
    char** processed = arguments.data();
    const int count = GDALGeneralCmdLineProcessor(argc, &processed, 0);
    if (count == 0) return 0;
    if (count < 0) {
        std::fputs("ERROR: Invalid or unsupported options\n", stderr);
        // GDAL gives a negative count for failure; with its sign turned it is the exit status, so
        // -1 ends with 1.
        return -count;
    }

    // GDAL reads a tile set's description whole: an input past the bound is
    // refused, named, before it opens it (also one a task file names), and
    // so is every file it reads (a VRT's source, a watermark, a cutline).
    installInputCheck(checkNamedStoreDescriptionBound);
    auto job = TilingJob::create();
    job->setInputCheck(checkNamedStoreDescriptionBound);
    const InterruptStop interrupts(*job, removeRunLeftovers);
    TilerProgressPrinter progress(*job);
    CancellationLine cancellation(*job, [] { return interruptRequested(); });
    job->setRunMadeCallback(recordRunMade);
    job->setProgressCallback([running = job.get(), &progress, &cancellation](int stage, double done, double total) {
        // Recorded before anything is printed, so that the bound's last step already has the
        // output's name should it run during the printing.
        followRunLeftovers(*running);
        progress.printTilerProgress(stage, done, total);
        if (stage == kStageFinished && interruptRequested()) {
            progress.endLine();
            cancellation.onProgress(stage);
        }
    });
    if (prepareJob) prepareJob(*job);
    progress.expectMachineLines(asksForProgressLines(count - 1, processed + 1));
    int result = parseArguments(*job, count - 1, processed + 1, &error);
    progress.expectMachineLines(false);  // from here on the parsed flag decides
    if (result == 0) {
        result = job->prepare(&error);
        printPendingError(&error);
        clearError(&error);
        // With the report flag the job is prepared but not run; the report further down is printed
        // whatever the result was.
        if (result == 0 && !job->runFlags().report) result = job->run(&error);
    }
    if (result != 0 && interruptRequested()) {
        progress.endLine();
        cancellation.afterRun(result);
    }
    // Set after the cancel line: any sooner, a bound that ran in between would end the process
    // with no word on the output.
    settleRunLeftovers();
    printPendingError(&error);
    clearError(&error);
    if (job->runFlags().report) {
        std::printf("\n\nReport (send by email to %s):\n", VELMORA_SUPPORT_EMAIL);
        printProblemReport(*job);
    }
    TilingJob::destroy(job);
    CSLDestroy(processed);
    return result;
}
