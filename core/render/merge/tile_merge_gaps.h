#pragma once
// Gap filling after a merge that is not sparse: every address inside a
// zoom's column x row rectangle of the merged base that has no tile gets a
// map row pointing at the shared "background" image.

#include "job/base/error_info.h"
#include "job/options/option_types.h"
#include "render/sqlite/tileset_metadata.h"

class TilingJob;
class TileStore;

// Fills the gaps of every zoom of the record's range, reporting progress as
// (stage, zooms done, zooms + 1). The background image is stored first (in
// the job's format and background colour, as a render stores it) when the
// base has none, so that no gap points at a missing image. The job's cancel
// callback is asked before each zoom and every 1024 addresses within one.
// 0, or -1 with the error filled; -1 without a message when cancelled.
int fillMergeGaps(TilingJob& job, TileStore& base, const TilesetMetadata& record, TileSize tileSize, int stage,
                  ErrorInfo* error);
