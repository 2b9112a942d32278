#pragma once
// The description of one tile set as an SQLite tile store keeps it in its
// metadata table, and one tile row as the store writes it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "job/schemes/bounds.h"
#include "job/tiling_job.h"

using OptionalText = std::optional<std::string>;

// The most bytes a tile set's description (its metadata rows, or its
// metadata.json) may hold: far more than any this system writes, and it
// bounds what reading one costs.
inline constexpr uint64_t kDescriptionByteLimit = 16u * 1024 * 1024;

// Bounds that hold no box (minX is the largest double until a box is set).
Bounds emptyBounds();

struct TilesetMetadata {
    std::string basename;  // the store file's base name; never written to the table

    OptionalText name;
    OptionalText description;
    OptionalText legend;
    OptionalText attribution;
    OptionalText scheme;  // written when set, never read back
    OptionalText type;    // "overlay" or "baselayer"
    OptionalText version;
    OptionalText format;  // "png", "jpg", "webp", "hybrid", "pbf" ...
    OptionalText formatArguments;

    int minZoom = -1;  // -1: not set
    int maxZoom = -1;
    Bounds bounds = emptyBounds();  // WGS 84: west, south, east, north
    double scale = 1.0;

    OptionalText profile;  // "mercator", "geodetic" or "custom"
    OptionalText center;
    OptionalText color;
    OptionalText json;
    OptionalText generator;

    Bounds extent = emptyBounds();               // in the tiling coordinate system
    Bounds tileMatrixSetBounds = emptyBounds();  // the grid's bounds, for gpkg_tile_matrix_set
    OptionalText crs;         // "EPSG:3857" style code text
    OptionalText proj4;
    OptionalText tileMatrix;  // compact tile-matrix JSON
    OptionalText jobRecord;   // the settings that shaped the tiles (render/describe/job_record.h)

    // The WKT of crs for a GeoPackage's SRS table; empty: derived from crs.
    std::string crsWkt;
    int srsId = 900913;
    std::vector<TilingJob::TileMatrixDescription> tileMatrices;

    int tileCount = 0;  // 0: not counted yet
};

// One tile row. tileId is "%d/%d/%d" of zoom, column and top-down row, or
// "background" for the shared gap image. transparency: 2 no transparency row
// (opaque), 0 partly transparent, 1 fully transparent (the background only).
struct TileRecord {
    OptionalText tileId;
    int zoom = 0;
    int column = 0;
    int row = 0;
    std::span<const uint8_t> data;
    int transparency = 2;
};

// A tile read back for merging, with its own copies of the id and bytes.
// tileId and data are empty for the shared "background" image.
struct MergeTile {
    OptionalText tileId;
    int zoom = 0;
    int column = 0;
    int row = 0;
    std::vector<uint8_t> data;
    int transparency = 0;
};

// The metadata table's rows of the record as TileStore::writeMetadata
// writes them, in writing order; unset texts are none.
std::vector<std::pair<const char*, OptionalText>> metadataRows(const TilesetMetadata& record);

// "%d/%d/%d" of zoom, column and top-down row.
std::string tileIdText(int zoom, int column, int row);

inline constexpr char kBackgroundTileId[] = "background";
