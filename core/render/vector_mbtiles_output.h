#pragma once
// MBTiles output of vector runs, until the shared SQLite tile store takes
// it over. GDAL's MVT driver already writes a complete MBTiles file (tiles
// gzip-compressed unless the job says otherwise, rows in TMS order) into the
// run's temporary folder; the run puts that file in place, or adds the
// tiles a resumed output still lacks, and writes the tile set's metadata.

#include <cstdint>
#include <string>

#include "job/error_info.h"
#include "render/tileset_facts.h"

class TilingJob;

// Moves the finished temporary file to `outputPath`; with an existing output
// (a resumed run) copies only the tiles it lacks and leaves the others. The
// counts receive the tiles and bytes added. 0, or -1 with the error filled.
int placeVectorMbtiles(const std::string& temporaryPath, const std::string& outputPath, uint64_t* tiles,
                       uint64_t* bytes, ErrorInfo* error);

// Replaces the metadata rows of the tile set (name, description, legend,
// attribution, type, version, format, format_arguments, minzoom, maxzoom,
// bounds, scale, profile, scheme, center, json, generator). 0, or -1 with
// (15, 0) or (15, 24).
int writeVectorMbtilesMetadata(const std::string& outputPath, const TilingJob& job, const TilesetFacts& facts,
                               ErrorInfo* error);
