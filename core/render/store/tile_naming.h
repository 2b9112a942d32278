#pragma once
// Names of the tile naming schemes (kTileNamingXyz .. kTileNamingQuadKey).

#include <string>

// Replaces *text by "zxy", "tms", "zyx" or "quadkey" for naming 0..3 and by
// "none" for any other value. A null text is ignored.
void tileNamingName(int naming, std::string* text);
