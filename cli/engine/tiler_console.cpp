/*
 * Turns the state of a tiling run into console text. Each progress call picks its form anew: a
 * machine line complete in itself, or a human line rewritten in place and left open. Because of
 * that open line, endLine has to come before other text that should start on its own line. A stop
 * is reported through CancellationLine, whose two entry points share one flag so that the line
 * appears once, with its wording chosen by printCancellation.
 */
#include "engine/tiler_console.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "job/base/utilities.h"

#include "job/tiling_job.h"

namespace {

constexpr const char* kUsageLines[] = {
    "Velmora Engine " VELMORA_PRODUCT_VERSION,
    "",
    "USAGE: velmora-engine -help | --help | -version | --version",
    "       velmora-engine [TILING] [OPTION]... INPUT...",
    "TILING:",
    "    -mercator | -gearth | -garmin | -raster | -custom",
    "CUSTOM TILING PRESETS:",
    "    -preset (geodetic standard_grid | baidu | yandex",
    "             cz_jtsk | fr_rgf93 | nl_rdnew)",
    "    -preset (nz_nztm | uk_osgb | ch_lv95) zoom-group",
    "OPTION:",
    "   [-progress] [-keep_unfinished] [-resume]",
    "   [-bg r g b] [-cutline_proj path]",
    "   [-f [hybrid] jpg|png8|png8a|png8q|png8qa|png24|png32|webp24|webp32]",
    "   [-jpeg_quality num] [-quant_quality num] [-quant_speed num]",
    "   [-webp_quality num] [-webp_alpha_quality num]",
    "   [-webp_lossless] [-webp_lossy] [-webp_preset]",
    "   [-webp_preset default|picture|photo|drawing|icon|text]",
    "   [-sparse | -no_sparse] [-scale double] [-o path]",
    "   [-P n] [-store dir|mbtiles|geopackage] [-tile_size x y]",
    "   [-tiling_bbox minx miny maxx maxy] [-tiling_srs text]",
    "   [-tiling_resolution zoom resolution]",
    "   [-xyz | -tms | -quadkey | -zyx]",
    "   [-watermark path] [-work_dir path]",
    "   [-color_gamma r g b] [-color_contrast contrast bias] [-color_saturation saturation]",
    "   [-name string]",
    "   [-description string]",
    "   [-legend string]",
    "   [-attribution string]",
    "INPUT:",
    "   [-cutline path] [-cutline_proj path] [-cutline_wkt WKT]",
    "   [-resampling near|bilinear|cubic|cubic_spline|average|mode]",
    "   [-overviews_resampling near|average]",
    "   [-nodata embedded|global|r g b]",
    "   [-ignore_alpha]",
    "   [-srs embedded|global|text]",
    "   [-wo NAME=VALUE]",
    "   [-zoom min max]",
    "   [-georeference path]",
    "   [-bbox minx miny maxx maxy]",
    "   [-geotransform posX scaleX rotX posY rotY scaleY]",
    "   [-gcp x_pixel y_pixel easting northing [elevation]]",
    "   [-corners lng1 lat1 lng2 lat2 lng3 lat3]",
    "   [-tps | -order n]",
    "   [-b red -b green -b blue [-b alpha]]",
    "   [-band_desc red_desc -band_desc green_desc -band_desc blue_desc [-band_desc alpha_desc]]",
    "   [-data_scale [min] max]",
    "   [-vector_tile_size size]",
    "   [-vector_compress | -vector_no_compress]",
    "VECTOR INPUT:",
    "   [-srs embedded|global|text]",
    "   [-bbox minx miny maxx maxy]",
    "   [-zoom min max]",
    "   -layer src_name",
    "   [-zoom min max]",
    "   [-target output_name",
    "     [-zoom min max]",
    "     [-field output_name src_name]",
    "   ]",
    "DRIVER SETTINGS:",
    "   [-ecw_maxmem max_memory_percentage]",
};

// The position in printHumanLine wraps at 4 and so stops short of the string's terminating null;
// the length and that 4 must change together.
constexpr char kSpinner[] = "|/-\\";

const char* stageName(int stage)
{
    switch (stage) {
    case kStageOpening: return "Opening";
    case kStageWarping: return "Warping";
    case kStageRendering: return "Rendering";
    default: return nullptr;
    }
}

// A count as an unsigned whole number; negative and non-finite counts are 0.
unsigned long wholeCount(double count)
{
    // Written as a negated test so that NaN, which fails every ordered comparison, also gives 0.
    // Positive infinity passes and is capped below.
    if (!(count > 0.0)) return 0;
    constexpr double highest = static_cast<double>(std::numeric_limits<unsigned long>::max());
    // Where unsigned long has 64 bits, its maximum 2^64 - 1 rounds up to 2^64 as a double, so >=
    // also catches 2^64 itself, whose conversion would be undefined. Below that the fraction is
    // dropped: 2.9 becomes 2.
    return count >= highest ? std::numeric_limits<unsigned long>::max() : static_cast<unsigned long>(count);
}

}  // namespace

bool asksForProgressLines(int count, const char* const* arguments)
{
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(arguments[i], "-progress") == 0) return true;
    }
    return false;
}

void printTilerUsage(FILE* out)
{
    for (const char* line : kUsageLines) std::fprintf(out, "%s\n", line);
}

void printPendingError(ErrorInfo* error, FILE* out)
{
    if (!hasError(error)) return;
    std::fprintf(out, "\n%s\n", errorMessage(error));
    std::fflush(out);
}

TilerProgressPrinter::TilerProgressPrinter(const TilingJob& job, FILE* out) : job_(&job), out_(out) {}

void TilerProgressPrinter::printTilerProgress(int stage, double done, double total)
{
    const bool machineLines = machineLinesExpected_ || job_->runFlags().progress != 0;
    // previousStage_ starts empty and so differs from any stage: the first human line is preceded
    // by a line feed too. That line feed also ends an open stage line, hence lineOpen_ is cleared
    // and a later endLine adds no blank line.
    if (!machineLines && previousStage_ != stage) {
        std::fputc('\n', out_);
        std::fflush(out_);
        previousStage_ = stage;
        lineOpen_ = false;
    }
    const char* name = stageName(stage);
    if (!name) {
        if (machineLines) std::fflush(out_);
        return;
    }
    const int percent = truncatedPercent(done, total);
    if (machineLines) printMachineLine(name, percent, done, total);
    else printHumanLine(name, percent);
}

void TilerProgressPrinter::printMachineLine(const char* name, int percent, double done, double total)
{
    // With 50 of 200 done while rendering, the fields are Rendering, " 25 %", 50 and 200. The
    // flush after each line matters when the output is a pipe, where the line would otherwise sit
    // in the buffer.
    std::fprintf(out_, "%s\t%3d %%\t%lu\t%lu\n", name, percent, wholeCount(done), wholeCount(total));
    std::fflush(out_);
}

void TilerProgressPrinter::printHumanLine(const char* name, int percent)
{
    char spinner = ' ';
    if (percent < 100) {
        spinner = kSpinner[spinnerPosition_];
        spinnerPosition_ = (spinnerPosition_ + 1) % 4;
    }
    // The name is padded to 16 columns and the percentage to 3, so each rewrite covers the one
    // before it entirely, and at 100 a blank wipes out the last spinner character.
    std::fprintf(out_, "\r%-16s %3d %% %c ", name, percent, spinner);
    std::fflush(out_);
    lineOpen_ = true;
}

void TilerProgressPrinter::endLine()
{
    // Machine lines never set lineOpen_, so this does nothing for them, and a second call in a row
    // does nothing either.
    if (!lineOpen_) return;
    std::fputc('\n', out_);
    std::fflush(out_);
    lineOpen_ = false;
}

void printCancellation(const TilingJob& job, FILE* out)
{
    std::string output;
    if (job.outputPath(&output) != 0) output.clear();
    // An output the run claimed without owning it was there before: it stays.
    const RunMade& claimed = job.claimedOutput();
    const bool claimedOutput = !claimed.path.empty();
    const bool left = claimedOutput && !claimed.owned;
    const bool made = claimedOutput || job.runFlags().resume != 0;
    printCancellation(output, made, job.runFlags().keepUnfinished != 0 || left, out);
}

void printCancellation(const std::string& output, bool made, bool kept, FILE* out)
{
    // A kept output that no longer exists falls through to the last two lines, as `kept` rules out
    // the second. The second comes before the test for an empty name, so a removed output is
    // reported even when no path is known.
    if (made && kept && !output.empty() && (fileExists(output) || isFolder(output)))
        std::fprintf(out, "Cancelled: the unfinished output was kept for -resume: %s\n", output.c_str());
    else if (made && !kept) std::fprintf(out, "Cancelled: the unfinished output was removed.\n");
    else if (output.empty()) std::fprintf(out, "Cancelled: nothing was written yet.\n");
    else std::fprintf(out, "Cancelled: nothing was written to %s yet.\n", output.c_str());
    std::fflush(out);
}

bool CancellationLine::onProgress(int stage)
{
    if (stage != kStageFinished || printed_ || !cancelled_()) return false;
    print();
    return true;
}

void CancellationLine::afterRun(int result)
{
    // A result of 0 means the run finished despite the stop, so nothing is printed here.
    if (result != 0 && !printed_ && cancelled_()) print();
}

void CancellationLine::print()
{
    printed_ = true;
    printCancellation(job_, out_);
}
