#pragma once
// The tiling-grid options of a job as the output coordinate page found them,
// each either explicit (with its exact value) or unset, so that a cancelled
// edit puts back exactly that and nothing else.

#include <optional>

#include "job/tiling_job.h"

class TilerService;

struct OutputCoordinatesSnapshot {
    std::optional<int> profile;
    int preset = 11;  // the job's preset in effect
    std::optional<TileSize> tileSize;
    std::optional<Bounds> box;
    std::optional<TilingResolution> resolution;
    std::optional<int> centered;
    std::optional<TilingSrs> srs;

    static OutputCoordinatesSnapshot read(const TilingJob& job);
    // Writes back every option that differs now, through the task's output
    // settings where they keep a copy of it.
    void restore(TilerService& tiler) const;
};
