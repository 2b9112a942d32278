#pragma once
// The table of preset tile grids and the Web Mercator definition.
//
// A preset row fixes a grid's coordinate system, the rectangle it covers and
// one or more tile matrices (zoom groups). Each job builds its own copy of
// the table; the coordinate-system texts behind it are built once per
// process and copied into every table.

#include <optional>
#include <string>
#include <vector>

#include "job/schemes/bounds.h"
#include "job/schemes/tiling_resolution.h"

inline constexpr int kPresetCount = 10;     // rows 0..9
inline constexpr int kGeodeticPresetId = 1;  // "geodetic", Global Geodetic (WGS84)
inline constexpr int kCustomPresetId = 10;  // the custom grid of the "-tiling_" options

// One zoom group of a preset: the zooms it covers, the pixel size it anchors
// and its tile size. The pixel size at zoom z of the group is
// level0Resolution / 2^z.
struct TileMatrix {
    int index = 0;  // position in the owning row's `matrices`
    int minZoom = 0;
    int maxZoom = kMaxZoom;
    TilingResolution anchor;        // always kind 0
    double level0Resolution = 0.0;  // anchor.resolution x 2^anchor.zoom
    int tileWidth = 256;
    int tileHeight = 256;
};

struct TilingPreset {
    int id = 0;
    std::string identifier;  // unique short name, as "-preset <name>" gives it
    std::string title;
    std::string srsWkt;   // OGC WKT 1 of the grid's coordinate system; empty for none
    std::string srsCode;  // authority and code such as "EPSG:4326"; empty for none
    std::string region;
    Bounds bounds;        // in the grid's coordinate system
    int centered = 0;     // 1 when tile numbering starts at the centre of the bounds
    std::vector<TileMatrix> matrices;  // zoom groups in order; never empty

    int matrixCount() const { return static_cast<int>(matrices.size()); }

    // The zoom group whose range holds zoom, or nullptr.
    const TileMatrix* matrixForZoom(int zoom) const;
};

// The ten preset rows in id order (row i has id i).
std::vector<TilingPreset> buildPresetTable();

// The id of the first row whose identifier or srsCode equals text exactly
// (case-sensitive), or -1.
int findPreset(const std::vector<TilingPreset>& table, const std::string& text);

// The Web Mercator world grid's coordinate system ("Google Maps Global
// Mercator") and its code text.
inline constexpr char kWebMercatorCode[] = "EPSG:900913";
std::string webMercatorWkt();

// The WKT for a user's coordinate-system text: the Web Mercator WKT when the
// text names "WGS_1984_Web_Mercator_Auxiliary_Sphere", else GDAL's pretty
// WKT of the text read by importUserSrs (no network, no file access);
// std::nullopt when GDAL cannot read it.
std::optional<std::string> webMercatorSrsText(const std::string& text);
