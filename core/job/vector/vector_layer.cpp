/*
 * Builds and edits the graph that routes source layers through links into output layers, and
 * derives zoom ranges, field lists and TileJSON text from it. addTarget creates a link under an
 * output layer, linkSource adds it to a source's children, and detachTarget undoes both. A link
 * sits in two children lists but has one owner, the output layer's ownedLinks_, so these have to
 * change together. Edits to fields, children and settings move markers that changeCount sums; a
 * link or output layer leaving its job hands that sum over.
 */
#include "job/vector/vector_layer.h"

#include <algorithm>

#include "job/base/description_text.h"
#include "job/inputs/input.h"
#include "job/tiling_job.h"
#include "job/vector/vector_input.h"

namespace {

constexpr int kFirstFieldCapacity = 2;

// List types such as OFTIntegerList fall outside this test, as do dates, so fieldTypeText reports
// them as "String".
bool isNumberType(int type)
{
    return type == OFTInteger || type == OFTReal || type == OFTInteger64;
}

// The job's planned zoom range, when the job was planned.
bool jobPlannedRange(const TilingJob* job, int* min, int* max)
{
    // On false the outputs stay as the caller set them; baseZoomRange relies on that to fall back
    // to 0..0.
    if (!job) return false;
    const TilingJob::Plan& plan = job->plan();
    if (plan.minZoom > plan.maxZoom) return false;
    *min = plan.minZoom;
    *max = plan.maxZoom;
    return true;
}

}  // namespace

// --- life cycle --------------------------------------------------------------------------

VectorLayer::VectorLayer(int kind, int index, std::string name) : kind_(kind), index_(index), name_(std::move(name)) {}

std::unique_ptr<VectorLayer> VectorLayer::create(int kind, int index, const std::string& name, int capacity)
{
    std::unique_ptr<VectorLayer> layer(new VectorLayer(kind, index, name));
    if (capacity > 0) layer->fields_.reserve(static_cast<size_t>(capacity));
    return layer;
}

std::unique_ptr<VectorLayer> VectorLayer::createSourceLayer(VectorInput* owner, int index)
{
    std::unique_ptr<VectorLayer> layer(new VectorLayer(kVectorSourceLayer, index, std::string()));
    layer->owner_ = owner;
    return layer;
}

// Unhooks this node from neighbours that may outlive it. A link leaves its source's children, a
// source layer nulls entry 0 of the links reading it, and an output layer frees its links, whose
// destructors then do the first step in turn.
VectorLayer::~VectorLayer()
{
    if (kind_ == kVectorTargetLink) {
        if (VectorLayer* source = sourceLayer()) source->removeChild(this, false);
    } else if (kind_ == kVectorSourceLayer) {
        // Links still reading this layer forget it.
        for (VectorLayer* link : children_) {
            if (link && !link->children_.empty() && link->children_[0] == this) link->children_[0] = nullptr;
        }
    }
    // The job's change count must never fall back to a value an earlier
    // preparation saw: what this layer counted stays counted.
    if (job_ && kind_ != kVectorSourceLayer) job_->retireChangeCount(changeCount() + 1);
    ownedLinks_.clear();
}

void VectorLayer::clear()
{
    if (!fields_.empty()) touchFields();
    fields_.clear();
    fields_.shrink_to_fit();
    name_.clear();
    defaultDescription_.value.clear();
    description_.value.clear();
    // An output layer keeps listing the links it owns until they are freed.
    if (kind_ != kVectorOutputLayer) children_.clear();
}

// --- descriptions ------------------------------------------------------------------------

std::string VectorLayer::description() const
{
    if (description_.isSet()) return description_.value;
    if (defaultDescription_.isSet()) return defaultDescription_.value;
    return {};
}

const std::string& VectorLayer::setDescription(const std::string& text)
{
    description_.set(text);
    return description_.value;
}

// --- zoom range --------------------------------------------------------------------------

int VectorLayer::baseZoomRange(int* min, int* max) const
{
    *min = 0;
    *max = 0;
    // A link starts from its source's effective range, not the native one, so offsets add up: a
    // source with base 2..6 and ends +1 and +1 gives 3..7, and a link asking for -1 and 0 on top
    // of that gets 2..7.
    if (kind_ == kVectorTargetLink) {
        if (const VectorLayer* source = sourceLayer()) {
            ZoomRange range;
            source->effectiveZoomRange(&range);
            *min = range.min.value;
            *max = range.max.value;
            return 0;
        }
        jobPlannedRange(job_, min, max);
        return 0;
    }
    if (kind_ == kVectorSourceLayer) {
        if (prepared_.nativeMinZoom >= 0 && prepared_.nativeMaxZoom >= 0) {
            *min = prepared_.nativeMinZoom;
            *max = prepared_.nativeMaxZoom;
            return 0;
        }
        const Input* input = owner_ ? owner_->input() : nullptr;
        if (input && input->prepared().minZoom >= 0 && input->prepared().maxZoom != 0) {
            *min = input->prepared().minZoom;
            *max = input->prepared().maxZoom;
            return 0;
        }
        // The planned range applies here only when the input's explicitZoomRange returns 0;
        // without an input, or with another result, the answer stays 0..0.
        if (input && input->explicitZoomRange(nullptr) == 0) jobPlannedRange(job_, min, max);
        return 0;
    }
    jobPlannedRange(job_, min, max);
    return 0;
}

// The request is the layer's own zoom range, else that of the owning input, else a default
// ZoomRange. Layers made by create have no owner, so links and output layers skip the middle step.
int VectorLayer::effectiveZoomRange(ZoomRange* range) const
{
    ZoomRange requested;
    if (zoom_.get(&requested) != 0) {
        const Input* input = owner_ ? owner_->input() : nullptr;
        requested = input ? input->zoomRange() : ZoomRange{};
    }
    if (requested.min.kind == ZoomValue::Absolute && requested.max.kind == ZoomValue::Absolute) {
        *range = requested;
        return 0;
    }
    int baseMin = 0, baseMax = 0;
    baseZoomRange(&baseMin, &baseMax);
    // Ends are resolved one by one: on a base of 3..8 a relative -1 and an absolute 10 give 2..10.
    // Nothing here clamps the result or puts its ends in order.
    const auto resolve = [](const ZoomValue& end, int base) {
        return end.kind == ZoomValue::Absolute ? end.value : base + end.value;
    };
    range->min = ZoomValue{ZoomValue::Absolute, resolve(requested.min, baseMin)};
    range->max = ZoomValue{ZoomValue::Absolute, resolve(requested.max, baseMax)};
    return 0;
}

// --- fields --------------------------------------------------------------------------------

int VectorLayer::addField(const std::string& name, int type)
{
    // A count of 0 or -1 (not counted) still lets fields in.
    if (featureCount_ > 0) return -1;
    if (fields_.size() == fields_.capacity()) {
        fields_.reserve(fields_.capacity() == 0 ? kFirstFieldCapacity : fields_.capacity() * 2);
    }
    const int slot = fieldCount();
    fields_.push_back(VectorField{slot, name, type});
    touchFields();
    return slot;
}

int VectorLayer::setFieldSource(int slot, int sourceIndex, int type)
{
    if (slot < 0 || slot >= fieldCount()) return -1;
    fields_[static_cast<size_t>(slot)].sourceIndex = sourceIndex;
    fields_[static_cast<size_t>(slot)].type = type;
    touchFields();
    return 0;
}

int VectorLayer::setFieldName(int slot, const std::string& name)
{
    if (slot < 0 || slot >= fieldCount()) return -1;
    fields_[static_cast<size_t>(slot)].name = name;
    touchFields();
    return 0;
}

// `from` must be another layer: addField can reallocate fields_, which would invalidate the loop's
// reference if both were the same vector.
int VectorLayer::copyFieldsFrom(const VectorLayer& from, ErrorInfo* error)
{
    for (const VectorField& field : from.fields_) {
        const int slot = addField(field.name, field.type);
        if (slot < 0) {
            setError(error, 5, 4, field.name, name_);
            return -1;
        }
        // A field of a source layer is read from its own position there.
        setFieldSource(slot, field.sourceIndex, field.type);
    }
    return 0;
}

// Later fields move down one slot but keep their sourceIndex. Removing slot 1 of three freshly
// added fields leaves slots 0 and 1 reading source fields 0 and 2, so a slot number held by a
// caller can go stale.
int VectorLayer::removeField(int slot)
{
    if (slot < 0 || slot >= fieldCount()) return -1;
    fields_.erase(fields_.begin() + slot);
    touchFields();
    return 0;
}

void VectorLayer::clearFields()
{
    if (fields_.empty() && fields_.capacity() == 0) return;
    fields_.clear();
    fields_.shrink_to_fit();
    touchFields();
}

// Exact, case-sensitive match; with duplicate names, which addField accepts, the lowest slot wins.
int VectorLayer::findField(const std::string& name) const
{
    for (int slot = 0; slot < fieldCount(); ++slot) {
        if (fields_[static_cast<size_t>(slot)].name == name) return slot;
    }
    return -1;
}

std::string VectorLayer::fieldTypeName(int slot, ErrorInfo* error) const
{
    if (slot < 0 || slot >= fieldCount()) {
        setError(error, 5, 5);
        return {};
    }
    return fieldTypeText(fields_[static_cast<size_t>(slot)].type);
}

// --- graph ----------------------------------------------------------------------------------

VectorLayer* VectorLayer::sourceLayer() const
{
    return kind_ == kVectorTargetLink && !children_.empty() ? children_[0] : nullptr;
}

VectorLayer* VectorLayer::outputLayer() const
{
    return kind_ == kVectorTargetLink && children_.size() > 1 ? children_[1] : nullptr;
}

std::string VectorLayer::makeTargetName(const VectorLayer* source, int index)
{
    if (!source) return formatText("%d (NEW INPUT LAYER)", index);
    return formatText("%d (%d - %s)", index, source->index(), source->name().c_str());
}

void VectorLayer::removeChild(VectorLayer* child, bool isLast)
{
    if (isLast && !children_.empty() && children_.back() == child) {
        children_.pop_back();
    } else {
        const auto found = std::find(children_.begin(), children_.end(), child);
        // An unlisted child returns before the marker moves, so a repeated removal adds no change.
        if (found == children_.end()) return;
        children_.erase(found);
    }
    childrenMarker_.set();
}

VectorLayer* VectorLayer::addTarget(TilingJob* job, VectorLayer* output, VectorLayer* source, ErrorInfo* error)
{
    const int index = output ? output->childCount() : 0;
    const std::string name = makeTargetName(source, index);
    if (!output || output->kind_ != kVectorOutputLayer) {
        setError(error, 11, 2, name);
        return nullptr;
    }
    std::unique_ptr<VectorLayer> link = create(kVectorTargetLink, index, name, 0);
    VectorLayer* added = link.get();
    added->job_ = job;
    // sourceLayer and outputLayer read these entries by position, so the null has to hold the
    // source's place until linkSource fills it.
    added->children_ = {nullptr, output};
    added->childrenMarker_.set();
    // children_ lists the link and ownedLinks_ keeps it alive. Both need it before linkSource
    // runs, because the cleanup after a failure goes through detachTarget, which takes it out of
    // both and frees it.
    output->children_.push_back(added);
    output->ownedLinks_.push_back(std::move(link));
    output->childrenMarker_.set();
    if (job) job->markOutputLayersChanged();
    if (source && linkSource(added, source) != 0) {
        setError(error, 11, 3, name);
        detachTarget(output, added, 1);
        return nullptr;
    }
    return added;
}

int VectorLayer::linkSource(VectorLayer* target, VectorLayer* source)
{
    if (!target || target->kind_ != kVectorTargetLink) return -1;
    // A null source is accepted and leaves the present one in place; relinking to the same source
    // returns early so the link is not listed twice.
    if (!source || source == target->sourceLayer()) return 0;
    if (VectorLayer* previous = target->sourceLayer()) detachTarget(previous, target, 0);
    // Geometry type and name follow the new source, but the field list is untouched, so matching
    // its source indexes to the new layer is up to the caller.
    target->geometryType_ = source->geometryType_;
    source->children_.push_back(target);
    source->childrenMarker_.set();
    target->children_[0] = source;
    target->childrenMarker_.set();
    target->name_ = formatText("%d (%d - %s)", target->index_, source->index_, source->name_.c_str());
    return 0;
}

int VectorLayer::detachTarget(VectorLayer* parent, VectorLayer* target, int targetIsLast,
                              std::unique_ptr<VectorLayer>* detached)
{
    if (!parent || !target || target->kind_ != kVectorTargetLink) return -1;
    if (parent->kind_ != kVectorOutputLayer && parent->kind_ != kVectorSourceLayer) return -1;
    if (parent->kind_ == kVectorOutputLayer) {
        if (VectorLayer* source = target->sourceLayer()) detachTarget(source, target, 0);
        parent->removeChild(target, targetIsLast != 0);
        auto owned = std::find_if(parent->ownedLinks_.begin(), parent->ownedLinks_.end(),
                                  [&](const auto& link) { return link.get() == target; });
        if (owned != parent->ownedLinks_.end()) {
            // Moved out before the erase, which would otherwise free the link while its change
            // count is still needed.
            std::unique_ptr<VectorLayer> link = std::move(*owned);
            parent->ownedLinks_.erase(owned);
            // The link leaves the job's graph now: its changes stay counted.
            if (link->job_) link->job_->retireChangeCount(link->changeCount() + 1);
            // Without a job the link's destructor does not retire the same count a second time.
            link->job_ = nullptr;
            // When `detached` is null the link dies at the end of this block, and the caller's
            // `target` dangles from then on.
            if (detached) *detached = std::move(link);
        }
        return 0;
    }
    parent->removeChild(target, targetIsLast != 0);
    // The link no longer reads this layer; keeping the pointer would leave it
    // dangling once the source layer is freed.
    if (target->sourceLayer() == parent) {
        target->children_[0] = nullptr;
        target->childrenMarker_.set();
    }
    return 0;
}

// --- description ------------------------------------------------------------------------------

int VectorLayer::appendTileJson(std::string& buffer, ErrorInfo* error) const
{
    (void)error;  // nothing here can fail
    buffer += "{\"id\":";
    appendJsonString(buffer, name_);
    buffer += ",\"description\":";
    appendJsonString(buffer, description());
    buffer += ",\"minzoom\":" + std::to_string(prepared_.minZoom);
    buffer += ", \"maxzoom\":" + std::to_string(prepared_.maxZoom);
    buffer += ",\"fields\":{";
    bool first = true;
    for (const VectorField* field : describedFields()) {
        if (!first) buffer += ',';
        first = false;
        appendJsonString(buffer, field->name);
        buffer += ':';
        buffer += std::string("\"") + fieldTypeText(field->type) + "\"";
    }
    buffer += "}}";
    return 0;
}

// Returns pointers into the fields_ vectors of this layer and its links, good until one of those
// lists changes. The first field of a name wins: an Integer id here and a String id in a link are
// described once, as "Number".
std::vector<const VectorField*> VectorLayer::describedFields() const
{
    std::vector<const VectorField*> listed;
    const auto list = [&](const VectorLayer& layer) {
        for (const VectorField& field : layer.fields_) {
            // Skipped before the name test, so an unfilled field does not hide a later filled one
            // of the same name.
            if (field.sourceIndex == -1) continue;
            const bool seen = std::any_of(listed.begin(), listed.end(),
                                          [&](const VectorField* other) { return other->name == field.name; });
            if (!seen) listed.push_back(&field);
        }
    };
    list(*this);
    for (const VectorLayer* link : children_) {
        if (link && link->kind_ == kVectorTargetLink) list(*link);
    }
    return listed;
}

const char* VectorLayer::fieldTypeText(int type)
{
    return isNumberType(type) ? "Number" : "String";
}

// Name, geometry type, feature count and extent have no marker, so changing them alone does not
// show here. A link's counts are not part of its output layer's sum; the job adds them itself.
int64_t VectorLayer::changeCount() const
{
    return defaultDescription_.marker.changeCount + description_.marker.changeCount + zoom_.marker.changeCount +
           childrenMarker_.changeCount + fieldsMarker_.changeCount;
}
