#pragma once
// The values the HTML viewers show, gathered from a prepared job and the
// facts of its tile set.

#include <string>
#include <vector>

#include "job/options/option_types.h"
#include "job/schemes/bounds.h"

class TilingJob;

// One zoom group of a preset grid, as the OpenLayers grid page lists it.
struct ViewerZoomGroup {
    int minZoom = 0;
    int maxZoom = 0;
    double level0Resolution = 0.0;  // tiling units per pixel at zoom 0, without the scale
    int tileWidth = 256;
    int tileHeight = 256;
};

struct ViewerFacts {
    std::string title;              // the tile set's name, else the plain default attribution
    Bounds bounds;                  // WGS 84 west, south, east, north
    bool crossesAntimeridian = false;
    double centerLongitude = 0.0;
    double centerLatitude = 0.0;
    std::string extension;          // tile extension with its dot; empty for the hybrid kind
    bool isBaselayer = false;
    int minZoom = 0;
    int maxZoom = 0;
    int smallestNativeMinZoom = 0;
    int tileWidth = 256;            // without the scale
    int tileHeight = 256;
    double scale = 1.0;
    int naming = 0;                 // kTileNaming...
    RgbColor background{255, 255, 255};
    int profile = 0;                // kProfile...
    int preset = 11;                // TilingJob::preset
    bool copiesWmts = false;
    std::string googleMapsApiKey;   // empty: none
    std::string hostingKey;         // empty: none
    std::string tileAttributionHtml;  // the user's attribution (sanitised) and the default link

    // The custom and raster grids.
    Bounds extent;                  // the inputs' union in tiling units
    Bounds tileExtent;              // the prepared grid's bounds
    double maxResolution = 0.0;     // units per CSS pixel at the maximum zoom
    int resolutionKind = 0;         // TilingResolution::kind
    bool centered = false;
    std::string srsCode;
    std::string proj4;
    std::vector<int> rowCounts;     // the grid's tile rows at zooms 0..maxZoom (TMS rows flip on them)
    std::vector<ViewerZoomGroup> zoomGroups;  // the preset's groups (presets 0 to 9)

    std::string vectorLayers = "[]";  // the "vector_layers" array of a vector tile set

    // The zoom offset of a WMTS copy with square tiles of 512, 1024 ... pixels,
    // which Leaflet shows as 256-pixel zoom levels; else 0.
    int zoomOffset() const;
};

// The centre of WGS 84 bounds: across the antimeridian (east <= west) the
// east edge counts 360 degrees further; a longitude above 180 comes back by 360.
void viewerCenter(const Bounds& bounds, double* longitude, double* latitude);

// The viewer facts of the prepared job. bounds are the WGS 84 bounds of the
// tile set; minZoom and maxZoom the zoom range its pages show.
ViewerFacts gatherViewerFacts(const TilingJob& job, const Bounds& bounds, int minZoom, int maxZoom, bool isBaselayer,
                              const std::string& extension);
