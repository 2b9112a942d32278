#include "render/merge/tile_merge_grid.h"

#include "job/base/error_info.h"
#include "job/schemes/tiling_resolution.h"

std::string insideGridCondition(const TilesetMetadata& base)
{
    std::string condition =
        formatText("(m.zoom_level BETWEEN 0 AND %d AND m.tile_column >= 0 AND m.tile_row >= 0", kMaxZoom);
    if (base.profile.value_or("mercator") == "mercator")
        condition += " AND m.tile_column < (1 << m.zoom_level) AND m.tile_row < (1 << m.zoom_level)";
    return condition + ")";
}
