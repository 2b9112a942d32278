// The information report of a vector input, read from the dataset's layers.

#include <ogrsf_frmts.h>

#include <vector>

#include "job/bounds.h"
#include "job/error_info.h"
#include "job/info_report.h"
#include "job/info_report_parts.h"
#include "job/input.h"

namespace {

// Layers whose extent needs a full read are read only up to this many features.
constexpr GIntBig kForcedExtentFeatureLimit = 50000;

// Holds what one layer yields, so that all layers can be read before any text is written: the
// report prints the totals ahead of the layers. A featureCount of -1 means the count is unknown.
struct LayerSummary {
    std::string name;
    OGRwkbGeometryType geometryType = wkbUnknown;
    GIntBig featureCount = -1;
    Bounds extent;
    std::vector<std::pair<std::string, OGRFieldType>> fields;
};

// Tries the cheap extent first, then a full read for small layers, and falls back to a fixed box
// when neither gives a valid result.
Bounds layerExtent(OGRLayer& layer, GIntBig featureCount)
{
    OGREnvelope envelope;
    OGRErr result = layer.GetExtent(&envelope, FALSE);
    // FALSE above lets a driver fail rather than scan the layer. The scan is then forced only for
    // a known count from 1 to 49999; a count of -1, 0 or 50000 goes straight to the fallback.
    if (result != OGRERR_NONE && featureCount >= 1 && featureCount < kForcedExtentFeatureLimit) {
        result = layer.GetExtent(&envelope, TRUE);
    }
    Bounds extent;
    if (result == OGRERR_NONE) extent = Bounds::fromEnvelope(envelope);
    // A failed read leaves extent at its defaults, and a successful one may still give an invalid
    // envelope; both cases end here.
    if (!extent.isValid()) extent = Bounds{-180.0, -85.5, 180.0, 85.5};
    return extent;
}

LayerSummary summarizeLayer(OGRLayer& layer)
{
    LayerSummary summary;
    summary.name = layer.GetName();
    summary.geometryType = layer.GetGeomType();
    // TRUE allows a full scan to get the count. It must come before the extent, because
    // layerExtent decides by it whether a forced read is affordable.
    summary.featureCount = layer.GetFeatureCount(TRUE);
    summary.extent = layerExtent(layer, summary.featureCount);
    OGRFeatureDefn* definition = layer.GetLayerDefn();
    for (int i = 0; i < definition->GetFieldCount(); ++i) {
        const OGRFieldDefn* field = definition->GetFieldDefn(i);
        summary.fields.emplace_back(field->GetNameRef(), field->GetType());
    }
    return summary;
}

// The layer's coordinate system, else that of its first feature's geometry.
std::string layerSrsWkt(OGRLayer& layer)
{
    const OGRSpatialReference* srs = layer.GetSpatialRef();
    // Declared outside the if because srs may point into this feature's geometry, so the feature
    // has to live until the export below is done.
    OGRFeatureUniquePtr first;
    if (!srs) {
        // Counting or measuring the layer may have moved its read position, so reading restarts to
        // get the first feature.
        layer.ResetReading();
        first.reset(layer.GetNextFeature());
        if (first && first->GetGeometryRef()) srs = first->GetGeometryRef()->getSpatialReference();
    }
    std::string wkt;
    char* raw = nullptr;
    if (srs && srs->exportToPrettyWkt(&raw, FALSE) == OGRERR_NONE && raw) wkt = raw;
    // The exported text is allocated by GDAL and must be freed here, even after a failed export.
    // CPLFree accepts null.
    CPLFree(raw);
    return wkt;
}

// The dataset's coordinate system, else the one the input found, else the
// first layer's.
std::string vectorSrsWkt(const Input& input, GDALDataset& dataset)
{
    const char* projection = dataset.GetProjectionRef();
    // GDAL gives an empty string when the dataset has no projection, so both null and empty move
    // on to the next source.
    if (projection && *projection) return projection;
    std::string embedded;
    if (input.embeddedSrs(&embedded) == 0 && !embedded.empty()) return embedded;
    OGRLayer* first = dataset.GetLayerCount() > 0 ? dataset.GetLayer(0) : nullptr;
    return first ? layerSrsWkt(*first) : std::string();
}

// Ends the field line that appendLayer has begun, which is why each text carries its own line
// break.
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

void appendLayer(std::string& text, const LayerSummary& layer, int number)
{
    text += formatText("Layer %d: %s\n", number, layer.name.c_str());
    text += formatText("Features: %lld\n", static_cast<long long>(layer.featureCount));
    text += extentLine(layer.extent);
    if (layer.geometryType != wkbUnknown) {
        text += formatText("Geometry Type: %s\n", OGRGeometryTypeToName(layer.geometryType));
    }
    text += formatText("Fields: %d\n", static_cast<int>(layer.fields.size()));
    int fieldNumber = 0;
    for (const auto& [name, type] : layer.fields) {
        // The number after the dollar sign is the raw OGRFieldType value. A first field "name" of
        // type OFTString (4) gives "  1. name - $4 (String)".
        text += formatText("  %d. %s - $%d", ++fieldNumber, name.c_str(), static_cast<int>(type));
        text += fieldTypeText(type);
    }
    text += "\n";
}

}  // namespace

// Reads all layers first, then writes the text from the summaries. A raster input goes to
// printRasterInfo; a dataset that can't be opened gives nullopt.
std::optional<std::string> printVectorInfo(const Input& input)
{
    if (!input.isVector()) return printRasterInfo(input);
    GDALDatasetUniquePtr dataset(GDALDataset::Open(input.path().c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    if (!dataset) return std::nullopt;

    std::vector<LayerSummary> layers;
    Bounds extent;
    extent.setEmpty();
    GIntBig featureTotal = 0;
    for (int i = 0; i < dataset->GetLayerCount(); ++i) {
        OGRLayer* layer = dataset->GetLayer(i);
        if (!layer) continue;
        layers.push_back(summarizeLayer(*layer));
        extent.extend(layers.back().extent);
        if (featureTotal >= 0) {
            // One unknown count makes the total unknown for good: counts of 10, -1 and 5 give 10,
            // then -1, and the check above keeps it at -1.
            featureTotal = layers.back().featureCount < 0 ? -1 : featureTotal + layers.back().featureCount;
        }
    }

    std::string text;
    appendDriverLine(text, *dataset);
    appendFileList(text, *dataset);
    text += formatText("Layers: %d\n", dataset->GetLayerCount());
    text += formatText("Features: %lld\n", static_cast<long long>(featureTotal));
    printSrsInfo(text, vectorSrsWkt(input, *dataset), "Coordinate System");
    appendGeoTransform(text, *dataset);
    text += extent.isValid() ? extentLine(extent) : "Extent: NOT VALID FROM FILE\n";
    text += "\n";
    appendMetadata(text, *dataset);
    text += "\n";
    int number = 0;
    for (const LayerSummary& layer : layers) appendLayer(text, layer, ++number);
    return text;
}
