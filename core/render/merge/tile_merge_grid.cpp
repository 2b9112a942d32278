/*
 * Works out how many columns and rows a tile set has at each zoom and turns that into an SQL test
 * on map rows. The sizes come from a known profile by formula, or else from recorded matrices, and
 * pass as a map keyed by zoom to the function that writes the condition. Zooms missing from the
 * map are still limited to the valid zoom range and to non-negative addresses.
 */
#include "render/merge/tile_merge_grid.h"

#include <cpl_json.h>

#include <cstdlib>

#include "job/base/error_info.h"
#include "job/schemes/tiling_resolution.h"

namespace {

// The "matrix_size" of each level of a tile-matrix JSON array.
void addTileMatrixSizes(const std::string& text, std::map<int, GridSize>& sizes)
{
    CPLJSONDocument document;
    if (!document.LoadMemory(text) || document.GetRoot().GetType() != CPLJSONObject::Type::Array) return;
    const CPLJSONArray levels = document.GetRoot().ToArray();
    for (int i = 0; i < levels.Size(); ++i) {
        const CPLJSONObject level = levels[i];
        const CPLJSONArray size = level.GetArray("matrix_size");
        const std::string id = level.GetString("id", "");
        char* end = nullptr;
        const long zoom = std::strtol(id.c_str(), &end, 10);
        // The empty id needs its own test: strtol stops at its end at once, so it would pass as
        // zoom 0. An id such as "5a" stops at the "a" and is skipped.
        if (id.empty() || *end != '\0' || zoom < 0 || zoom > kMaxZoom || size.Size() != 2) continue;
        // emplace keeps a size that is already there, so a tile matrix from the record wins over
        // this array, and the first of two equal ids wins.
        sizes.emplace(static_cast<int>(zoom), GridSize{size[0].ToLong(), size[1].ToLong()});
    }
}

}  // namespace

std::map<int, GridSize> recordedGridSizes(const TilesetMetadata& base)
{
    std::map<int, GridSize> sizes;
    const std::string profile = base.profile.value_or("mercator");
    if (profile == "mercator" || profile == "geodetic") {
        // Geodetic grids are twice as wide: zoom 3 gives 16 x 8, against 8 x 8 for Mercator.
        const int widthShift = profile == "geodetic" ? 1 : 0;
        for (int zoom = 0; zoom <= kMaxZoom; ++zoom) sizes[zoom] = {1LL << (zoom + widthShift), 1LL << zoom};
        return sizes;
    }
    for (const TilingJob::TileMatrixDescription& matrix : base.tileMatrices) {
        if (matrix.zoom >= 0 && matrix.zoom <= kMaxZoom) sizes[matrix.zoom] = {matrix.matrixWidth, matrix.matrixHeight};
    }
    if (base.tileMatrix) addTileMatrixSizes(*base.tileMatrix, sizes);
    return sizes;
}

std::string insideGridCondition(const std::map<int, GridSize>& sizes, bool flippedRows)
{
    std::string condition =
        formatText("(m.zoom_level BETWEEN 0 AND %d AND m.tile_column >= 0 AND m.tile_row >= 0", kMaxZoom);
    // A CASE without any WHEN is not valid SQL, so the condition closes here.
    if (sizes.empty()) return condition + ")";
    condition += " AND CASE m.zoom_level";
    for (const auto& [zoom, size] : sizes) {
        const long long world = 1LL << zoom;
        // With 5 rows at zoom 3 the world has 8, so flipped rows run from 3 up to but not
        // including 8; unflipped they run from 0 up to 5.
        const long long firstRow = flippedRows ? world - size.rows : 0;
        const long long endRow = flippedRows ? world : size.rows;
        condition += formatText(" WHEN %d THEN m.tile_column < %lld AND m.tile_row >= %lld AND m.tile_row < %lld", zoom,
                                size.columns, firstRow, endRow);
    }
    return condition + " ELSE 1 END)";
}
