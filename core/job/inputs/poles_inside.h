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
// of `width` by `height` pixels: to the pole's place in `target`, brought
// inside `grid`, the bounds the tiling scheme fixes. Without such bounds the
// extent is left as it is: where a pole has no place of its own (Mercator
// takes it far past any grid) nothing else would bound it.
void reachPolesInside(const Georeference& placement, int width, int height, int order, const std::string& source,
                      const std::string& target, const std::optional<Bounds>& grid, Bounds* extent);
