/*
 * Points GDAL and PROJ at data folders beside the executable. setupGdalData derives the
 * executable's folder from its path, and setupGdalDataFrom probes three subfolders there. Each
 * subfolder is handled on its own, so a missing one leaves its settings as they were.
 */
#include <cpl_conv.h>
#include <ogr_srs_api.h>
#include <sys/stat.h>

#include <cstdlib>
#include <initializer_list>

#include "render/platform/platform.h"

namespace {

constexpr const char* driversToSkip = "JP2MrSID JP2ECW";

// The folder beside the executable when it holds one of the marker files,
// else an empty text.
std::string markedFolder(const std::string& executableFolder, const char* folderName,
                         std::initializer_list<const char*> markers)
{
    const std::string folder =
        (!executableFolder.empty() && executableFolder.back() == '/' ? executableFolder : executableFolder + "/") +
        folderName;
    for (const char* marker : markers) {
        struct stat attributes {};
        const std::string path = folder + "/" + marker;
        // One marker is enough, and a folder bearing a marker's name does not count.
        if (::stat(path.c_str(), &attributes) == 0 && !S_ISDIR(attributes.st_mode)) return folder;
    }
    return {};
}

}  // namespace

int setupGdalDataFrom(const std::string& executableFolder)
{
    const std::string gdalData = markedFolder(executableFolder, "gdal-data", {"gdalvrt.xsd", "epsg.wkt"});
    if (!gdalData.empty()) CPLSetConfigOption("GDAL_DATA", gdalData.c_str());

    const std::string plugins =
        markedFolder(executableFolder, "gdal-plugins", {"gdal_MrSID.so", "gdal_ECW_JP2ECW.so"});
    if (!plugins.empty()) {
        // GDAL reads both options while registering its drivers, so this has to run before the
        // registration.
        CPLSetConfigOption("GDAL_DRIVER_PATH", plugins.c_str());
        CPLSetConfigOption("GDAL_SKIP", driversToSkip);
        ::setenv("GDAL_SKIP", driversToSkip, 1);
    }

    const std::string projData = markedFolder(executableFolder, "proj-data", {"proj.db"});
    if (!projData.empty()) {
        CPLSetConfigOption("PROJ_LIB", projData.c_str());
        // PROJ's search path list has no length argument; the null entry ends it.
        const char* const searchPaths[] = {projData.c_str(), nullptr};
        OSRSetPROJSearchPaths(searchPaths);
    }
    return 0;
}

int setupGdalData()
{
    const std::string executable = executablePathUtf8();
    const size_t slash = executable.rfind('/');
    if (slash == std::string::npos) return -1;
    // For "/opt/app/tiler" the slash is at 8, which gives "/opt/app". For "/tiler" it is at 0, and
    // keeping one character gives "/" instead of an empty text.
    return setupGdalDataFrom(executable.substr(0, slash == 0 ? 1 : slash));
}
