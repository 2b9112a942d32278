#pragma once
// WGS84 bounds of a tile set in Web Mercator metres, for the map extents the
// preview pages read.

#include "preview/documents/tile_json.h"

// The corners (west, south) and (east, north) in Web Mercator metres; false,
// leaving `metres` alone, where the projection has none (at or beyond a
// pole, or numbers that are no numbers).
bool boundsToWebMercator(const TileJSON::TileBounds& bounds, TileJSON::TileBounds* metres);
