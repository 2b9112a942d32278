// The job's side of the vector layer graph: its output layers.

#include <algorithm>

#include "job/inputs/input.h"
#include "job/tiling_job.h"
#include "job/vector/vector_input.h"

VectorLayer* TilingJob::outputLayer(int index) const
{
    if (index < 0 || index >= outputLayerCount()) return nullptr;
    return outputLayers_[static_cast<size_t>(index)].get();
}

// The new index is the list's length before the append, and names are not checked for duplicates.
// The returned pointer survives later growth, since the vector moves the unique_ptrs and not the
// layers.
VectorLayer* TilingJob::addOutputLayer(const std::string& name, ErrorInfo* error)
{
    std::unique_ptr<VectorLayer> layer = VectorLayer::create(kVectorOutputLayer, outputLayerCount(), name, 0);
    if (!layer) {
        setError(error, 11, 4, name);
        return nullptr;
    }
    layer->setJob(this);
    outputLayers_.push_back(std::move(layer));
    markOutputLayersChanged();
    return outputLayers_.back().get();
}

VectorLayer* TilingJob::findOutputLayer(const std::string& name) const
{
    for (const auto& layer : outputLayers_) {
        if (layer->name() == name) return layer.get();
    }
    return nullptr;
}

int TilingJob::removeOutputLayer(int index, ErrorInfo* error)
{
    if (index < 0 || index >= outputLayerCount()) {
        setError(error, 11, 14);
        return -1;
    }
    // Later layers move down one position but keep the index() they were created with.
    outputLayers_.erase(outputLayers_.begin() + index);  // the layer retires its own change count
    return 0;
}

// Call this while the input's links still exist, because removeOutputLayersLeftEmpty needs the
// list once they are gone. An output fed by two links of the input appears once.
std::vector<const VectorLayer*> TilingJob::outputLayersFedBy(const Input& input) const
{
    std::vector<const VectorLayer*> fed;
    const VectorInput* vector = input.vectorInput();
    for (int i = 0; vector && i < vector->layerCount(); ++i) {
        for (const VectorLayer* link : vector->layer(i)->children()) {
            const VectorLayer* output = link ? link->outputLayer() : nullptr;
            if (output && std::find(fed.begin(), fed.end(), output) == fed.end()) fed.push_back(output);
        }
    }
    return fed;
}

// An empty layer that is not in `fed` stays. The pointers in `fed` are compared, not dereferenced.
void TilingJob::removeOutputLayersLeftEmpty(const std::vector<const VectorLayer*>& fed)
{
    std::erase_if(outputLayers_, [&](const auto& layer) {
        return layer->childCount() == 0 && std::find(fed.begin(), fed.end(), layer.get()) != fed.end();
    });
}

int64_t TilingJob::outputLayersChangeCount() const
{
    int64_t sum = outputLayersMarker_.changeCount;
    for (const auto& layer : outputLayers_) {
        sum += layer->changeCount();
        // Added separately because an edit to a link's fields or zoom range moves the link's own
        // markers, not the output layer's.
        for (const VectorLayer* link : layer->children()) sum += link->changeCount();
    }
    return sum;
}

int TilingJob::vectorCompress() const
{
    int on = 0;
    if (explicitVectorCompress(&on) == 0) return on;
    // Without an explicit setting a folder store gives 0 and other kinds give 1.
    return storeKind() == kStoreFolder ? 0 : 1;
}
