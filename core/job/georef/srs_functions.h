#pragma once
// Small coordinate-system functions shared by the core and the graphical
// program. Every SRS is given as a WKT text; each function makes and
// destroys its own OSR objects, with longitude, latitude axis order.
// Failures are reported by the result only, never in an error record.

#include <ogr_spatialref.h>

#include <memory>
#include <optional>
#include <string>

#include "job/schemes/bounds.h"

struct CoordinateTransformationDeleter {
    void operator()(OGRCoordinateTransformation* transformation) const
    {
        OGRCoordinateTransformation::DestroyCT(transformation);
    }
};
using CoordinateTransformationOwner =
    std::unique_ptr<OGRCoordinateTransformation, CoordinateTransformationDeleter>;

// Reads a WKT text into `srs` with longitude, latitude axis order; false when
// it does not parse.
bool importWktSrs(OGRSpatialReference& srs, const std::string& wkt);

// 1 with "AUTHORITY:CODE" (for example "EPSG:4326") when GDAL identifies the
// SRS and it has an authority name and code; 0 (text untouched) when not;
// -1 when the WKT does not parse.
int identifyEpsgCode(const std::string& wkt, std::string* code);

// Metres per unit of the SRS, with the unit's name. Geographic systems give
// the angular unit in radians times the semi-major axis (metres per degree at
// the equator) and the angular unit's name. A WKT that does not parse gives
// 1.0 and an empty name.
double srsLinearUnits(const std::string& wkt, std::string* unitName);

// The PROJ.4 text of the SRS, or none when the WKT does not parse or has no
// PROJ.4 form.
std::optional<std::string> srsToProj4(const std::string& wkt);

// False for a coordinate no transformation is given: not finite, or far
// beyond any place on the earth in any unit (GDAL would not come back from
// it).
bool isTransformableCoordinate(double value);

// A transformation between the two systems (null when GDAL has none) that
// refuses, as a failed transformation, every call holding a point that is
// not transformable, before GDAL sees it. The core makes its
// transformations here, so that geometries and points alike keep the rule.
CoordinateTransformationOwner newCoordinateTransformation(const OGRSpatialReference* source,
                                                          const OGRSpatialReference* target);

// The corners (minX, minY) and (maxX, maxY) transformed to WGS 84 and stored
// as {first x, first y, second x, second y}. 0, or -1 also for empty bounds
// (minY above maxY, or a NaN) and corners that are not transformable.
int boundsToWgs84(const std::string& wkt, const Bounds& bounds, Bounds* out);

// Points from WGS 84 into the SRS, in place. 0, or -1 with the points unchanged.
int transformFromWgs84(const std::string& wkt, int count, double* xs, double* ys);
// Points from the SRS into WGS 84, in place. 0, or -1 with the points unchanged.
int transformToWgs84(const std::string& wkt, int count, double* xs, double* ys);

// The viewpoint of a KML super-overlay over `bounds`: longitude and latitude
// of the centre and the range in metres. 0 or -1.
int computeKmlLookAt(const std::string& wkt, const Bounds& bounds, double* longitude,
                     double* latitude, double* range);
