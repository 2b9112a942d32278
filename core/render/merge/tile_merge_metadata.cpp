/*
 * Settles the tile format a merge writes and keeps the base's metadata record in step with each
 * detail added. A job without a format of its own takes one from the base's recorded arguments, or
 * else from its format and type. The format's text then feeds the decision on re-encoding, whose
 * result tells the record update whether the base turns hybrid. Scale and tile size are only
 * compared here, and the difference is returned as text.
 */
#include "render/merge/tile_merge_metadata.h"

#include <cpl_string.h>

#include <algorithm>
#include <vector>

#include "job/base/description_text.h"
#include "job/format_options.h"
#include "job/options/argument_cursor.h"
#include "job/tiling_job.h"
#include "render/encode/tile_format.h"
#include "velmora_config.h"

namespace {

// GDAL's tokenizer: blanks separate words, double quotes group them.
std::vector<std::string> wordsOf(const std::string& text)
{
    // The list takes ownership of the token array and frees it, so the words are copied out before
    // it goes.
    const CPLStringList tokens(CSLTokenizeString(text.c_str()));
    std::vector<std::string> words;
    for (int i = 0; i < tokens.size(); ++i) words.emplace_back(tokens[i]);
    return words;
}

// Reads every format option of the recorded arguments into the job; a word
// that is no format option is skipped. 0 or -1.
int applyFormatArguments(TilingJob& job, const std::string& arguments, ErrorInfo* error)
{
    const std::vector<std::string> words = wordsOf(arguments);
    ArgumentCursor cursor(words);
    while (!cursor.atEnd()) {
        const int parsed = parseFormatOptions(cursor, job, error);
        if (parsed < 0) return -1;
        // 0 means the word is no format option. It is stepped over by hand, or the loop would meet
        // it again without end; a value that follows it is then tried as a word of its own.
        if (parsed == 0) {
            std::string skipped;
            cursor.nextString(&skipped);
        }
    }
    return 0;
}

bool sameText(const OptionalText& a, const OptionalText& b)
{
    // A missing text equals an empty one, so two tile sets that both lack a format do not count as
    // different.
    return a.value_or("") == b.value_or("");
}

}  // namespace

// The build's own version, as renders write it.
std::string mergeGeneratorText()
{
    return std::string("Velmora Engine ") + VELMORA_VERSION_TEXT + " Merge MBTiles";
}

std::string formatNameOf(const TileFormatSelection& selection)
{
    switch (selection.kind) {
    // The first character of the extension, its dot, is left out: ".png" gives "png".
    case TileFormatSelection::Opaque: return formatExtension(selection.opaqueFormat) + 1;
    case TileFormatSelection::Transparent: return formatExtension(selection.transparentFormat) + 1;
    default: return "hybrid";
    }
}

std::optional<TileFormatSelection> formatOfTileset(const TilesetMetadata& tileset)
{
    using Kind = TileFormatSelection::Kind;
    const std::string format = tileset.format.value_or("");
    // Any other type, and a missing one, is treated as an overlay.
    const bool baselayer = tileset.type.value_or("") == "baselayer";
    if (format == "jpg") return TileFormatSelection{Kind::Opaque, kFormatJpeg, kFormatJpeg};
    if (format == "webp") {
        if (baselayer) return TileFormatSelection{Kind::Opaque, kFormatWebp24, kFormatWebp24};
        return TileFormatSelection{Kind::Transparent, kFormatWebp32, kFormatWebp32};
    }
    if (format == "png") {
        if (baselayer) return TileFormatSelection{Kind::Opaque, kFormatPng8, kFormatPng8};
        return TileFormatSelection{Kind::Transparent, kFormatPng8, kFormatPng8a};
    }
    if (format == "hybrid") return TileFormatSelection{Kind::Hybrid, kFormatJpeg, kFormatPng8a};
    return std::nullopt;
}

int selectMergeTileFormat(TilingJob& job, const TilesetMetadata& base, ErrorInfo* error)
{
    if (job.explicitTileFormat(nullptr) == 0) return 0;
    if (base.formatArguments && applyFormatArguments(job, *base.formatArguments, error) != 0) return -1;
    // Asked again because the recorded arguments may have held only options that do not choose a
    // format.
    if (job.explicitTileFormat(nullptr) == 0) return 0;
    // When the base's format is not recognised the job stays as it is, and that is no error.
    if (const std::optional<TileFormatSelection> format = formatOfTileset(base)) job.setTileFormat(*format);
    return 0;
}

DetailEncoding detailEncoding(const TilesetMetadata& base, const TilesetMetadata& detail, bool reencodeOption,
                              const std::string& mergeFormat)
{
    DetailEncoding encoding;
    // A difference in type alone is enough to re-encode, even when both formats read the same.
    if (!sameText(base.format, detail.format) || !sameText(base.type, detail.type)) encoding.reencode = reencodeOption;
    // Tiles kept as they are stay in the detail's format; re-encoded and
    // composited tiles are in the merge's.
    const std::string baseFormat = base.format.value_or("");
    const std::string copiedFormat = encoding.reencode ? mergeFormat : detail.format.value_or("");
    // With a png base and a jpg detail, keeping the tiles gives "jpg" beside "png", so hybrid;
    // re-encoding to "png" does not. A merge format of "jpg" makes a png base hybrid even for a
    // png detail, since composited tiles are written in it.
    encoding.makesHybrid = copiedFormat != baseFormat || mergeFormat != baseFormat;
    return encoding;
}

void addDetailToRecord(TilesetMetadata& base, const TilesetMetadata& detail, const DetailEncoding& encoding)
{
    base.bounds.unionWrapped(detail.bounds, kWgs84World);
    if (!detail.extent.isEmpty()) base.extent.extend(detail.extent);
    base.minZoom = std::min(base.minZoom, detail.minZoom);
    base.maxZoom = std::max(base.maxZoom, detail.maxZoom);
    if (encoding.makesHybrid) base.format = "hybrid";
    base.tileCount = 0;  // counted again when asked
    // Has to come last: the centre is computed from the bounds and zoom range widened above.
    stampMergedRecord(base);
}

void stampMergedRecord(TilesetMetadata& record)
{
    if (!record.bounds.isEmpty()) {
        double longitude = 0.0, latitude = 0.0;
        record.bounds.centerWrapped(&longitude, &latitude, kWgs84World);
        // Integer division rounds down: zooms 3 to 8 give 3 + 5 / 2 = 5.
        const int zoom = record.minZoom + (record.maxZoom - record.minZoom) / 2;
        record.center = fixedText(longitude, 6) + "," + fixedText(latitude, 6) + "," + fixedText(zoom, 6);
    }
    record.generator = mergeGeneratorText();
}

std::string scaleAndSizeDifference(double baseScale, TileSize baseSize, double detailScale, TileSize detailSize)
{
    std::string difference;
    // Scales are compared as text with four decimals, so 1.00001 and 1.00004 both read "1.0000"
    // and count as equal, while 1.0002 differs from them.
    const std::string baseText = formatText("%1.4f", baseScale);
    const std::string detailText = formatText("%1.4f", detailScale);
    if (baseText != detailText) difference = "scale (" + baseText + " != " + detailText + ")";
    if (baseSize != detailSize) {
        if (!difference.empty()) difference += " and ";
        difference += formatText("tile size (%dx%d != %dx%d)", baseSize.width, baseSize.height, detailSize.width,
                                 detailSize.height);
    }
    return difference;
}
