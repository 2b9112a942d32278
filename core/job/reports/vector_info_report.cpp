// The information report of a vector input: the dataset's driver and files,
// and the layers, fields, extents and zoom ranges its vector part holds.

#include <ogrsf_frmts.h>

#include "job/base/error_info.h"
#include "job/inputs/input.h"
#include "job/reports/info_report.h"
#include "job/reports/info_report_parts.h"
#include "job/schemes/bounds.h"
#include "job/vector/vector_input.h"

namespace {

// The dataset's coordinate system, else the one the input detected.
std::string vectorSrsWkt(const Input& input, GDALDataset& dataset)
{
    const char* projection = dataset.GetProjectionRef();
    if (projection && *projection) return projection;
    std::string embedded;
    if (input.embeddedSrs(&embedded) == 0) return embedded;
    return {};
}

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

std::string extentLine(const Bounds& extent)
{
    return formatText("Extent: %.12g %.12g %.12g %.12g\n", extent.minX, extent.minY, extent.maxX, extent.maxY);
}

void appendLayer(std::string& text, const VectorLayer& layer, int number)
{
    text += formatText("Layer %d: %s\n", number, layer.name().c_str());
    text += formatText("Features: %lld\n", static_cast<long long>(layer.featureCount()));
    text += extentLine(layer.extent());
    if (layer.geometryType() != wkbUnknown) {
        text += formatText("Geometry Type: %s\n",
                           OGRGeometryTypeToName(static_cast<OGRwkbGeometryType>(layer.geometryType())));
    }
    const VectorLayer::Prepared& prepared = layer.prepared();
    if (prepared.nativeMinZoom >= 0 && prepared.nativeMaxZoom >= 0) {
        text += formatText("Calculated zoom: %d - %d\n", prepared.nativeMinZoom, prepared.nativeMaxZoom);
    }
    text += formatText("Fields: %d\n", layer.fieldCount());
    int fieldNumber = 0;
    for (const VectorField& field : layer.fields()) {
        text += formatText("  %d. %s - $%d", ++fieldNumber, field.name.c_str(), field.type);
        text += fieldTypeText(static_cast<OGRFieldType>(field.type));
    }
    text += "\n";
}

void appendVectorZoomLevels(std::string& text, const Input& input, const VectorInput& vector)
{
    if (vector.nativeMinZoom() >= 0 && vector.nativeMinZoom() <= vector.nativeMaxZoom()) {
        text += formatText("Native zoom levels: %d - %d\n", vector.nativeMinZoom(), vector.nativeMaxZoom());
    }
    const Input::Prepared& prepared = input.prepared();
    if (prepared.minZoom != -1 && prepared.maxZoom != -1) {
        text += formatText("Zoom levels: %d - %d\n", prepared.minZoom, prepared.maxZoom);
    }
}

}  // namespace

std::optional<std::string> printVectorInfo(const Input& input)
{
    if (!input.isVector() || !input.vectorInput()) return printRasterInfo(input);
    const VectorInput& vector = *input.vectorInput();
    GDALDatasetUniquePtr dataset(GDALDataset::Open(input.path().c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    if (!dataset) return std::nullopt;

    std::string text;
    appendDriverLine(text, *dataset);
    appendFileList(text, *dataset);
    appendVectorZoomLevels(text, input, vector);
    text += formatText("Layers: %d\n", vector.layerCount());
    text += formatText("Features: %lld\n", static_cast<long long>(vector.totalFeatureCount()));
    printSrsInfo(text, vectorSrsWkt(input, *dataset), "Coordinate System");
    appendGeoTransform(text, *dataset);
    text += vector.extent().isValid() ? extentLine(vector.extent()) : "Extent: NOT VALID FROM FILE\n";
    text += "\n";
    appendMetadata(text, *dataset);
    text += "\n";
    for (int i = 0; i < vector.layerCount(); ++i) appendLayer(text, *vector.layer(i), i + 1);
    return text;
}
