#pragma once
// WGS84 bounds of a tile set in Web Mercator metres, for the map extents the
// preview pages read.

#include "preview/documents/tile_json.h"

// The whole Web Mercator square as the preview pages' extent texts spell it.
inline constexpr char webMercatorSquareText[] =
    "[-20037508.3427892402, -20037508.3427892402, 20037508.3427892402, 20037508.3427892402]";

// The corners (west, south) and (east, north) in Web Mercator metres; false,
// leaving `metres` alone, where the projection has none (at or beyond a
// pole, or numbers that are no numbers).
bool boundsToWebMercator(const TileJSON::TileBounds& bounds, TileJSON::TileBounds* metres);
