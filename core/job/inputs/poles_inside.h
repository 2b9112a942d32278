#pragma once
// The poles an input's image holds inside its outline.
//
// GDAL suggests an input's extent in the tiling system from points along the
// image's outline. A pole inside the outline (a polar stereographic square
// round the south pole, say) is then left out: in Web Mercator the square
// reaches only as far south as its edges do, and the tiles between its edges
// and the pole, which the image covers, are never rendered, cut or not.

#include <optional>
#include <string>

#include "job/georef/georeference.h"
#include "job/schemes/bounds.h"

// Grows `extent` (in the system `target`) to each pole whose place in the
// image, found through its georeference from `source`, lies inside the image
// of `width` by `height` pixels: to the pole's place in `target`, or, given
// `grid` (Web Mercator, where the poles have no place), to the grid's south
// or north edge.
void reachPolesInside(const Georeference& placement, int width, int height, int order, const std::string& source,
                      const std::string& target, const std::optional<Bounds>& grid, Bounds* extent);
