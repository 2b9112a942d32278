#include "job/srs_text.h"

#include <cpl_error.h>
#include <ogr_spatialref.h>

bool importUserSrs(OGRSpatialReference& srs, const std::string& text)
{
    CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
    const OGRErr result = srs.SetFromUserInput(
        text.c_str(), OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS_get());
    // Set after the import so that nothing the import clears can undo it.
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return result == OGRERR_NONE;
}
