#pragma once
// The effective cutline of an input in the input's pixel coordinates: the
// form GDAL's warper takes its cutline in.

#include <memory>

#include "job/base/error_info.h"
#include "job/cutlines/cutline.h"

class Input;

// The cutline is the input's own (explicit, else the file's), else the job's
// global one. A pixel cutline is copied; a georeferenced one is brought into
// the input's coordinate system (the global one clipped to the input's
// footprint first) and through the georeference into pixels. 0 with the
// pixel cutline (no path) in `out`. -1 without an error when there is no
// cutline, or when it is georeferenced and `allowGeoreferenced` is false
// (the raster profile has no coordinate system); -1 with an error when a
// georeferenced cutline cannot be brought into pixel space.
int prepareCutlineReprojection(const Input& input, bool allowGeoreferenced,
                               std::unique_ptr<Cutline>* out, ErrorInfo* error);
