#pragma once
// The facts of one tile set that its description files and store metadata
// carry, gathered from a prepared job.

#include <string>

#include "job/schemes/bounds.h"

class TilingJob;

struct TilesetFacts {
    std::string extension;   // tile file extension with its dot; empty for the hybrid kind
    bool isBaselayer = false;
    bool isHybrid = false;
    std::string format;      // "hybrid", else the extension without its dot
    std::string color;       // "#RRGGBB" background of raster baselayers; else empty
    Bounds wgs84Bounds;      // west, south, east, north; west > east across the antimeridian
    Bounds extent;           // the inputs' union in tiling units
    std::string crs;         // tiling coordinate-system code, "RASTER", or empty
    std::string proj4;       // empty for the raster profile or when there is none
    std::string name;
    std::string description;
    std::string legend;
    std::string attribution;
    std::string generator;   // product, "Engine" and version
    int minZoom = 0;
    int maxZoom = 0;
    double scale = 1.0;
    std::string formatArguments;
    std::string center;        // "longitude,latitude,zoom"; empty when not given
    std::string vectorLayers;  // the "vector_layers" array of vector tile sets; else empty
    std::string jobRecord;     // the job record a run keeps with its tiles (job_record.h); else empty
};

// The facts of the prepared job's tile set. formatArguments is the task-file
// text of the job's tile-format options.
TilesetFacts gatherTilesetFacts(const TilingJob& job, const std::string& formatArguments);

// The union of the extents of the inputs that planning kept (a union that
// may cross the antimeridian of the prepared grid), clipped to the cluster
// tile of -cluster_job; in tiling units. When nothing is left (a vector job
// without features, or a cluster tile holding none of the inputs), the
// prepared grid's bounds.
Bounds tilesetExtent(const TilingJob& job);
