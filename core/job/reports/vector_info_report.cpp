// The information report of a vector input: the dataset's driver and files,
// and the layers, fields, extents and zoom ranges its vector part holds.

#include <ogrsf_frmts.h>

#include "job/base/error_info.h"
#include "job/reports/info_report.h"
#include "job/reports/info_report_parts.h"
#include "job/schemes/bounds.h"

namespace {

// The dataset's coordinate system, else the one the input detected.
std::string vectorSrsWkt(const InputReportFacts& input, GDALDataset& dataset)
{
    // Both tests are needed: a std::string can't be built from a null pointer, and an empty text
    // has to fall through to the detected system. With neither, the result is an empty string.
    const char* projection = dataset.GetProjectionRef();
    if (projection && *projection) return projection;
    return input.embeddedSrs.value_or(std::string());
}

// Each text carries its leading space and newline because it finishes the line appendLayer starts.
// Both integer widths share a label, so only the number after $ tells them apart: a first field
// "id" of type OFTInteger64 gives "  1. id - $12 (Integer /64)".
const char* fieldTypeText(OGRFieldType type)
{
    switch (type) {
    case OFTInteger:
    case OFTInteger64: return " (Integer /64)\n";
    case OFTIntegerList:
    case OFTInteger64List: return " (Integer/64 List)\n";
    case OFTReal: return " (Double)\n";
    case OFTRealList: return " (Double List)\n";
    case OFTString: return " (String)\n";
    case OFTStringList: return " (String List)\n";
    case OFTDate:
    case OFTTime:
    case OFTDateTime: return " (Time, Date, DateTime)\n";
    default: return " (other)\n";
    }
}

// Prints the box as it stands, valid or not; vectorReport tests the total extent before calling
// this.
std::string extentLine(const Bounds& extent)
{
    return formatText("Extent: %.12g %.12g %.12g %.12g\n", extent.minX, extent.minY, extent.maxX, extent.maxY);
}

void appendLayer(std::string& text, const InputReportFacts::Layer& layer, int number)
{
    text += formatText("Layer %d: %s\n", number, layer.name.c_str());
    text += formatText("Features: %lld\n", static_cast<long long>(layer.featureCount));
    text += extentLine(layer.extent);
    // wkbUnknown is what OGR uses for mixed or undetermined geometry, so the line is left out. A
    // table without geometry is wkbNone, a different value, and still gets its line.
    if (layer.geometryType != wkbUnknown) {
        text += formatText("Geometry Type: %s\n",
                           OGRGeometryTypeToName(static_cast<OGRwkbGeometryType>(layer.geometryType)));
    }
    // Zoom 0 is a real level, so only negative values count as missing, and one missing end drops
    // the line.
    if (layer.nativeMinZoom >= 0 && layer.nativeMaxZoom >= 0) {
        text += formatText("Calculated zoom: %d - %d\n", layer.nativeMinZoom, layer.nativeMaxZoom);
    }
    text += formatText("Fields: %d\n", static_cast<int>(layer.fields.size()));
    int fieldNumber = 0;
    for (const InputReportFacts::Field& field : layer.fields) {
        text += formatText("  %d. %s - $%d", ++fieldNumber, field.name.c_str(), field.type);
        text += fieldTypeText(static_cast<OGRFieldType>(field.type));
    }
    text += "\n";
}

void appendVectorZoomLevels(std::string& text, const InputReportFacts& input)
{
    // The maximum needs no test against 0, since it must reach a minimum that is itself at least
    // 0. A reversed pair such as 5 and 3 prints nothing.
    if (input.vectorNativeMinZoom >= 0 && input.vectorNativeMinZoom <= input.vectorNativeMaxZoom) {
        text += formatText("Native zoom levels: %d - %d\n", input.vectorNativeMinZoom, input.vectorNativeMaxZoom);
    }
    // Here -1 at either end means no range, and the order of the two is not tested.
    if (input.zooms.min != -1 && input.zooms.max != -1) {
        text += formatText("Zoom levels: %d - %d\n", input.zooms.min, input.zooms.max);
    }
}

}  // namespace

// Opens the input again, read-only and with vector drivers only; the unique pointer closes it on
// return. The dataset supplies the driver, files, geotransform and metadata, while layers, counts,
// extents and zooms come from the facts already gathered in input. A failed open gives nullopt,
// not a partial report.
std::optional<std::string> vectorReport(const InputReportFacts& input)
{
    GDALDatasetUniquePtr dataset(GDALDataset::Open(input.path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    if (!dataset) return std::nullopt;

    std::string text;
    appendDriverLine(text, *dataset);
    appendFileList(text, *dataset);
    appendVectorZoomLevels(text, input);
    text += formatText("Layers: %d\n", static_cast<int>(input.layers.size()));
    text += formatText("Features: %lld\n", static_cast<long long>(input.featureCount));
    printSrsInfo(text, vectorSrsWkt(input, *dataset), "Coordinate System");
    appendGeoTransform(text, *dataset);
    // isValid needs a positive width and height, so the extent of a single point also gets the
    // "NOT VALID" text.
    text += input.extent.isValid() ? extentLine(input.extent) : "Extent: NOT VALID FROM FILE\n";
    text += "\n";
    appendMetadata(text, *dataset);
    text += "\n";
    for (size_t i = 0; i < input.layers.size(); ++i) appendLayer(text, input.layers[i], static_cast<int>(i) + 1);
    return text;
}
