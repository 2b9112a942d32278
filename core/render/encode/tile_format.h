#pragma once
// Tile formats: what each format id carries, its file extension, and the
// per-tile choice of format that a format selection makes.

#include "job/options/option_types.h"

constexpr int kTileFormatCount = 9;

bool isValidFormatId(int format);
// True for the formats that keep transparency (png8a, png32, webp32, png8qa).
bool formatCarriesTransparency(int format);
bool isPngFormat(int format);
bool isWebpFormat(int format);
// ".jpg", ".png" or ".webp"; "" for an unknown id.
const char* formatExtension(int format);

// How one tile of a selection is written.
struct TileFormatChoice {
    int format = kFormatJpeg;      // the format id the tile is encoded in
    bool transparentPath = false;  // chosen through the selection's transparent slot
    bool octree = false;           // palettised by the octree quantiser
    int opaque = 1;                // 1 when the tile is encoded without transparency
};

// The transparent slot serves every tile of kind 1 and the tiles with
// transparency of the hybrid kinds; the opaque slot serves every other tile.
// png8 and png8a tiles without transparency take the octree quantiser. A
// tile keeps its transparency only when it has some and the chosen format
// carries it; otherwise it is composited over the background colour.
TileFormatChoice chooseTileFormat(const TileFormatSelection& selection, int hasTransparency);

// The extension of a tile file: "" for the hybrid kind without extensions,
// else the extension of the chosen format.
const char* tileFileExtension(const TileFormatSelection& selection, const TileFormatChoice& choice);
