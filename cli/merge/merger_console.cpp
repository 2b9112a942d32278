/*
 * Prints the merger's usage text, its progress lines and the line of a stopped merge. The progress
 * printer remembers the last stage and the spinner position between calls, so one object has to
 * serve a whole merge.
 */
#include "merge/merger_console.h"

#include <cmath>
#include <limits>

#include "job/base/utilities.h"

namespace {

constexpr const char* kUsageLines[] = {
    "USAGE: velmora-merge-mbtiles -help",
    "       velmora-merge-mbtiles [OPTION]... BASE.mbtiles DETAIL.mbtiles...",
    "OPTION:",
    "   [-P n] [-f [hybrid] jpg|png8|png8a|png24|png32|webp24|webp32]",
    "   [-jpeg_quality num] [-quant_quality num] [-quant_speed num]",
    "   [-webp_quality num] [-webp_alpha_quality num]",
    "   [-no_sparse] [-reencode]",
};

constexpr char kSpinner[] = "|/-\\";

}  // namespace

void printMergerUsage(FILE* out)
{
    for (const char* line : kUsageLines) std::fprintf(out, "%s\n", line);
}

void printMergeCancellation(const std::string& base, const std::vector<std::string>& details, int committed,
                            FILE* out)
{
    if (committed <= 0) {
        std::fprintf(out, "Cancelled: %s holds none of the details.\n", base.c_str());
    } else {
        std::string held;
        // Bounded by the list's size as well as by `committed`, so a larger count cannot read past
        // the end. With 2 committed out of a, b and c the text is "a, b".
        for (int i = 0; i < committed && i < static_cast<int>(details.size()); ++i)
            held += (i > 0 ? ", " : "") + details[i];
        std::fprintf(out, "Cancelled: %s holds the details merged before the stop: %s\n", base.c_str(),
                     held.c_str());
    }
    std::fflush(out);
}

void MergerProgressPrinter::printMergerProgress(int stage, double done, double total)
{
    // An empty previousStage_ differs from any stage, so the first progress line also follows a
    // line feed.
    if (previousStage_ != stage) {
        std::fputc('\n', out_);
        std::fflush(out_);
        previousStage_ = stage;
    }
    const int percent = truncatedPercent(done, total);
    // Stays blank at 100, which overwrites the last spinner character.
    char spinner = ' ';
    if (percent < 100) {
        spinner = kSpinner[spinnerPosition_];
        spinnerPosition_ = (spinnerPosition_ + 1) % 4;
    }
    std::fprintf(out_, "\rMerging %2d       %3d %% %c ", stage, percent, spinner);
    std::fflush(out_);
}
