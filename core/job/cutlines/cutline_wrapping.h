#pragma once
// Carrying a cutline from a projected system into longitude, latitude where
// the move wraps: a polygon round a pole, or across the antimeridian, comes
// out of a vertex-by-vertex move as a band round the whole world (or as
// nothing), since its longitudes jump from 180 to -180. Here its rings are
// followed without the jump, closed along the latitude of the pole they go
// round, and split at the antimeridian.

#include <ogr_geometry.h>
#include <ogr_spatialref.h>

#include <string>

#include "job/schemes/bounds.h"

// Whether `target` (traditional axis order) lays the two sides of the
// antimeridian far apart: a geographic system, a Mercator world, and every
// other system whose seam lies there. A polar or transverse system does not.
bool tearsAntimeridian(const OGRSpatialReference& target);

// `polygons`, in the projected system `source`, carried into the geographic
// system `lonLat` (traditional axis order). Their edges are followed with
// points between their vertices. 1 with the polygons in `out` when a ring
// went round a pole or across the antimeridian: each ring closed along the
// pole it holds, the parts laid where they fall in `area` (a longitude,
// latitude box whose longitudes may run past 180, as a raster laid out
// 0..360 does) and cut to it. 0 when no ring did (the polygons are moved
// vertex by vertex as before), or when a vertex does not transform. -1 with
// `reason` when the rings cannot be laid out as one region (a ring that goes
// round the earth without holding one pole, or more than once, or that holds
// both poles), or when the region laid out does not hold, at points over
// `area`, what the polygons hold in their own system.
int wrapCutlineToLongitudeLatitude(const OGRGeometry& polygons, const OGRSpatialReference& source,
                                   const OGRSpatialReference& lonLat, const Bounds& area,
                                   OGRGeometryUniquePtr* out, std::string* reason);
