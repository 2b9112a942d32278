#include "job/georef/georeference_file.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_vsi.h>
#include <ogr_spatialref.h>

#include <memory>

#include "job/georef/srs_text.h"

namespace {

// Files of this size or more are never read as coordinate-system texts.
constexpr GIntBig kProjectionTextLimit = 10239;

// The WKT of a coordinate-system definition, or none when it is not one.
std::optional<std::string> userSrsToWkt(const char* text)
{
    OGRSpatialReference srs;
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (importUserSrs(srs, text) != OGRERR_NONE) return std::nullopt;
    char* wkt = nullptr;
    const OGRErr result = srs.exportToWkt(&wkt);
    std::optional<std::string> out;
    if (result == OGRERR_NONE && wkt && *wkt) out = wkt;
    CPLFree(wkt);
    return out;
}

int readProjectionText(GeoreferenceFile* result, const std::string& path)
{
    // Through GDAL's file layer, as the other georeference files are read.
    GByte* bytes = nullptr;
    if (!VSIIngestFile(nullptr, path.c_str(), &bytes, nullptr, kProjectionTextLimit - 1)) {
        VSIFree(bytes);
        return -1;
    }
    // The buffer ends in a zero byte of its own.
    std::optional<std::string> wkt = userSrsToWkt(reinterpret_cast<const char*>(bytes));
    VSIFree(bytes);
    if (!wkt) return -1;
    result->srsFound = 1;
    result->srsWkt = std::move(*wkt);
    return 0;
}

int readWorldFile(GeoreferenceFile* result, const std::string& path)
{
    GeoTransform transform{};
    if (!GDALLoadWorldFile(path.c_str(), transform.data())) return -1;
    Georeference georeference;
    if (Georeference::fromGeoTransform(transform, &georeference) != 0) return -1;
    result->georeferenceFound = 1;
    result->georeference = std::move(georeference);
    return 0;
}

// What GDAL's .map and .tab readers hand back, freed on every path.
struct SidecarContent {
    GeoTransform transform{};
    char* wkt = nullptr;
    int gcpCount = 0;
    GDAL_GCP* gcps = nullptr;

    SidecarContent() = default;
    SidecarContent(const SidecarContent&) = delete;
    SidecarContent& operator=(const SidecarContent&) = delete;
    ~SidecarContent()
    {
        CPLFree(wkt);
        if (gcps) {
            GDALDeinitGCPs(gcpCount, gcps);
            CPLFree(gcps);
        }
    }
};

using SidecarLoader = int (*)(const char*, double*, char**, int*, GDAL_GCP**);

int readSidecar(GeoreferenceFile* result, const std::string& path, SidecarLoader load)
{
    SidecarContent content;
    if (!load(path.c_str(), content.transform.data(), &content.wkt, &content.gcpCount, &content.gcps)) {
        return -1;
    }
    Georeference georeference;
    if (content.gcpCount > 0 && content.gcps) {
        GcpList list;
        GcpList::create(content.gcpCount, content.gcps, &list);
        Georeference::fromGcps(std::move(list), &georeference);
    } else if (Georeference::fromGeoTransform(content.transform, &georeference) != 0) {
        return -1;
    }
    // GDAL's text is WKT already; it is read once more so that only a
    // well-formed system is passed on.
    if (content.wkt && *content.wkt) {
        if (std::optional<std::string> wkt = userSrsToWkt(content.wkt)) {
            result->srsFound = 1;
            result->srsWkt = std::move(*wkt);
        }
    }
    result->georeferenceFound = 1;
    result->georeference = std::move(georeference);
    return 0;
}

}  // namespace

int loadGeoreferenceFile(GeoreferenceFile* result, const std::string& path)
{
    result->init();
    // Each reader refuses what it does not know, so their complaints are noise.
    CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
    CPLErrorStateBackuper keepLastError;
    if (readProjectionText(result, path) == 0) return 0;
    if (readWorldFile(result, path) == 0) return 0;
    if (readSidecar(result, path, GDALLoadOziMapFile) == 0) return 0;
    if (readSidecar(result, path, GDALLoadTabFile) == 0) return 0;
    result->init();
    return -1;
}
