// Writing a job as a task file: the global options first, then each input
// in drawing order with its own options.

#include <array>
#include <cstdio>

#include "job/base/atomic_file.h"
#include "job/georef/srs_functions.h"
#include "job/inputs/input.h"
#include "job/job_options.h"
#include "job/options/option_values.h"
#include "job/tasks/task_file.h"
#include "job/tiling_job.h"
#include "job/vector/vector_input.h"
#include "render/platform/thread_locale.h"

namespace {

using TaskFile::quoted;

// Fixed notation with twelve decimals and no exponent: 0.5 becomes 0.500000000000. The decimal
// point relies on the ThreadCLocale held by globalText and toText.
std::string coordinate(double value) { return formatText("%.12f", value); }

std::string boundsArguments(const Bounds& bounds)
{
    return coordinate(bounds.minX) + " " + coordinate(bounds.minY) + " " + coordinate(bounds.maxX) + " " +
           coordinate(bounds.maxY);
}

// An SRS as its authority code when the job writes codes and one is found,
// else as the quoted WKT.
std::string srsArgument(const TilingJob& job, const std::string& wkt)
{
    std::string code;
    // The search for a code runs only when the job asks for codes. A code is written bare, while
    // WKT must be quoted because it contains quotes and may contain blanks.
    if (job.srsEpsg() == 1 && identifyEpsgCode(wkt, &code) == 1) return code;
    return quoted(wkt);
}

// Adds the line break even to empty content; writeInput uses that to end an open line.
void line(std::string& text, const std::string& content) { text += content + "\n"; }

// ---- options described by the option table ----------------------------------

// On/off pairs: the word for 1, the negated word otherwise.
void writeSwitch(std::string& text, const TilingJob& job, JobOption id)
{
    // A nonzero result means the option was not set, and nothing is written. An explicit off is
    // thus kept apart from a default that was left alone.
    int value = 0;
    if (job.explicitIntOption(id, &value) != 0) return;
    const JobOptionInfo& info = jobOptionInfo(id);
    line(text, value == 1 || !info.negatedWord ? info.word : info.negatedWord);
}

// Flags written only when on.
void writeFlagWhenOn(std::string& text, const TilingJob& job, JobOption id)
{
    // An explicit 0 leaves no line, so in the file it looks the same as an unset flag.
    int value = 0;
    if (job.explicitIntOption(id, &value) == 0 && value == 1) line(text, jobOptionInfo(id).word);
}

void writeInteger(std::string& text, const TilingJob& job, JobOption id)
{
    int value = 0;
    if (job.explicitIntOption(id, &value) == 0) line(text, formatText("%s %d", jobOptionInfo(id).word, value));
}

// The getter is a pointer to a TilingJob member that fills a string and returns 0 when there is a
// value. Quoting lets paths and free texts keep their blanks and line breaks.
template <class Getter>
void writeText(std::string& text, const TilingJob& job, const char* word, Getter getter)
{
    std::string value;
    if ((job.*getter)(&value) == 0) line(text, std::string(word) + " " + quoted(value));
}

// Shared by the global part and the inputs, with the set options gathered on one line. Inputs pass
// false for colorVrt, so that word appears only in the global part. The blank left at the end is
// harmless, since splitLine makes no argument of it.
void writeColorOptions(std::string& text, bool hasGamma, const ColorGamma& gamma, bool hasContrast,
                       const ColorContrast& contrast, bool hasSaturation, double saturation, bool colorVrt)
{
    std::string options;
    if (hasGamma) options += formatText("-color_gamma %1.8f %1.8f %1.8f ", gamma.r, gamma.g, gamma.b);
    if (hasContrast) options += formatText("-color_contrast %1.8f %1.8f ", contrast.contrast, contrast.bias);
    if (hasSaturation) options += formatText("-color_saturation %1.8f ", saturation);
    if (colorVrt) options += "-color_vrt ";
    if (!options.empty()) line(text, options);
}

// ---- global part ---------------------------------------------------------------

void writeWatermark(std::string& text, const TilingJob& job)
{
    std::string watermarkText;
    // A text watermark takes precedence: the image is looked at only when there is no text, so at
    // most one of the two lines is written.
    if (job.watermarkText(&watermarkText) == 0) {
        line(text, "-watermark_text " + quoted(watermarkText));
    } else if (const auto image = job.watermarkImage()) {
        line(text, "-watermark " + quoted(image->path));
    }
}

void writeStore(std::string& text, const TilingJob& job)
{
    static constexpr std::array<const char*, 6> kWords = {"sqlite", "dir", "mbtiles", "cloud", "mobile", "gpkg"};
    int kind = 0;
    // The kind indexes kWords, so the order of the array must follow the kind numbers: 2 writes
    // "-store mbtiles". A kind outside 0 to 5 writes no line.
    if (job.explicitStoreKind(&kind) == 0 && kind >= 0 && kind < static_cast<int>(kWords.size())) {
        line(text, std::string("-store ") + kWords[static_cast<size_t>(kind)]);
    }
}

void writeCustomGrid(std::string& text, const TilingJob& job)
{
    // These options describe the grid behind "-custom", the word TilingProfile::toArguments writes
    // for this preset id. For a named preset they are left out, even if the job still holds such
    // values.
    if (job.profile() != kProfileCustom || job.preset() != kCustomPresetId) return;
    TilingSrs srs;
    if (job.explicitTilingSrs(&srs) == 0) line(text, "-tiling_srs " + srsArgument(job, srs.wkt));
    Bounds bounds;
    if (job.explicitTilingBounds(&bounds) == 0) line(text, "-tiling_bbox " + boundsArguments(bounds));
    TilingResolution resolution;
    // The two derived kinds are written as words. A given resolution puts the zoom before the
    // pixel size: 200 at zoom 3 becomes "-tiling_resolution 3 200.000000000000".
    if (job.explicitTilingResolution(&resolution) == 0) {
        if (resolution.kind == kResolutionFromInput) line(text, "-tiling_resolution from_input");
        else if (resolution.kind == kResolutionFromOutput) line(text, "-tiling_resolution from_output");
        else line(text, formatText("-tiling_resolution %d %.12f", resolution.zoom, resolution.resolution));
    }
    writeFlagWhenOn(text, job, JobOption::TilingCentered);
}

void writeTileLayout(std::string& text, const TilingJob& job)
{
    TileSize size;
    if (job.explicitTileSize(&size) == 0) line(text, formatText("-tile_size %d %d", size.width, size.height));
    static constexpr std::array<const char*, 4> kNamings = {"-zxy", "-tms", "-zyx", "-quadkey"};
    int naming = 0;
    // The naming number indexes kNamings, so 1 writes "-tms" and 3 writes "-quadkey"; other values
    // are skipped before the cast.
    if (job.explicitTileNaming(&naming) == 0 && naming >= 0 && naming < static_cast<int>(kNamings.size())) {
        line(text, kNamings[static_cast<size_t>(naming)]);
    }
    std::string format;
    // The format options are collected in a separate string because they share one line, and a job
    // without any must not produce an empty one.
    TileFormatOptions::toArguments(format, job);
    if (!format.empty()) line(text, format);
}

// Writes the job-wide values under the same words that writeInput uses for a single input. Their
// place before the first input path is what marks them as global, so this must run before any
// input is written.
void writeInputDefaults(std::string& text, const TilingJob& job)
{
    std::string wkt;
    if (job.srs(&wkt) == 0) line(text, "-srs " + srsArgument(job, wkt));
    RgbColor nodata;
    if (job.nodata(&nodata) == 0) line(text, formatText("-nodata %d %d %d", nodata.r, nodata.g, nodata.b));
    writeFlagWhenOn(text, job, JobOption::IgnoreAlpha);
    int resampling = 0;
    if (job.resampling(&resampling) == 0) line(text, "-resampling " + resamplingWord(resampling));
    int overviews = 0;
    if (job.explicitOverviewResampling(&overviews) == 0) {
        // Zero means nearest neighbour; any other explicit value is written as average.
        line(text, overviews == 0 ? "-overviews_resampling near" : "-overviews_resampling average");
    }
    ZoomRange zoom;
    if (job.zoomRange(&zoom) == 0) {
        std::string range;
        appendZoomRange(range, zoom);
        line(text, "-zoom " + range);
    }
    std::vector<std::string> warpOptions;
    if (job.warpOptions(&warpOptions) == 0) {
        // Each warp option gets its own "-wo" line, in the job's order, and is quoted because its
        // value may contain blanks.
        for (const std::string& option : warpOptions) line(text, "-wo " + quoted(option));
    }
    int order = 0;
    if (job.transformOrder(&order) == 0) TaskFile::writeTransformOrder(text, order);
}

// A job without a cutline succeeds and writes nothing. One that exists must have a source path,
// else (9, 6), and must be projected, else (9, 5). Unlike an input's cutline, it is not written as
// WKT instead, so either error ends the whole task text.
int writeGlobalCutline(std::string& text, const TilingJob& job, ErrorInfo* error)
{
    const Cutline* cutline = job.cutline();
    if (!cutline) return 0;
    std::string path;
    if (cutline->getSourcePath(&path) != 0) {
        setError(error, 9, 6);
        return -1;
    }
    if (!cutline->projected) {
        setError(error, 9, 5);
        return -1;
    }
    line(text, "-cutline_proj " + quoted(path));
    return 0;
}

void writeRenderOrganisation(std::string& text, const TilingJob& job)
{
    TileAddress tile;
    // The tile is written zoom first, then column and row: z 5, x 16, y 10 becomes "-cluster_job
    // 5/16/10".
    if (job.clusterJob(&tile) == 0) line(text, formatText("-cluster_job %d/%d/%d", tile.z, tile.x, tile.y));
    writeText(text, job, "-cluster_toptile", &TilingJob::clusterTopTile);
    writeInteger(text, job, JobOption::GroupBase);
    writeInteger(text, job, JobOption::GroupIncrement);
}

void writeSources(std::string& text, const TilingJob& job)
{
    writeText(text, job, "-wmts", &TilingJob::wmtsUrl);
    Bounds bounds;
    if (job.wmtsBbox(&bounds) == 0) line(text, "-wmts_bbox " + boundsArguments(bounds));
    writeInteger(text, job, JobOption::VectorTileSize);
    writeSwitch(text, job, JobOption::VectorCompress);
}

// Writes everything that belongs before the first input. The cutline is the one step that can
// fail; the lines before it then stay in `text`, and writeTaskFile prints them when it writes to
// the standard output.
int writeGlobalPart(std::string& text, const TilingJob& job, ErrorInfo* error)
{
    writeSwitch(text, job, JobOption::MbtilesCompatible);
    writeSwitch(text, job, JobOption::SrsEpsg);
    // Supplies its own line break, or nothing at all for an unset profile, and therefore does not
    // go through line().
    TilingProfile::toArguments(text, job);
    writeInteger(text, job, JobOption::EcwMaxMemoryPercent);
    writeSwitch(text, job, JobOption::JpegAllowLarge);
    double scale = 0;
    if (job.explicitScale(&scale) == 0) line(text, formatText("-scale %f", scale));
    writeText(text, job, "-work_dir", &TilingJob::explicitWorkDirectory);
    writeWatermark(text, job);
    writeInteger(text, job, JobOption::WatermarkOpacity);
    writeText(text, job, "-name", &TilingJob::explicitName);
    writeText(text, job, "-description", &TilingJob::description);
    writeText(text, job, "-legend", &TilingJob::legend);
    writeText(text, job, "-attribution", &TilingJob::explicitAttribution);
    writeStore(text, job);
    writeInteger(text, job, JobOption::ThreadCount);
    writeCustomGrid(text, job);
    writeTileLayout(text, job);
    writeSwitch(text, job, JobOption::Sparse);
    writeFlagWhenOn(text, job, JobOption::Kml);
    writeFlagWhenOn(text, job, JobOption::KmlClampToSeaFloor);
    writeInputDefaults(text, job);
    if (writeGlobalCutline(text, job, error) != 0) return -1;
    double blending = 0;
    if (job.cutlineBlending(&blending) == 0) line(text, formatText("-cutline_blending %.2f", blending));
    // The has... flags travel beside the values because a value alone does not tell whether it was
    // set.
    writeColorOptions(text, job.hasColorGamma(), job.colorGamma(), job.hasColorContrast(), job.colorContrast(),
                      job.hasColorSaturation(), job.colorSaturation(), job.colorVrt() != 0);
    writeRenderOrganisation(text, job);
    writeSources(text, job);
    return 0;
}

// ---- one input -------------------------------------------------------------------

void writeGcps(std::string& text, const GcpList& gcps)
{
    // Each point takes one line: pixel, line, x, y, and the height only when it is not zero. A
    // point therefore has four or five numbers.
    for (int i = 0; i < gcps.count(); ++i) {
        const GDAL_GCP& point = gcps.gcps()[i];
        std::string content = "-gcp " + coordinate(point.dfGCPPixel) + " " + coordinate(point.dfGCPLine) + " " +
                              coordinate(point.dfGCPX) + " " + coordinate(point.dfGCPY);
        if (point.dfGCPZ != 0.0) content += " " + coordinate(point.dfGCPZ);
        line(text, content);
    }
}

// Every term is preceded by a blank, so callers append the result directly to the option word or
// the SRS, without a separator of their own.
std::string geoTransformArguments(const GeoTransform& transform)
{
    std::string arguments;
    for (const double term : transform) arguments += " " + coordinate(term);
    return arguments;
}

void writeGeoreference(std::string& text, const TilingJob& job, const Input& input)
{
    const Georeference* georeference = input.explicitGeoreference();
    // An input without an explicit georeference writes no line here.
    if (!georeference) return;
    switch (georeference->kind()) {
    case Georeference::KindBounds: line(text, "-bbox " + boundsArguments(georeference->bounds())); break;
    case Georeference::KindGeoTransform:
        line(text, "-geotransform" + geoTransformArguments(georeference->geoTransform()));
        break;
    case Georeference::KindGeoTransformWithSrs:
        // The SRS comes before the terms in this form. Control points the georeference carries
        // follow on lines of their own, and an empty list adds none.
        line(text, "-geotransform " + srsArgument(job, georeference->srsWkt()) +
                       geoTransformArguments(georeference->geoTransform()));
        writeGcps(text, georeference->gcps());
        break;
    case Georeference::KindGcps: writeGcps(text, georeference->gcps()); break;
    default: break;
    }
}

// A cutline in use is written by its source path when it has one, otherwise as WKT, which fails
// for a projected one. When the input uses no cutline, "-cutline IGNORE" is needed only if a
// global or embedded one could apply; otherwise the line is left out.
int writeInputCutline(std::string& text, const Input& input, int position, bool globalCutlineWritten,
                      ErrorInfo* error)
{
    const Cutline* cutline = input.explicitCutline();
    const bool uses = input.usesCutline() != 0;
    if (cutline && uses) {
        std::string path;
        if (cutline->getSourcePath(&path) == 0) {
            // The word records how the cutline is to be read: "-cutline_proj" for a projected one,
            // "-cutline" for the rest.
            line(text, (cutline->projected ? "-cutline_proj " : "-cutline ") + quoted(path));
        } else if (TaskFile::writeCutline(text, *cutline, position, error) != 0) {
            return -1;
        }
    }
    // Reading back must not apply a cutline this input ignores.
    if (!uses && (globalCutlineWritten || input.embeddedCutline())) line(text, "-cutline IGNORE");
    return 0;
}

// Three colour channels, plus a fourth for alpha when the input uses it. This bounds the loops
// over band numbers and data scales.
int outputChannelCount(const Input& input) { return input.usesAlpha() ? 4 : 3; }

void writeBands(std::string& text, const Input& input)
{
    std::string options;
    // Descriptions take precedence over numbers, so the two forms are not mixed for one input. All
    // four channels are asked, and those without a chosen description are passed over.
    if (input.bandDescriptionCount() > 0) {
        for (int channel = 0; channel < 4; ++channel) {
            std::string description;
            if (input.chosenBandDescription(channel, &description) == 0) options += "-band_desc " + quoted(description) + " ";
        }
    } else if (input.channelCount() > 0) {
        for (int channel = 0; channel < outputChannelCount(input); ++channel) {
            const int band = input.sourceBandForChannel(channel);
            // Source bands count from 1, so a smaller number means there is no band to write for
            // the channel. Bands 4, 3 and 2 give "-b 4 -b 3 -b 2 " on one line.
            if (band >= 1) options += formatText("-b %d ", band);
        }
    }
    if (!options.empty()) line(text, options);
}

void writeDataScales(std::string& text, const Input& input)
{
    if (input.dataScaleCount() == 0) return;
    std::string options;
    for (int channel = 0; channel < outputChannelCount(input); ++channel) {
        DataRange range;
        // Each explicit range becomes a minimum and maximum with nine decimals, all on one line: 0
        // to 3000 gives "-data_scale 0.000000000 3000.000000000 ".
        if (input.explicitDataScale(channel, &range) == 0) {
            options += formatText("-data_scale %1.9f %1.9f ", range.min, range.max);
        }
    }
    if (!options.empty()) line(text, options);
}

void writeInputValues(std::string& text, const Input& input)
{
    RgbColor nodata;
    int choice = 0;
    // An explicit colour comes first. Without one, a recorded choice is written as "embedded" when
    // nonzero and "global" when zero; with neither, no line appears.
    if (input.explicitNodata(&nodata) == 0) line(text, formatText("-nodata %d %d %d", nodata.r, nodata.g, nodata.b));
    else if (input.nodataChoice(&choice) == 0) line(text, choice ? "-nodata embedded" : "-nodata global");
    int flag = 0;
    if (input.explicitIgnoreAlpha(&flag) == 0 && flag == 1) line(text, "-ignore_alpha");
    int resampling = 0;
    if (input.explicitResampling(&resampling) == 0) line(text, "-resampling " + resamplingWord(resampling));
    ZoomRange zoom;
    // Uses the same appendZoomRange as the global part, so both write a range in the same form.
    if (input.explicitZoomRange(&zoom) == 0) {
        std::string range;
        appendZoomRange(range, zoom);
        line(text, "-zoom " + range);
    }
}

// The path is written first, as a bare quoted argument, and the lines after it hold this input's
// options. Moving an option above the path would put it with the previous input or the global
// part. A cutline that cannot be written is the one failure, and it leaves the input's earlier
// lines in `text`.
int writeInput(std::string& text, const TilingJob& job, const Input& input, int position, bool globalCutlineWritten,
               ErrorInfo* error)
{
    line(text, quoted(input.path()));
    std::string wkt;
    int choice = 0;
    // Same pattern as nodata: an explicit SRS wins, else the recorded choice between the file's
    // own and the job's SRS is written, else nothing.
    if (input.explicitSrs(&wkt) == 0) line(text, "-srs " + srsArgument(job, wkt));
    else if (input.srsChoice(&choice) == 0) line(text, choice ? "-srs embedded" : "-srs global");
    writeGeoreference(text, job, input);
    if (writeInputCutline(text, input, position, globalCutlineWritten, error) != 0) return -1;
    writeInputValues(text, input);
    writeBands(text, input);
    writeDataScales(text, input);
    std::vector<std::string> warpOptions;
    if (input.explicitWarpOptions(&warpOptions) == 0) {
        for (const std::string& option : warpOptions) line(text, "-wo " + quoted(option));
    }
    int order = 0;
    if (input.explicitTransformOrder(&order) == 0) TaskFile::writeTransformOrder(text, order);
    writeColorOptions(text, input.hasColorGamma(), input.colorGamma(), input.hasColorContrast(), input.colorContrast(),
                      input.hasColorSaturation(), input.colorSaturation(), false);
    if (const VectorInput* vector = input.vectorInput()) {
        VectorInput::writeTaskArguments(text, *vector);
        // Adds just a line break, so the next input's path starts on a new line.
        line(text, "");
    }
    return 0;
}

int writeToStandardOutput(const std::string& text, ErrorInfo* error)
{
    // The flush is part of the check: output may sit in the stream's buffer, and an error such as
    // a full disk may show up only when it is written out.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        setErrorWithSystemMessage(error, 1, 11, "stdout");
        return -1;
    }
    return 0;
}

}  // namespace

namespace TaskFile {

// Numbers are printed under the C locale of the calling thread only: the
// process locale and other threads (other jobs) are left alone.
int globalText(const TilingJob& job, std::string* out, ErrorInfo* error)
{
    const ThreadCLocale numericLocale;
    // Old contents are discarded first; on failure `out` keeps the lines written before the error.
    out->clear();
    return writeGlobalPart(*out, job, error);
}

int toText(const TilingJob& job, std::string* out, ErrorInfo* error)
{
    const ThreadCLocale numericLocale;
    std::string& text = *out;
    text.clear();
    if (writeGlobalPart(text, job, error) != 0) return -1;
    // Reaching this point means the global part succeeded, so a cutline that exists has been
    // written and testing the pointer is enough.
    const bool globalCutlineWritten = job.cutline() != nullptr;
    // Inputs are written from the first drawing position up, so the order of the paths records the
    // drawing order. A position without an input is skipped. The position also goes into the error
    // when a cutline cannot be written.
    for (int position = 0; position < job.inputCount(); ++position) {
        const Input* input = job.inputAtDrawingPosition(position);
        if (input && writeInput(text, job, *input, position, globalCutlineWritten, error) != 0) return -1;
    }
    return 0;
}

}  // namespace TaskFile

int writeTaskFile(const TilingJob& job, const char* path, ErrorInfo* error)
{
    std::string text;
    // The text is built completely in memory before any output, so a job that cannot be written
    // does not touch the target file.
    const int built = TaskFile::toText(job, &text, error);
    // With no path the text is printed even if building it failed. In that case the output step
    // gets a null error record, so the building error stays in `error`. The result is 0 only when
    // both steps succeeded.
    if (!path) {
        // The report shows how far the job could be written.
        if (writeToStandardOutput(text, built == 0 ? error : nullptr) != 0) return -1;
        return built;
    }
    // With a path, a partial text is dropped; `error` was already filled by toText.
    if (built != 0) return -1;
    return replaceFileContents(path, text, error);
}
