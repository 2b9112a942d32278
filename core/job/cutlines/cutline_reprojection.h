#pragma once
// The effective cutline of an input in the input's pixel coordinates: the
// form GDAL's warper takes its cutline in.

#include <memory>

#include "job/base/error_info.h"
#include "job/cutlines/cutline.h"

class Input;

// The cutline is the input's own (explicit, else the file's), else the job's
// global one. A pixel cutline is copied. A georeferenced one, on either
// route alike, is judged as it is given, in its own system (a polygon GEOS
// finds invalid there is refused with (8, 9) naming the cutline and the
// input, however far from the input it lies), clipped to the input's
// footprint, brought into the input's coordinate system and through the
// georeference into pixels, where its polygons that only this move made
// invalid are repaired. One that goes round a pole or across the
// antimeridian, given in a projected system, for an input whose system tears
// the antimeridian apart (a geographic or Mercator one), is carried through
// longitude, latitude instead (cutline_wrapping.h), split at the antimeridian
// and closed along the pole, or refused with (8, 9) naming the cutline when
// it cannot be laid out as the region it covers. 0 with the pixel cutline (no
// path) in `out`. -1
// without an error when there is no cutline, or when it is georeferenced
// and `allowGeoreferenced` is false (the raster profile has no coordinate
// system); -1 with an error when a georeferenced cutline is refused or
// cannot be brought into pixel space.
int prepareCutlineReprojection(const Input& input, bool allowGeoreferenced,
                               std::unique_ptr<Cutline>* out, ErrorInfo* error);
