/*
 * Writes the report as plain text to one stream in a fixed order: the blank form, the machine's
 * facts, the job's counts and output, its global arguments, a description of each input, then the
 * full argument text. The job is only read. A missing output path, argument text or raster
 * description does not stop it: the sections after it still follow.
 */
#include "engine/problem_report.h"

#include <gdal.h>

#include <string>

#include "job/base/utilities.h"
#include "job/reports/info_report.h"
#include "job/tasks/task_file.h"
#include "job/tiling_job.h"
#include "render/describe/disk_volumes_report.h"
#include "render/platform/platform.h"

namespace {

void printForm(FILE* out)
{
    std::fputs("\nTitle: \nEmail: \n", out);
    std::fputs("What steps will reproduce the problem?\n1. \n2. \n3. \n\n", out);
    std::fputs("What is the expected output? What do you see instead?\n\n\n\n", out);
    std::fputs("Please provide any additional information below.\n\n\n\n", out);
    std::fputs("What version of the product are you using? On what operating system?\n", out);
}

void printSystem(FILE* out)
{
    std::fprintf(out, "  Velmora Engine %s [%s] built on %s\n", VELMORA_FULL_VERSION, VELMORA_SOURCE_REVISION,
                 __DATE__);
    std::fprintf(out, "  Operating System: %s\n", operatingSystemName().c_str());
    std::fprintf(out, "  Total size of memory: %s\n",
                 formatByteSize(static_cast<double>(physicalMemorySize())).c_str());
    std::string temporary;
    chooseWorkingTempDirectory(&temporary);
    std::fprintf(out, "  System temporary location: %s\n", temporary.c_str());
    std::fprintf(out, "  GDAL package: %s\n", GDALVersionInfo("--version"));
    std::fprintf(out, "  Disk volumes:\n%s\n\n", diskVolumesReport().c_str());
}

// TaskFile turns the job back into text, either its global part or the whole of it. A nonzero
// result puts one line in place of the text, and the caller carries on with the next section.
void printArguments(const TilingJob& job, bool globalOnly, FILE* out)
{
    std::string text;
    ErrorInfo error;
    const int written = globalOnly ? TaskFile::globalText(job, &text, &error) : TaskFile::toText(job, &text, &error);
    if (written != 0) {
        // A null message becomes an empty string, since passing null to %s is undefined.
        std::fprintf(out, "Cannot get arguments: %s\n", errorMessage(&error) ?: "");
        return;
    }
    std::fputs(text.c_str(), out);
}

}  // namespace

void printProblemReport(const TilingJob& job, FILE* out)
{
    printForm(out);
    printSystem(out);
    std::fprintf(out, "Total input maps: %d\n", job.inputCount());
    std::fprintf(out, "Total num of arguments: %d\n", job.runFlags().argumentCount);
    std::string output;
    if (job.outputPath(&output) == 0) std::fprintf(out, "Output directory: %s\n", output.c_str());
    std::fputs("\nGlobal arguments:\n", out);
    printArguments(job, true, out);
    std::fputs("\n\n", out);
    for (int i = 0; i < job.inputCount(); ++i) {
        // An input without a report still gets its heading, so the numbers keep matching the order
        // of the inputs; they start at 1, so input 0 is "1. file:".
        const std::optional<std::string> report = printRasterInfo(*job.input(i));
        std::fprintf(out, "%d. file:\n%s\n", i + 1, report ? report->c_str() : "");
    }
    std::fputs("\n\nCommand line arguments:\n", out);
    printArguments(job, false, out);
    std::fflush(out);
}
