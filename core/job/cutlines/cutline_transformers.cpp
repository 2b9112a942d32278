/*
 * Lets OGR's transform calls move cutline vertices in place, either backwards through a GDAL pixel
 * transformer or by a plain scale factor. Both report success the way OGR expects, as a nonzero
 * return with optional flags per point.
 */
#include "job/cutlines/cutline_transformers.h"

#include <gdal_alg.h>

#include <algorithm>
#include <vector>

CutlineInverseTransformer::CutlineInverseTransformer(PixelTransformer transformer)
    : transformer_(std::move(transformer))
{
}

int CutlineInverseTransformer::Transform(int count, double* x, double* y, double* z, double* /*t*/,
                                         int* success)
{
    if (!transformer_ || count < 0) return FALSE;
    if (count == 0) return TRUE;
    const auto size = static_cast<size_t>(count);
    std::vector<double> zeros;
    // GDAL's transformer works on a z array too, so callers without heights get a scratch one of
    // zeros.
    if (!z) {
        zeros.assign(size, 0.0);
        z = zeros.data();
    }
    std::vector<int> pointSuccess(size, FALSE);
    const int result = GDALGenImgProjTransform(transformer_.get(), TRUE, count, x, y, z, pointSuccess.data());
    if (success) std::copy(pointSuccess.begin(), pointSuccess.end(), success);
    // The call as a whole can succeed while single points fail, so the flags decide as well: one
    // failed vertex out of 500 makes the result FALSE.
    const bool everyPoint = std::all_of(pointSuccess.begin(), pointSuccess.end(),
                                        [](int flag) { return flag != FALSE; });
    return result && everyPoint ? TRUE : FALSE;
}

int CutlineScaleTransformer::Transform(int count, double* x, double* y, double* z, double* /*t*/,
                                       int* success)
{
    return Transform(count, x, y, z, success);
}

int CutlineScaleTransformer::Transform(int count, double* x, double* y, double* /*z*/, int* success)
{
    for (int i = 0; i < count; ++i) {
        x[i] *= factor_;
        y[i] *= factor_;
        if (success) success[i] = TRUE;
    }
    // No points at all is a success too, not a FALSE count.
    return count > 0 ? count : TRUE;
}
