#pragma once
// Whether GDAL's warper can cut by a pixel-space cutline, as it is handed
// over: the warper tests its chunks against the cutline with GEOS, which
// gives no answer for an invalid polygon, and the warper then renders the
// chunk uncut.

#include <ogr_geometry.h>

#include <string>
#include <vector>

#include "job/cutlines/cutline.h"

// Empty when GEOS finds the geometry valid; else GEOS's reason
// ("Self-intersection at or near point 5 5").
std::string cutlineInvalidity(const OGRGeometry& geometry);

// The polygons of a polygon, multipolygon or collection, in order; nothing
// for other geometries.
void collectPolygons(const OGRGeometry& geometry, std::vector<const OGRPolygon*>* polygons);

// The name a message gives the cutline: its file, else "-cutline_wkt" for
// one given in pixels, else "NEATLINE" (a PDF's own).
std::string cutlineName(const Cutline& cutline);

// 0 when the warper can cut by `geometry`: a polygon or multipolygon each of
// whose polygons is valid (an empty one too). Polygons that are each valid
// but overlap or share edges are merged into one valid multipolygon in
// place, which covers the same area. -1 with GEOS's reason otherwise.
int prepareCutlineForWarper(OGRGeometryUniquePtr* geometry, std::string* reason);

// `pixels` is `source` carried vertex by vertex into pixel space (the same
// polygons in the same order). A polygon that was valid before and is not
// any more (bent by the transformation) is replaced by its repaired form;
// one that was invalid already stays as it is, for the check above to
// refuse it.
void repairPolygonsBentByTransformation(const OGRGeometry& source, OGRGeometryUniquePtr* pixels);
