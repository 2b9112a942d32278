#include "job/georef/srs_text.h"

#include <cpl_error.h>
#include <cpl_string.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace {

// Larger files are not coordinate-system definitions.
constexpr std::uintmax_t kMaxDefinitionFileSize = 1 << 20;

const char* skipLeadingSpace(const char* text)
{
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    return text;
}

// The local regular file the text names, if it names one. GDAL virtual paths
// ("/vsicurl/...") and anything with a scheme are never files here.
std::optional<std::string> localDefinitionFile(const char* text)
{
    std::string path = skipLeadingSpace(text);
    if (path.rfind("ESRI::", 0) == 0) path.erase(0, 6);
    if (path.empty() || path.rfind("/vsi", 0) == 0 || path.find("://") != std::string::npos) {
        return std::nullopt;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > kMaxDefinitionFileSize) return std::nullopt;
    return path;
}

// GDAL takes a WKT only when it starts the text; files written by GDAL's own
// tools often begin with a blank line.
OGRErr importLimited(OGRSpatialReference& srs, const char* text)
{
    return srs.SetFromUserInput(skipLeadingSpace(text), OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS);
}

// The file's text is read like any other definition, except that it may not
// name a further file; old-style ESRI .prj lines are accepted as well.
OGRErr importDefinitionFile(OGRSpatialReference& srs, const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) return OGRERR_FAILURE;
    const std::string content{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    {
        CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
        CPLErrorStateBackuper keepLastError;
        if (importLimited(srs, content.c_str()) == OGRERR_NONE) return OGRERR_NONE;
    }
    CPLStringList lines(CSLTokenizeString2(content.c_str(), "\r\n", 0));
    if (lines.empty()) return OGRERR_CORRUPT_DATA;
    return srs.importFromESRI(lines.List());
}

}  // namespace

OGRErr importUserSrs(OGRSpatialReference& srs, const char* text)
{
    if (!text || !*skipLeadingSpace(text)) return OGRERR_CORRUPT_DATA;
    const std::optional<std::string> file = localDefinitionFile(text);
    if (!file) return importLimited(srs, text);

    // A definition takes precedence over a file of the same name, as in GDAL.
    {
        CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
        CPLErrorStateBackuper keepLastError;
        if (importLimited(srs, text) == OGRERR_NONE) return OGRERR_NONE;
    }
    return importDefinitionFile(srs, *file);
}
