/*
 * Turns tile-format words into ids and back, and reads the format, encoder quality, WebP preset
 * and background options from an argument cursor into a tiling job. parseFormatOptions is the
 * entry point: it matches one option word, then a helper reads the values and passes them to the
 * job's setters. One word table serves both directions, so text written by tileFormatName can be
 * read again by the "-f" parser. Helpers return 1 or -1, and the entry point hands that result on
 * unchanged.
 */
#include "job/format_options.h"

#include <array>

#include "job/job_options.h"
#include "job/tiling_job.h"

namespace {

// An accepted word with its id and class. The class is part of the lookup key, so a word is found
// only when asked for in its own class.
struct FormatWord {
    const char* word;
    int id;
    bool transparent;
};

// Every word "-f" accepts; the first word of an id is the one written back.
constexpr std::array<FormatWord, 12> kFormatWords = {{
    {"jpg", kFormatJpeg, false},
    {"jpeg", kFormatJpeg, false},
    {"png8", kFormatPng8, false},
    {"png8a", kFormatPng8a, true},
    {"png24", kFormatPng24, false},
    {"png32", kFormatPng32, true},
    {"png", kFormatPng32, true},
    {"webp24", kFormatWebp24, false},
    {"webp32", kFormatWebp32, true},
    {"webp", kFormatWebp32, true},
    {"png8q", kFormatPng8q, false},
    {"png8qa", kFormatPng8qa, true},
}};

// The position of a word is its preset number, so the order must not change: "photo" is stored as
// 2 and written back from 2.
constexpr std::array<const char*, 6> kWebpPresetWords = {"default", "picture", "photo",
                                                        "drawing", "icon",    "text"};

int formatId(std::string_view word, bool transparent)
{
    // Word and class must both match. "png8" asked for as transparent gives -1, which is how a
    // hybrid pair given in the wrong order is refused.
    for (const FormatWord& entry : kFormatWords) {
        if (entry.transparent == transparent && word == entry.word) return entry.id;
    }
    return -1;
}

// The encoder quality options: each reads one integer that its setter checks.
struct QualityOption {
    JobOption id;
    const char* alias;  // a second word, or null
};

constexpr std::array<QualityOption, 6> kQualityOptions = {{
    {JobOption::JpegQuality, "-jpg_quality"},
    {JobOption::QuantQuality, nullptr},
    {JobOption::QuantSpeed, nullptr},
    {JobOption::WebpQuality, nullptr},
    {JobOption::WebpMethod, nullptr},
    {JobOption::WebpAlphaQuality, nullptr},
}};

// Every format option refuses a missing or bad value the same way: the
// option's "Invalid" message, and parsing stops.
int invalidValue(const char* word, ErrorInfo* error)
{
    setError(error, 2, 0, word);
    return -1;
}

int parseQualityOption(ArgumentCursor& cursor, TilingJob& job, const QualityOption& option,
                       ErrorInfo* error)
{
    const char* word = jobOptionInfo(option.id).word;
    int value = 0;
    // The setter does the range check and refuses with a non-zero result. The message names the
    // option's main word even when the alias was typed.
    if (!cursor.nextInt(&value) || job.setIntOption(option.id, value) != 0) return invalidValue(word, error);
    return 1;
}

// "-f hybrid|hybridext opaque transparent", "-f opaque" or "-f transparent".
int parseTileFormat(ArgumentCursor& cursor, TilingJob& job, ErrorInfo* error)
{
    // The hybrid words are tried before a single word is read, because nextString would take
    // "hybrid" as a format word and formatId would refuse it.
    for (const auto& [word, kind] : {std::pair{"hybrid", TileFormatSelection::Hybrid},
                                     std::pair{"hybridext", TileFormatSelection::HybridWithExtensions}}) {
        if (!cursor.match(word)) continue;
        std::string opaqueWord, transparentWord;
        cursor.nextString(&opaqueWord);
        cursor.nextString(&transparentWord);
        // The two reads above go unchecked: a word left empty is in no table entry, so it gives -1
        // here and the option is refused.
        const int opaque = formatId(opaqueWord, false);
        const int transparent = formatId(transparentWord, true);
        if (opaque < 0 || transparent < 0) return invalidValue("-f", error);
        job.setTileFormat({kind, opaque, transparent});
        return 1;
    }
    std::string single;
    if (cursor.nextString(&single)) {
        // The word's class decides the kind. No word stands in both classes, so trying opaque
        // first hides nothing. Both id fields get the same value.
        if (const int opaque = formatId(single, false); opaque >= 0) {
            job.setTileFormat({TileFormatSelection::Opaque, opaque, opaque});
            return 1;
        }
        if (const int transparent = formatId(single, true); transparent >= 0) {
            job.setTileFormat({TileFormatSelection::Transparent, transparent, transparent});
            return 1;
        }
    }
    return invalidValue("-f", error);
}

int parseWebpPreset(ArgumentCursor& cursor, TilingJob& job, ErrorInfo* error)
{
    for (size_t preset = 0; preset < kWebpPresetWords.size(); ++preset) {
        if (cursor.match(kWebpPresetWords[preset])) {
            job.setWebpPreset(static_cast<int>(preset));
            return 1;
        }
    }
    return invalidValue("-webp_preset", error);
}

int parseBackground(ArgumentCursor& cursor, TilingJob& job, ErrorInfo* error)
{
    RgbColor color;
    // The operands run from left to right, so the numbers are taken as red, green, blue, and the
    // setter sees the colour only once all three were read.
    if (!cursor.nextInt(&color.r) || !cursor.nextInt(&color.g) || !cursor.nextInt(&color.b) ||
        job.setBackgroundColor(color) != 0) {
        return invalidValue("-bg", error);
    }
    return 1;
}

}  // namespace

int opaqueFormatId(std::string_view word) { return formatId(word, false); }
int transparentFormatId(std::string_view word) { return formatId(word, true); }

std::string tileFormatWord(int id)
{
    // The first match wins, so table order decides the spelling: the id shared by "png32" and
    // "png" comes back as "png32".
    for (const FormatWord& entry : kFormatWords) {
        if (entry.id == id) return entry.word;
    }
    return {};
}

std::string tileFormatName(const TileFormatSelection& format)
{
    switch (format.kind) {
    case TileFormatSelection::Opaque: return tileFormatWord(format.opaqueFormat);
    case TileFormatSelection::Transparent: return tileFormatWord(format.transparentFormat);
    case TileFormatSelection::HybridWithExtensions:
        return "hybridext " + tileFormatWord(format.opaqueFormat) + " " + tileFormatWord(format.transparentFormat);
    // Plain hybrid is handled here, together with any kind not named above.
    default:
        return "hybrid " + tileFormatWord(format.opaqueFormat) + " " + tileFormatWord(format.transparentFormat);
    }
}

std::string webpPresetWord(int preset)
{
    // The range is checked before the cast, since a negative preset would turn into a huge index.
    if (preset < 0 || preset >= static_cast<int>(kWebpPresetWords.size())) return {};
    return kWebpPresetWords[static_cast<size_t>(preset)];
}

int parseFormatOptions(ArgumentCursor& cursor, TilingJob& job, ErrorInfo* error)
{
    if (cursor.match("-f")) return parseTileFormat(cursor, job, error);
    for (const QualityOption& option : kQualityOptions) {
        // The alias is tested for null first, so an option without a second word never passes null
        // to match.
        if (cursor.match(jobOptionInfo(option.id).word) || (option.alias && cursor.match(option.alias))) {
            return parseQualityOption(cursor, job, option, error);
        }
    }
    if (cursor.match("-webp_lossless")) {
        job.setWebpLossless(1);
        return 1;
    }
    if (cursor.match("-webp_lossy")) {
        job.setWebpLossless(0);
        return 1;
    }
    if (cursor.match("-webp_preset")) return parseWebpPreset(cursor, job, error);
    if (cursor.match("-bg")) return parseBackground(cursor, job, error);
    return 0;
}
