// The information report of a raster input.

#include <cpl_string.h>

#include <functional>
#include <memory>

#include "job/base/error_info.h"
#include "job/inputs/band_statistics.h"
#include "job/inputs/pdf_render_options.h"
#include "job/reports/info_report.h"
#include "job/reports/info_report_parts.h"

namespace {

// A PDF opens at the input's own DPI and band count, restored right after.
GDALDatasetUniquePtr openRaster(const InputReportFacts& input)
{
    // Asking for raster only means that a file holding nothing but vector layers does not open
    // here.
    const unsigned flags = GDAL_OF_RASTER | GDAL_OF_READONLY;
    if (input.isPdf && input.pdfDpi > 0) {
        // The scope has to live across Open: the returned pointer is built first, and only then
        // does the destructor put the earlier options back.
        PdfRenderOptionsScope scope(input.pdfDpi, input.usesAlpha);
        return GDALDatasetUniquePtr(GDALDataset::Open(input.path.c_str(), flags));
    }
    return GDALDatasetUniquePtr(GDALDataset::Open(input.path.c_str(), flags));
}

// A level of -1 means not found, and each line needs both of its ends: native 3 and 12 with min -1
// gives just "Native zoom levels: 3 - 12".
void appendZoomLevels(std::string& text, const InputReportFacts::Zooms& zooms)
{
    if (zooms.nativeMin != -1 && zooms.nativeMax != -1) {
        text += formatText("Native zoom levels: %d - %d\n", zooms.nativeMin, zooms.nativeMax);
    }
    if (zooms.min != -1 && zooms.max != -1) {
        text += formatText("Zoom levels: %d - %d\n", zooms.min, zooms.max);
    }
}

void appendGcps(std::string& text, GDALDataset& dataset)
{
    const int count = dataset.GetGCPCount();
    if (count <= 0) return;
    const char* projection = dataset.GetGCPProjection();
    // For an empty projection printSrsInfo writes nothing, so the points are then listed without
    // that heading.
    printSrsInfo(text, projection ? projection : "", "GCP Projection");
    const GDAL_GCP* gcps = dataset.GetGCPs();
    for (int i = 0; i < count; ++i) {
        const GDAL_GCP& gcp = gcps[i];
        // Each line leads from pixel and line in the raster to X, Y and Z on the ground; a null id
        // or info is printed as empty text.
        text += formatText(" GCP[%2d] %s: (%.12g, %.12g) -> (%.12g, %.12g, %.12g) [%s]\n", i,
                           gcp.pszId ? gcp.pszId : "", gcp.dfGCPPixel, gcp.dfGCPLine, gcp.dfGCPX,
                           gcp.dfGCPY, gcp.dfGCPZ, gcp.pszInfo ? gcp.pszInfo : "");
    }
}

// The result goes straight to a %s, which must not be given a null pointer, so a missing item
// becomes a blank.
const char* itemOrBlank(GDALRasterBand& band, const char* name)
{
    const char* value = band.GetMetadataItem(name);
    return value ? value : " ";
}

// Stored statistics are shown as written; approximate or missing ones are
// computed exactly now, unless the report was stopped meanwhile.
void appendStatistics(std::string& text, GDALRasterBand& band, const std::function<bool()>& stopped)
{
    const char* storedMinimum = band.GetMetadataItem("STATISTICS_MINIMUM");
    // The presence of the item decides; its value is not read.
    const bool approximate = band.GetMetadataItem("STATISTICS_APPROXIMATE") != nullptr;
    // The stored minimum speaks for the whole set: when it is there, a missing maximum, mean or
    // deviation is printed as a blank and does not cause a computation.
    if (storedMinimum && *storedMinimum && !approximate) {
        text += formatText("Minimum=%s, Maximum=%s, Mean=%s, StdDev=%s\n", storedMinimum,
                           itemOrBlank(band, "STATISTICS_MAXIMUM"), itemOrBlank(band, "STATISTICS_MEAN"),
                           itemOrBlank(band, "STATISTICS_STDDEV"));
        return;
    }
    // No result adds no line; rasterReport asks `stopped` again after the band and decides there
    // whether to go on.
    if (std::optional<BandStatistics> statistics = computeBandStatistics(band, stopped)) {
        text += formatText("Minimum=%1.2f, Maximum=%1.2f, Mean=%1.2f, StdDev=%1.2f\n", statistics->minimum,
                           statistics->maximum, statistics->mean, statistics->standardDeviation);
    }
}

void appendOverviews(std::string& text, GDALRasterBand& band)
{
    const int count = band.GetOverviewCount();
    if (count > 0) {
        text += "  Overviews: ";
        int bandBlockWidth = 0, bandBlockHeight = 0;
        band.GetBlockSize(&bandBlockWidth, &bandBlockHeight);
        int blockWidth = 0, blockHeight = 0;
        // The first overview's block size stands for all of them and is shown only when it differs
        // from the band's: 256x256 against 128x128 gives "block=128x128; ".
        if (GDALRasterBand* first = band.GetOverview(0)) first->GetBlockSize(&blockWidth, &blockHeight);
        if (blockWidth != bandBlockWidth || blockHeight != bandBlockHeight) {
            text += formatText("block=%dx%d; ", blockWidth, blockHeight);
        }
        for (int i = 0; i < count; ++i) {
            GDALRasterBand* overview = band.GetOverview(i);
            // An overview that cannot be fetched is listed as 0x0, so the number of entries still
            // equals the count.
            const int width = overview ? overview->GetXSize() : 0;
            const int height = overview ? overview->GetYSize() : 0;
            text += formatText(i == 0 ? "%dx%d" : ", %dx%d", width, height);
        }
        text += "\n\n";
    }
    // Some drivers deliver any reduced size on request, so this is asked whether or not overviews
    // were counted.
    if (band.HasArbitraryOverviews()) text += "  Overviews: arbitrary\n";
}

void appendBand(std::string& text, const InputReportFacts& input, GDALRasterBand& band, int number,
                const std::function<bool()>& stopped)
{
    int blockWidth = 0, blockHeight = 0;
    band.GetBlockSize(&blockWidth, &blockHeight);
    const GDALDataType type = band.GetRasterDataType();
    text += formatText("Band %d Block=%dx%d Type=%s ColorInterpret=%s\n", number, blockWidth, blockHeight,
                       GDALGetDataTypeName(type),
                       GDALGetColorInterpretationName(band.GetColorInterpretation()));
    // GDAL numbers bands from 1 and the names start at 0, so band 1 takes bandNames[0]. The names
    // come from the record and the bands from the file opened now, hence the check against the
    // size.
    const size_t index = static_cast<size_t>(number - 1);
    if (index < input.bandNames.size() && !input.bandNames[index].empty())
        text += formatText("  Description = %s\n", input.bandNames[index].c_str());
    if (input.statistics && type != GDT_Byte) appendStatistics(text, band, stopped);
    appendOverviews(text, band);
    if (const GDALColorTable* table = band.GetColorTable()) {
        text += formatText("  Color Table (%s with %d entries)\n",
                           GDALGetPaletteInterpretationName(table->GetPaletteInterpretation()),
                           table->GetColorEntryCount());
    }
}

}  // namespace

// Size, PDF resolution, zoom levels and band names come from the facts, the rest from the file
// opened here. The dataset closes itself on every return.
std::optional<std::string> rasterReport(const InputReportFacts& input, const std::function<bool()>& stopped)
{
    GDALDatasetUniquePtr dataset = openRaster(input);
    if (!dataset) return std::nullopt;

    std::string text;
    appendDriverLine(text, *dataset);
    appendFileList(text, *dataset);
    text += formatText("Size: %dx%d\n", input.width, input.height);
    if (input.isPdf) text += formatText("PDF DPI: %.2f\n", input.pdfDpi);
    appendZoomLevels(text, input.zooms);
    const char* projection = dataset->GetProjectionRef();
    printSrsInfo(text, projection ? projection : "", "Coordinate System");
    appendGcps(text, *dataset);
    appendGeoTransform(text, *dataset);
    appendMetadata(text, *dataset);
    text += "\n";
    for (int band = 1; band <= dataset->GetRasterCount(); ++band) {
        appendBand(text, input, *dataset->GetRasterBand(band), band, stopped);
        // Asked after each band, the last one included, so a report whose statistics were cut
        // short is dropped and not returned as complete.
        if (stopped && stopped()) return std::nullopt;
    }
    return text;
}
