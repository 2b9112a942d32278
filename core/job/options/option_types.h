#pragma once
// Small value records carried by job and input options.

#include <string>

struct RgbColor {
    int r = 0;
    int g = 0;
    int b = 0;
    bool operator==(const RgbColor&) const = default;
};

struct TileSize {
    int width = 0;
    int height = 0;
    bool operator==(const TileSize&) const = default;
};

// One end of a zoom range as the command line gives it: absolute ("12") or
// relative to the input's native zoom ("+2", "-3").
struct ZoomValue {
    enum Kind { Relative = 0, Absolute = 1 };
    int kind = Relative;
    int value = 0;
    bool operator==(const ZoomValue&) const = default;
};

// {relative 0, relative 0} means "automatic".
struct ZoomRange {
    ZoomValue min;
    ZoomValue max;
    bool operator==(const ZoomRange&) const = default;
};

// Appends "min max" as the task file writes it: "%d" for absolute or negative
// ends, "+%d" for relative ends that are not negative.
void appendZoomRange(std::string& text, const ZoomRange& range);

struct TileAddress {
    int z = -1;
    int x = -1;
    int y = -1;
    bool operator==(const TileAddress&) const = default;
};

// Tile formats: the opaque and transparent encoders and how they are chosen.
enum TileFormatId {
    kFormatJpeg = 0,
    kFormatPng8 = 1,
    kFormatPng8a = 2,
    kFormatPng24 = 3,
    kFormatPng32 = 4,
    kFormatWebp24 = 5,
    kFormatWebp32 = 6,
    kFormatPng8q = 7,
    kFormatPng8qa = 8,
};

struct TileFormatSelection {
    enum Kind { Opaque = 0, Transparent = 1, HybridWithExtensions = 2, Hybrid = 3 };
    int kind = Transparent;
    int opaqueFormat = kFormatPng8;
    int transparentFormat = kFormatPng8a;
    bool operator==(const TileFormatSelection&) const = default;
};

struct ColorGamma {
    double r = 1.0;
    double g = 1.0;
    double b = 1.0;
    bool operator==(const ColorGamma&) const = default;
};

struct ColorContrast {
    double contrast = 0.0;
    double bias = 0.5;
    bool operator==(const ColorContrast&) const = default;
};

// The tiling coordinate system given with "-tiling_srs": its WKT and its
// authority code (empty when none could be identified).
struct TilingSrs {
    std::string wkt;
    std::string code;
    bool operator==(const TilingSrs&) const = default;
};

// "-store" kinds.
enum StoreKind {
    kStoreSqlite = 0,
    kStoreFolder = 1,
    kStoreMbtiles = 2,
    kStoreCloud = 3,
    kStoreMobile = 4,
    kStoreGeopackage = 5,
};

// Tiling profiles.
enum TilingProfileId {
    kProfileMercator = 0,
    kProfileGeodetic = 1,
    kProfileCustom = 2,
    kProfileRaster = 3,
};
