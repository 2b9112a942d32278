/*
 * Points GDAL and PROJ at their data and plugin folders beside the executable. A folder counts
 * only when it holds one of its marker files; without one the setting stays as it was, and that is
 * no error.
 */
#include <cpl_conv.h>
#include <ogr_srs_api.h>

#include <cstdlib>
#include <initializer_list>

#include "job/utilities.h"
#include "render/platform.h"

namespace {

constexpr const char* driversToSkip = "JP2MrSID JP2ECW";

// The folder beside the executable when it holds one of the marker files,
// else an empty text.
std::string markedFolder(const std::string& executableFolder, const char* folderName,
                         std::initializer_list<const char*> markers)
{
    const std::string folder = joinPath(executableFolder, "%s", folderName);
    for (const char* marker : markers)
        if (fileExists(marker, folder)) return folder;
    return {};
}

}  // namespace

int setupGdalDataFrom(const std::string& executableFolder, ErrorInfo* error)
{
    const std::string gdalData = markedFolder(executableFolder, "gdal-data", {"gdalvrt.xsd", "epsg.wkt"});
    if (!gdalData.empty()) CPLSetConfigOption("GDAL_DATA", gdalData.c_str());

    const std::string plugins =
        markedFolder(executableFolder, "gdal-plugins", {"gdal_MrSID.so", "gdal_ECW_JP2ECW.so"});
    if (!plugins.empty()) {
        // GDAL reads both options while it registers its drivers, so this has to run before
        // GDALAllRegister.
        CPLSetConfigOption("GDAL_DRIVER_PATH", plugins.c_str());
        CPLSetConfigOption("GDAL_SKIP", driversToSkip);
        ::setenv("GDAL_SKIP", driversToSkip, 1);
    }

    const std::string projData = markedFolder(executableFolder, "proj-data", {"proj.db"});
    if (!projData.empty()) {
        CPLSetConfigOption("PROJ_LIB", projData.c_str());
        // PROJ's path list ends at the null pointer.
        const char* const searchPaths[] = {projData.c_str(), nullptr};
        OSRSetPROJSearchPaths(searchPaths);
    }
    return 0;
}

int setupGdalData(ErrorInfo* error)
{
    const std::string executable = executablePath();
    const size_t slash = executable.rfind('/');
    if (slash == std::string::npos) {
        setError(error, 1, 0, "Can't get path to the executable");
        return -1;
    }
    // An executable directly under the root has its slash at index 0, so one character is kept:
    // "/tiler" gives "/", while "/opt/bin/tiler" gives "/opt/bin".
    return setupGdalDataFrom(executable.substr(0, slash == 0 ? 1 : slash), error);
}
