// Pieces of the task file that other writers share: the format options, the
// profile line, cutlines, transform orders and quoted texts.

#include <array>

#include "job/format_options.h"
#include "job/job_options.h"
#include "job/tasks/task_file.h"
#include "job/tiling_job.h"

namespace TileFormatOptions {

// Each getter returns 0 when the option was set explicitly; unset options leave no trace. No line
// break is added, so writeTileLayout can test the result for emptiness and end the line itself.
int toArguments(std::string& buffer, const TilingJob& job)
{
    TileFormatSelection format;
    if (job.explicitTileFormat(&format) == 0) buffer += "-f " + tileFormatName(format) + " ";
    RgbColor background;
    if (job.explicitBackgroundColor(&background) == 0) {
        buffer += formatText("-bg %d %d %d ", background.r, background.g, background.b);
    }
    for (JobOption id : {JobOption::JpegQuality, JobOption::QuantQuality, JobOption::QuantSpeed,
                         JobOption::WebpQuality, JobOption::WebpMethod, JobOption::WebpAlphaQuality}) {
        int value = 0;
        if (job.explicitIntOption(id, &value) == 0) buffer += formatText("%s %d ", jobOptionInfo(id).word, value);
    }
    int flag = 0;
    // An explicit value other than 1 is written as "-webp_lossy", which keeps a deliberate choice
    // of lossy apart from no choice at all.
    if (job.getWebpLossless(&flag) == 0) buffer += flag == 1 ? "-webp_lossless " : "-webp_lossy ";
    int preset = 0;
    // A preset number without a word is dropped, since the option would otherwise stand without
    // its argument.
    if (job.getWebpPreset(&preset) == 0 && !webpPresetWord(preset).empty()) {
        buffer += "-webp_preset " + webpPresetWord(preset) + " ";
    }
    return 0;
}

}  // namespace TileFormatOptions

namespace TilingProfile {

namespace {

// The name "-preset" takes back for a row.
std::string presetName(const TilingPreset& row)
{
    // The first two forms are the ones findPreset matches; the row number is the fallback when a
    // row has neither.
    if (!row.identifier.empty()) return row.identifier;
    if (!row.srsCode.empty()) return row.srsCode;
    return formatText("%d", row.id);
}

void appendCustomProfile(std::string& buffer, const TilingJob& job)
{
    int row = -1;
    const std::vector<TilingPreset>& table = job.presetTable();
    // kCustomPresetId equals kPresetCount, so the custom grid ends up here and writeCustomGrid
    // adds its details later. The check against the table's size guards the index below.
    if (job.explicitPreset(&row) != 0 || row < 0 || row >= kPresetCount || row >= static_cast<int>(table.size())) {
        buffer += "-custom\n";
        return;
    }
    const TilingPreset& preset = table[static_cast<size_t>(row)];
    buffer += "-preset " + presetName(preset);
    // The variant is written only where there are several zoom groups to choose from: "uk_osgb"
    // has five and may give "-preset uk_osgb 3", while a row with one group gets no number.
    if (preset.matrixCount() > 1 && job.presetVariant() >= 0) buffer += formatText(" %d", job.presetVariant());
    buffer += "\n";
}

}  // namespace

int toArguments(std::string& buffer, const TilingJob& job)
{
    int profile = 0;
    if (job.explicitProfile(&profile) != 0) return 0;
    switch (profile) {
    case kProfileMercator: buffer += "-mercator\n"; break;
    case kProfileGeodetic: {
        int garmin = 0;
        // An unset Garmin option counts as off, so the geodetic profile is written as "-gearth"
        // unless the flag is explicitly 1.
        buffer += job.explicitGarmin(&garmin) == 0 && garmin == 1 ? "-garmin\n" : "-gearth\n";
        break;
    }
    case kProfileRaster: buffer += "-raster\n"; break;
    case kProfileCustom: appendCustomProfile(buffer, job); break;
    default: break;
    }
    return 0;
}

}  // namespace TilingProfile

namespace TaskFile {

// Line breaks must be escaped because the reader cuts the file into lines before it looks at
// quotes. The text a"b becomes "a\"b", and an empty text becomes a pair of quotes, which still
// reads as one argument.
std::string quoted(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\0': out += "\\0"; break;
        default: out += c; break;
        }
    }
    out += '"';
    return out;
}

int writeCutline(std::string& buffer, const Cutline& cutline, int position, ErrorInfo* error)
{
    // A missing geometry is refused with the same error as a projected cutline, and before the
    // buffer is touched.
    if (cutline.projected || !cutline.geometry) {
        setError(error, 9, 4, position);
        return -1;
    }
    buffer += "-cutline_wkt " + TaskFile::quoted(cutline.geometry->exportToWkt()) + "\n";
    return 0;
}

void writeTransformOrder(std::string& buffer, int order)
{
    static constexpr std::array<const char*, 4> kLines = {"-order 0\n", "-order 1\n", "-order 2\n", "-tps\n"};
    // The range check comes before the cast to an index, so a negative order cannot wrap to a
    // large one.
    if (order >= 0 && order < static_cast<int>(kLines.size())) buffer += kLines[static_cast<size_t>(order)];
}

}  // namespace TaskFile
