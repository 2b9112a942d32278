#pragma once
// The description files of a tile set: "metadata.json" (and its zoom-group
// twin), the tile-matrix JSON text and "tilemapresource.xml". Every text
// taken from the job or its inputs is escaped for the file's language, and
// numbers are written with "." as the decimal point whatever the locale.

#include <string>

#include "job/schemes/bounds.h"
#include "render/describe/tileset_facts.h"

class TilingJob;

// Replaces the buffer's text by the metadata.json text of the tile set.
void writeMetadataJson(const TilingJob& job, const TilesetFacts& facts, std::string& buffer);

// Appends the JSON array of the job's tile-matrix descriptions: pretty (one
// member a line, for metadata.json) or compact (one line, for store metadata).
void appendTileMatrixJson(const TilingJob& job, bool pretty, std::string& buffer);

// Replaces the buffer's text by the tilemapresource.xml text. bounds are in
// tiling units; profile is "global-mercator", "geodetic" or "local".
void writeTileMapResource(const TilingJob& job, const Bounds& bounds, int minZoom, int maxZoom,
                          const std::string& profile, const std::string& extension, std::string& buffer);

// The "profile" value of metadata.json: "geodetic" for the geodetic preset
// (and the geodetic profile), "custom" for the custom and raster profiles,
// else "mercator".
std::string metadataProfileName(const TilingJob& job);

// The profile text of tilemapresource.xml: "global-mercator" for the
// Mercator profile, "geodetic" for the custom profile with the geodetic
// preset, "local" when the job has no tiling coordinate system; empty when
// the tile set gets no such file.
std::string tileMapResourceProfile(const TilingJob& job);
