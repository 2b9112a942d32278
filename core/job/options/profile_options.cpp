// Tiling-profile options: the fixed profiles, the custom grid and the preset rows.

#include <array>

#include "job/options/option_parser.h"
#include "job/tiling_job.h"

namespace {

// Older options that select a preset row, kept for earlier command lines.
struct OlderPresetOption {
    const char* word;   // the word named in warnings
    const char* alias;  // a second spelling, or null
    int row;
    bool namedInGroupError;  // its own word appears in (2, 26); else empty
};

constexpr std::array<OlderPresetOption, 9> kOlderPresetOptions = {{
    {"-geodetic", nullptr, 1, false},
    {"-standard_grid", nullptr, 0, false},
    {"-baidu", nullptr, 5, false},
    {"-yandex", nullptr, 7, false},
    {"-czech_jtsk", "-cz_jtsk", 6, false},
    {"-france_lambert", "-fr_rgf93", 4, false},
    {"-new_zealand", "-nz_nztm", 9, true},
    {"-uk_os", "-uk_osgb", 2, true},
    {"-swiss_ch", nullptr, 3, true},
}};

// Custom profile over preset row `row`, then its zoom group when the row has
// several. `groupWord` is the option word named when the group is missing.
int selectPresetRow(ArgumentCursor& cursor, TilingJob& job, int row, const char* groupWord, ErrorInfo* error)
{
    const std::vector<TilingPreset>& table = job.presetTable();
    if (row < 0 || row >= static_cast<int>(table.size())) {
        setError(error, 2, 0, "-preset");
        return -1;
    }
    const TilingPreset& preset = table[static_cast<size_t>(row)];
    job.setProfile(kProfileCustom);
    if (job.setPreset(preset.id) != 0) {
        setError(error, 2, 25, preset.id);
        return -1;
    }
    if (preset.matrixCount() < 2) return 1;
    const int highest = preset.matrixCount() - 1;
    int variant = 0;
    if (!cursor.nextInt(&variant)) {
        setError(error, 2, 26, groupWord, preset.identifier, 0, highest);
        return -1;
    }
    if (variant < 0 || variant > highest || job.setPresetVariant(variant) != 0) {
        setError(error, 2, 27, preset.identifier, 0, highest);
        return -1;
    }
    return 1;
}

// "-preset" followed by a row number or a row's identifier or SRS code.
int parsePreset(ArgumentCursor& cursor, TilingJob& job, ErrorInfo* error)
{
    if (cursor.atEnd()) {
        setError(error, 2, 22);
        return -1;
    }
    int row = 0;
    if (cursor.nextInt(&row)) {
        if (row < 0 || row >= kPresetCount) {
            setError(error, 2, 23, row);
            return -1;
        }
    } else {
        std::string name;
        cursor.nextString(&name);
        row = job.findPreset(name);
        if (row < 0) {
            setError(error, 2, 24, name);
            return -1;
        }
    }
    return selectPresetRow(cursor, job, row, "-preset", error);
}

}  // namespace

int parseProfileOptions(ArgumentCursor& cursor, TilingJob& job, DeprecatedPresetNote* note, ErrorInfo* error)
{
    if (cursor.match("-mercator")) {
        job.setProfile(kProfileMercator);
        return 1;
    }
    if (cursor.match("-mercator@2x")) {
        job.setProfile(kProfileMercator);
        job.setScale(2);
        return 1;
    }
    if (cursor.match("-garmin")) {
        job.setProfile(kProfileGeodetic);
        job.setGarmin(1);
        return 1;
    }
    if (cursor.match("-gearth")) {
        job.setProfile(kProfileGeodetic);
        return 1;
    }
    if (cursor.match("-raster")) {
        job.setProfile(kProfileRaster);
        return 1;
    }
    if (cursor.match("-custom")) {
        job.setProfile(kProfileCustom);
        job.setPreset(kCustomPresetId);
        return 1;
    }
    if (cursor.match("-preset")) return parsePreset(cursor, job, error);
    for (const OlderPresetOption& older : kOlderPresetOptions) {
        if (!cursor.match(older.word) && !(older.alias && cursor.match(older.alias))) continue;
        if (note) note->word = older.word;
        return selectPresetRow(cursor, job, older.row, older.namedInGroupError ? older.word : "", error);
    }
    return 0;
}
