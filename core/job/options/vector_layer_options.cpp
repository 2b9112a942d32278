// "-layer" blocks of a vector input: which output layers a source layer
// feeds ("-target"), with which zoom range ("-zoom") and fields ("-field").
//
//   -layer roads -zoom 4 12 -target streets -field label name -field id 0
//
// For a skipped input the block is consumed without effect.

#include <cstdlib>

#include "job/inputs/input.h"
#include "job/job_callbacks.h"
#include "job/options/option_parser.h"
#include "job/options/option_values.h"
#include "job/tiling_job.h"
#include "job/validators.h"
#include "job/vector/vector_input.h"

namespace {

struct LayerBlock {
    ArgumentCursor& cursor;
    TilingJob& job;
    VectorLayer* source = nullptr;  // null for a skipped input
    VectorLayer* target = nullptr;  // the current "-target"
    std::string label;              // "path - layer" for messages
    ErrorInfo* error;
};

// A whole argument that is a base-10 integer.
bool readIndex(const std::string& text, int* index)
{
    if (text.empty()) return false;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || value < -1000000 || value > 1000000) return false;
    *index = static_cast<int>(value);
    return true;
}

int parseTarget(LayerBlock& b)
{
    std::string name;
    if (!b.cursor.nextString(&name)) {
        setError(b.error, 2, 30, b.label);
        return -1;
    }
    if (!b.source) return 0;
    ErrorInfo failure;
    VectorLayer* output = b.job.findOutputLayer(name);
    if (!output) output = b.job.addOutputLayer(name, &failure);
    VectorLayer* link = output ? VectorLayer::addTarget(&b.job, output, b.source, &failure) : nullptr;
    if (!link) {
        setError(b.error, 1, 1, b.label, errorMessage(&failure) ? errorMessage(&failure) : "");
        return -1;
    }
    b.target = link;
    return 0;
}

int parseZoom(LayerBlock& b)
{
    ZoomRange range;
    if (!parseZoomRange(b.cursor, &range) || !isValidZoomRange(range)) {
        setError(b.error, 2, 1, b.label, "-zoom");
        return -1;
    }
    if (b.target) b.target->setZoomRange(range);
    else if (b.source) b.source->setZoomRange(range);
    return 0;
}

// "-field out-name source-field": the source field is named, or given by its
// index when no field has that name (a field may well be called "2020").
int parseField(LayerBlock& b)
{
    if (b.source && !b.target) {
        setError(b.error, 2, 31, b.label);
        return -1;
    }
    std::string outName, sourceText;
    if (!b.cursor.nextString(&outName)) {
        setError(b.error, 2, 32);
        return -1;
    }
    if (!b.cursor.nextString(&sourceText)) {
        setError(b.error, 2, 33, b.label, outName);
        return -1;
    }
    if (!b.source) return 0;
    int index = b.source->findField(sourceText);
    const bool named = index >= 0;
    if (!named && (!readIndex(sourceText, &index) || index < 0 || index >= b.source->fieldCount())) {
        const bool isNumber = readIndex(sourceText, &index);
        setError(b.error, 2, 34, b.label, isNumber ? index : -1, isNumber ? std::string() : sourceText);
        return -1;
    }
    const int type = b.source->field(index).type;
    int slot = b.target->findField(outName);
    if (slot < 0) slot = b.target->addField(outName, type);
    if (slot < 0 || b.target->setFieldSource(slot, index, type) != 0) {
        setError(b.error, 5, 4, outName, b.target->name());
        return -1;
    }
    return 0;
}

}  // namespace

int parseVectorLayerOptions(ArgumentCursor& cursor, TilingJob& job, Input* input, ErrorInfo* error)
{
    if (!cursor.match("-layer")) return 0;
    const std::string path = input ? input->path() : std::string();
    if (input && !input->isVector()) {
        setError(error, 2, 28, path);
        return -1;
    }
    std::string layerName;
    if (!cursor.nextString(&layerName)) {
        setError(error, 2, 4, path, "layer name");
        return -1;
    }
    LayerBlock block{cursor, job, nullptr, nullptr, formatText("%s - %s", path.c_str(), layerName.c_str()), error};
    if (input) {
        const VectorInput* vector = input->vectorInput();
        if (!vector || vector->findLayer(layerName, &block.source) != 0) {
            setError(error, 2, 29, path, layerName);
            return -1;
        }
    }
    int read = 0;
    while (!cursor.atEnd()) {
        if (isCancelled(job)) return 1;
        reportProgress(job, kStageOpening, cursor.index(), cursor.count());
        int result = 0;
        if (cursor.match("-target")) result = parseTarget(block);
        else if (cursor.match("-zoom")) result = parseZoom(block);
        else if (cursor.match("-field")) result = parseField(block);
        else break;
        if (result != 0) return -1;
        ++read;
    }
    // "-layer name" was consumed even without sub-options: answering 0 would
    // make the caller take the next "-layer" for an input path.
    return read > 0 ? read : 1;
}
