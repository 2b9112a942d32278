#pragma once
// How the pixel size of a tiling scheme is chosen.

// Zoom levels run from 0 to kMaxZoom: 28 levels, never more.
inline constexpr int kMaxZoom = 27;
inline constexpr int kZoomLevelCount = kMaxZoom + 1;

// Kinds of TilingResolution.
inline constexpr int kResolutionGiven = 0;       // `resolution` is the pixel size at `zoom`
inline constexpr int kResolutionFromOutput = 1;  // the whole grid fits one tile at zoom 0
inline constexpr int kResolutionFromInput = 2;   // the finest input lands on a zoom level

struct TilingResolution {
    int kind = kResolutionGiven;
    double resolution = 0.0;  // ground units per pixel at `zoom` (kind 0 only)
    int zoom = 0;             // 0..kMaxZoom (kind 0 only)
};
