#pragma once
// Coordinate functions of vector inputs: transformations between the
// coordinate systems of layers and tiles, the coordinate system of one OGR
// layer, and boxes carried from one system into another.

#include <ogrsf_frmts.h>

#include "job/base/error_info.h"
#include "job/georef/srs_functions.h"
#include "job/georef/srs_owner.h"
#include "job/schemes/bounds.h"

// A transformation from one system to another. Null without a message when
// either is null or both are the same system; null with (11, 15) when GDAL
// cannot make it.
CoordinateTransformationOwner createTransformation(const OGRSpatialReference* from, const OGRSpatialReference* to,
                                                   ErrorInfo* error);

// The same towards geographic WGS 84 (longitude, latitude order). Null when
// srs is null or already WGS 84.
CoordinateTransformationOwner createTransformationToWgs84(const OGRSpatialReference* srs, ErrorInfo* error);

// Geographic WGS 84 with longitude, latitude axis order.
SrsOwner createWgs84Srs();

// Nonzero when srs is the same system as geographic WGS 84.
int isWgs84(const OGRSpatialReference* srs);

// The layer's coordinate system; when the layer has none, that of its first
// feature's geometry (reading restarts). 0 with *srs borrowed from GDAL, or
// -1 with (11, 16) naming the layer, or with (1, 1) when that first feature
// cannot be read.
int layerSrs(OGRLayer& layer, const OGRSpatialReference** srs, ErrorInfo* error);

// The box's lower-left and upper-right corners carried by the
// transformation: out = (first corner x, y, second corner x, y). These are
// the images of the corners, not the envelope of the transformed box, so a
// box whose image crosses the antimeridian comes out with maxX < minX.
// Without a transformation out = bounds. srs names the box's system for
// callers that hold it; the transformation already knows it. 0, or -1 when
// a corner fails, for empty bounds and for corners no transformation is
// given (isTransformableCoordinate).
int transformBounds(const Bounds& bounds, Bounds* out, const OGRSpatialReference* srs,
                    OGRCoordinateTransformation* transformation);

// transformBounds towards WGS 84, without an error record.
int transformBoundsToWgs84(const Bounds& bounds, Bounds* out, const OGRSpatialReference* srs);

// The area a system can describe, in its own units: the whole world (latitudes
// to +-85.5 degrees) for a geographic or unknown system; for a projected one
// the system's area of use (else the world) carried into it. Empty bounds when
// that cannot be transformed.
Bounds worldExtentIn(const OGRSpatialReference* srs);
