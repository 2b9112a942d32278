/*
 * Answers questions about format ids from one table and decides how a tile is written.
 * chooseTileFormat picks the selection's opaque or transparent slot and derives the remaining
 * flags from that format and the tile's transparency; tileFileExtension then names the file from
 * the same choice. The table's order must match the format ids.
 */
#include "render/encode/tile_format.h"

#include <array>

namespace {

struct FormatTraits {
    const char* extension;
    bool carriesTransparency;
};

// Indexed by format id.
constexpr std::array<FormatTraits, kTileFormatCount> kFormats = {{
    {".jpg", false},   // jpeg
    {".png", false},   // png8
    {".png", true},    // png8a
    {".png", false},   // png24
    {".png", true},    // png32
    {".webp", false},  // webp24
    {".webp", true},   // webp32
    {".png", false},   // png8q
    {".png", true},    // png8qa
}};

}  // namespace

bool isValidFormatId(int format) { return format >= 0 && format < kTileFormatCount; }

bool formatCarriesTransparency(int format)
{
    // The range check runs first, so an unknown id never indexes the table.
    return isValidFormatId(format) && kFormats[format].carriesTransparency;
}

bool isPngFormat(int format) { return isValidFormatId(format) && !isWebpFormat(format) && format != kFormatJpeg; }

bool isWebpFormat(int format) { return format == kFormatWebp24 || format == kFormatWebp32; }

const char* formatExtension(int format) { return isValidFormatId(format) ? kFormats[format].extension : ""; }

TileFormatChoice chooseTileFormat(const TileFormatSelection& selection, int hasTransparency)
{
    const bool transparent = hasTransparency != 0;
    TileFormatChoice choice;
    // Opaque never takes the transparent slot and Transparent always does; the other kinds follow
    // the tile. A hybrid selection of jpeg and png32 writes a tile without transparency as jpeg
    // and the rest as png32.
    choice.transparentPath = selection.kind != TileFormatSelection::Opaque &&
                             (selection.kind == TileFormatSelection::Transparent || transparent);
    choice.format = choice.transparentPath ? selection.transparentFormat : selection.opaqueFormat;
    choice.octree = !transparent && (choice.format == kFormatPng8 || choice.format == kFormatPng8a);
    // Both conditions are needed for 0: a transparent tile in png24 gives 1, and so does a tile
    // without transparency in png32.
    choice.opaque = transparent && formatCarriesTransparency(choice.format) ? 0 : 1;
    return choice;
}

const char* tileFileExtension(const TileFormatSelection& selection, const TileFormatChoice& choice)
{
    if (selection.kind == TileFormatSelection::Hybrid) return "";
    return formatExtension(choice.format);
}
