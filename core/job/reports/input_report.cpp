// The report of one input: its facts taken from the record, then the raster
// or the vector report made from them and from the file.

#include "job/inputs/input.h"
#include "job/reports/info_report.h"
#include "job/reports/info_report_parts.h"
#include "job/tiling_job.h"
#include "job/vector/vector_input.h"
#include "job/vector/vector_layer.h"

namespace {

// Copies everything by value, so the result holds no pointer into the layer.
InputReportFacts::Layer layerFacts(const VectorLayer& layer)
{
    InputReportFacts::Layer facts;
    facts.name = layer.name();
    facts.featureCount = layer.featureCount();
    facts.extent = layer.extent();
    facts.geometryType = layer.geometryType();
    facts.nativeMinZoom = layer.prepared().nativeMinZoom;
    facts.nativeMaxZoom = layer.prepared().nativeMaxZoom;
    for (const VectorField& field : layer.fields()) facts.fields.push_back({field.name, field.type});
    return facts;
}

// The vector-wide zooms, count and extent are taken next to those of each layer; the layers keep
// the record's order.
void takeVectorFacts(const VectorInput& vector, InputReportFacts& facts)
{
    facts.vectorNativeMinZoom = vector.nativeMinZoom();
    facts.vectorNativeMaxZoom = vector.nativeMaxZoom();
    facts.featureCount = vector.totalFeatureCount();
    facts.extent = vector.extent();
    for (int i = 0; i < vector.layerCount(); ++i) facts.layers.push_back(layerFacts(*vector.layer(i)));
}

}  // namespace

InputReportFacts inputReportFacts(const Input& input)
{
    InputReportFacts facts;
    facts.path = input.path();
    // An input that belongs to no job is reported without statistics.
    facts.statistics = input.job() && input.job()->runFlags().reportStatistics != 0;
    facts.isPdf = input.isPdf();
    facts.pdfDpi = input.pdfDpi();
    facts.usesAlpha = input.usesAlpha();
    facts.width = input.width();
    facts.height = input.height();
    const Input::Prepared& prepared = input.prepared();
    // Filled by position, native pair first, then the pair in use; all four are int, so a swapped
    // order would still compile.
    facts.zooms = {prepared.nativeMinZoom, prepared.nativeMaxZoom, prepared.minZoom, prepared.maxZoom};
    for (int i = 0; i < input.bandCount(); ++i) facts.bandNames.push_back(input.bandName(i));
    std::string embedded;
    // embeddedSrs answers 0 on success; otherwise the optional stays empty, which keeps "none"
    // apart from an empty text.
    if (input.embeddedSrs(&embedded) == 0) facts.embeddedSrs = std::move(embedded);
    // Both conditions count: without a vector part the facts stay marked as raster, and
    // printInputReport then makes the raster report.
    if (input.isVector() && input.vectorInput()) {
        facts.vector = true;
        takeVectorFacts(*input.vectorInput(), facts);
    }
    return facts;
}

std::optional<std::string> printInputReport(const InputReportFacts& facts, const std::function<bool()>& stopped)
{
    // The kind is chosen from the facts alone, without going back to the record. `stopped` goes to
    // the raster report only, as vectorReport does not take it.
    return facts.vector ? vectorReport(facts) : rasterReport(facts, stopped);
}

// Takes the facts and makes the report in one call, so it belongs on the record's thread and, with
// no `stopped`, runs to its end.
std::optional<std::string> printRasterInfo(const Input& input) { return printInputReport(inputReportFacts(input)); }

std::optional<std::string> printVectorInfo(const Input& input) { return printInputReport(inputReportFacts(input)); }
