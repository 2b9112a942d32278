/*
 * Formats the parts that raster and vector reports have in common, from an open GDAL dataset or a
 * coordinate-system text. Each function appends to the caller's string and keeps no state, so the
 * order of the calls is the order of the sections. A part with nothing to show leaves out its
 * heading too, except the driver line, which is written in every case.
 */
#include "job/reports/info_report.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <ogr_spatialref.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "job/base/error_info.h"
#include "job/base/utilities.h"
#include "job/georef/srs_functions.h"
#include "job/reports/info_report_parts.h"
#include "render/platform/platform.h"

namespace {

struct CplFree {
    void operator()(char* text) const { CPLFree(text); }
};

std::optional<std::string> prettyWkt(const OGRSpatialReference& srs)
{
    char* raw = nullptr;
    const OGRErr result = srs.exportToPrettyWkt(&raw, FALSE);
    // GDAL allocates the text, so CPLFree must release it; taking ownership before the result is
    // checked frees it on failure as well.
    std::unique_ptr<char, CplFree> owned(raw);
    if (result != OGRERR_NONE || !owned) return std::nullopt;
    return std::string(owned.get());
}

void appendItems(std::string& text, CSLConstList items)
{
    for (CSLConstList item = items; item && *item; ++item) text += formatText("    %s\n", *item);
}

}  // namespace

void printSrsInfo(std::string& text, const std::string& srs, const char* label)
{
    if (srs.empty()) return;
    OGRSpatialReference reference;
    std::optional<std::string> pretty;
    // A text that imports but cannot be exported ends in the same quoted raw form as one that does
    // not import.
    if (importWktSrs(reference, srs)) pretty = prettyWkt(reference);
    if (!pretty) {
        text += formatText("%s: '%s'\n", label, srs.c_str());
        return;
    }
    text += formatText("%s:\n%s\n\n", label, pretty->c_str());
    text += formatText("PROJ.4 string: '%s'\n\n", srsToProj4(srs).value_or("").c_str());
}

void appendDriverLine(std::string& text, GDALDataset& dataset)
{
    GDALDriver* driver = dataset.GetDriver();
    // A driver's description is its short name, such as GTiff; a dataset without a driver gives
    // "Driver: /".
    const char* shortName = driver ? driver->GetDescription() : "";
    const char* longName = driver ? driver->GetMetadataItem(GDAL_DMD_LONGNAME) : nullptr;
    text += formatText("Driver: %s/%s\n", shortName, longName ? longName : "");
}

void appendFileList(std::string& text, GDALDataset& dataset)
{
    // TRUE hands the list to CPLStringList, since the caller of GetFileList has to free it.
    const CPLStringList files(dataset.GetFileList(), TRUE);
    if (files.empty()) return;
    uint64_t totalSize = 0;
    for (int i = 0; i < files.size(); ++i) {
        const uint64_t size = fileSizeUtf8(files[i]);
        totalSize += size;
        // Seven blanks, the width of "Files: ", line up the later names under the first.
        const char* format = i == 0 ? "Files: %s (%s)\n" : "       %s (%s)\n";
        text += formatText(format, files[i], formatByteSize(static_cast<double>(size)).c_str());
    }
    text += formatText("  Total size: %s\n", formatByteSize(static_cast<double>(totalSize)).c_str());
}

void appendMetadata(std::string& text, GDALDataset& dataset)
{
    const CPLStringList domains(dataset.GetMetadataDomainList(), TRUE);
    for (int i = 0; i < domains.size(); ++i) {
        const char* domain = domains[i];
        // The default domain has its own heading after the named ones.
        if (*domain == '\0') continue;
        // This list stays the dataset's own, unlike the list of domains, so it is not freed here.
        CSLConstList items = dataset.GetMetadata(domain);
        if (CSLCount(items) == 0) continue;
        text += formatText("\n%s metadata:\n", domain);
        // This domain holds a whole XML packet rather than name=value items, so only its presence
        // is noted.
        if (std::strcmp(domain, "xml:XMP") == 0) text += "    skipped content\n";
        else appendItems(text, items);
    }
    CSLConstList defaultItems = dataset.GetMetadata(nullptr);
    if (CSLCount(defaultItems) == 0) return;
    text += "\nDefault metadata:\n";
    appendItems(text, defaultItems);
}

void appendGeoTransform(std::string& text, GDALDataset& dataset)
{
    double transform[6];
    // GDAL can fill in a default transform even when the dataset has none, so the return code
    // decides, not the array.
    if (dataset.GetGeoTransform(transform) != CE_None) return;
    text += formatText("Geotransformation: %.12g, %.12g, %.12g, %.12g, %.12g, %.12g\n", transform[0],
                       transform[1], transform[2], transform[3], transform[4], transform[5]);
}
