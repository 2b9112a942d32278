/*
 * Tells a layer's end from a failed read by GDAL's error state, and shortens GDAL's messages to
 * the reason.
 */
#include "job/vector/feature_reading.h"

#include <cpl_error.h>

#include <string_view>

OGRFeatureUniquePtr readNextFeature(OGRLayer& layer, std::string* failure)
{
    failure->clear();
    // An error left by an earlier call would otherwise make the layer's end look like a failed
    // read.
    CPLErrorReset();
    OGRFeatureUniquePtr feature(layer.GetNextFeature());
    const CPLErr said = CPLGetLastErrorType();
    if (!feature && (said == CE_Failure || said == CE_Fatal)) {
        *failure = gdalReason(CPLGetLastErrorMsg());
        // A failure without a text is still no end.
        if (failure->empty()) *failure = "read failed";
    }
    return feature;
}

std::string gdalReason(const std::string& message)
{
    constexpr std::string_view kFailed = ") failed: ";
    // Searches from the end, since the quoted statement may itself contain this text.
    const size_t failed = message.rfind(kFailed);
    return failed == std::string::npos ? message : message.substr(failed + kFailed.size());
}
