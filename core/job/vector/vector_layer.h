#pragma once
// One node of a vector job's layer graph.
//
// Source layers are the layers of an input dataset (owned by their
// VectorInput). Output layers are the layers of the produced tiles (owned by
// the job). Target links route one source layer into one output layer with
// their own field list and zoom range; an output layer owns the links that
// feed it.
//
// Children: a source layer lists the links that read it, an output layer the
// links that feed it; a link has exactly two entries, the source layer it
// reads (null until linked) and the output layer it feeds.

#include <ogr_core.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "job/base/error_info.h"
#include "job/option_marker.h"
#include "job/options/option_types.h"
#include "job/schemes/bounds.h"
#include "job/setting.h"

class OGRLayer;
class TilingJob;
class VectorInput;

enum VectorLayerKind {
    kVectorSourceLayer = 0,
    kVectorOutputLayer = 1,
    kVectorTargetLink = 2,
};

// One field of a layer: its name and OGR type, and the index of the source
// layer's field whose values fill it (-1: the field is neither created in
// the tiles nor filled).
struct VectorField {
    int sourceIndex = -1;
    std::string name;
    int type = OFTInteger;
};

class VectorLayer {
public:
    // A layer of the given kind; `capacity` fields are reserved. Source
    // layers are made by VectorInput with createSourceLayer.
    static std::unique_ptr<VectorLayer> create(int kind, int index, const std::string& name, int capacity);
    // A source layer of `owner` (no name, no fields yet).
    static std::unique_ptr<VectorLayer> createSourceLayer(VectorInput* owner, int index);
    ~VectorLayer();
    VectorLayer(const VectorLayer&) = delete;
    VectorLayer& operator=(const VectorLayer&) = delete;

    // Frees the fields, the texts and the children list (the children
    // themselves are not freed; an output layer keeps the links it owns).
    void clear();

    int kind() const { return kind_; }
    int index() const { return index_; }
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    TilingJob* job() const { return job_; }
    void setJob(TilingJob* job) { job_ = job; }
    VectorInput* owner() const { return owner_; }

    // Source layers: what the dataset says.
    int64_t featureCount() const { return featureCount_; }
    void setFeatureCount(int64_t count) { featureCount_ = count; }
    const Bounds& extent() const { return extent_; }
    void setExtent(const Bounds& extent) { extent_ = extent; }
    int geometryType() const { return geometryType_; }
    void setGeometryType(int type) { geometryType_ = type; }
    // The layer's own coordinate system as the dataset gives it (WKT), empty
    // when it has none.
    const std::string& ownSrsWkt() const { return ownSrsWkt_; }
    void setOwnSrsWkt(std::string wkt) { ownSrsWkt_ = std::move(wkt); }

    // --- descriptions -----------------------------------------------------------
    void setDefaultDescription(const std::string& text) { defaultDescription_.set(text); }
    // The description, else the default description, else the empty text.
    std::string description() const;
    const std::string& setDescription(const std::string& text);

    // --- zoom range ---------------------------------------------------------------
    void setZoomRange(const ZoomRange& range) { zoom_.set(range); }
    void unsetZoomRange() { zoom_.unset(); }
    int getZoomRange(ZoomRange* range) const { return zoom_.get(range); }
    // The requested range with both ends absolute: relative ends are added to
    // the layer's base range (native range of a source layer, the source's
    // effective range for a link, the job's planned range otherwise). 0.
    int effectiveZoomRange(ZoomRange* range) const;

    // --- fields -----------------------------------------------------------------------
    int fieldCount() const { return static_cast<int>(fields_.size()); }
    int fieldCapacity() const { return static_cast<int>(fields_.capacity()); }
    const VectorField& field(int slot) const { return fields_[static_cast<size_t>(slot)]; }
    const std::vector<VectorField>& fields() const { return fields_; }
    // The new field's slot (its source index is the slot), or -1 when the
    // layer already holds features. Capacity doubles from 2.
    int addField(const std::string& name, int type);
    // Points a slot at another source field. 0, or -1 for a slot out of range.
    int setFieldSource(int slot, int sourceIndex, int type);
    // Gives a slot another output name. 0, or -1 for a slot out of range.
    int setFieldName(int slot, const std::string& name);
    // Appends every field of `from` in order. -1 with (5, 4) at the first
    // field that cannot be added; the fields added so far stay.
    int copyFieldsFrom(const VectorLayer& from, ErrorInfo* error);
    int removeField(int slot);
    void clearFields();
    int findField(const std::string& name) const;
    // "Number" for Integer, Real and Integer64 fields, "String" otherwise;
    // the empty text with (5, 5) for a slot out of range.
    std::string fieldTypeName(int slot, ErrorInfo* error) const;
    // "Number" or "String" for an OGR field type.
    static const char* fieldTypeText(int type);
    // The fields a tile set describes for an output layer: its own and
    // those of its links, in order, one per distinct name, leaving out
    // fields without a source field.
    std::vector<const VectorField*> describedFields() const;

    // --- graph -------------------------------------------------------------------------
    const std::vector<VectorLayer*>& children() const { return children_; }
    int childCount() const { return static_cast<int>(children_.size()); }
    // Links: the source layer read (null until linked) and the output layer fed.
    VectorLayer* sourceLayer() const;
    VectorLayer* outputLayer() const;

    // "index (source index - source name)", or "index (NEW INPUT LAYER)".
    static std::string makeTargetName(const VectorLayer* source, int index);
    // A new link feeding `output`, read from `source` (which may be null).
    // The link has no fields. Null with (11, 2) or (11, 3) on failure.
    static VectorLayer* addTarget(TilingJob* job, VectorLayer* output, VectorLayer* source, ErrorInfo* error);
    // Makes the link read `source`, leaving its previous source. 0; -1 when
    // `target` is not a link.
    static int linkSource(VectorLayer* target, VectorLayer* source);
    // Takes the link out of the parent's children. With an output layer as
    // parent the link also leaves its source, and the output layer's
    // ownership moves to *detached (the link is freed when detached is null).
    // With targetIsLast the last child is dropped without a search. 0 or -1.
    static int detachTarget(VectorLayer* parent, VectorLayer* target, int targetIsLast,
                            std::unique_ptr<VectorLayer>* detached = nullptr);

    // The TileJSON "vector_layers" item of an output layer. 0.
    int appendTileJson(std::string& buffer, ErrorInfo* error) const;

    // Sum of the change counts of the layer's markers.
    int64_t changeCount() const;

    // --- computed state (native zooms at opening, the rest by preparation and run) ----
    struct Prepared {
        int nativeMinZoom = -1;
        int nativeMaxZoom = -1;
        Bounds tilingExtent;
        int minZoom = -1;
        int maxZoom = -1;
        int skip = 0;
        OGRLayer* tileLayer = nullptr;  // the link's layer in the run's temporary tile dataset
        std::vector<int> tileFields;    // per field slot: the tile layer's field of that name, or -1
    };
    Prepared& prepared() { return prepared_; }
    const Prepared& prepared() const { return prepared_; }

private:
    VectorLayer(int kind, int index, std::string name);
    void touchFields() { fieldsMarker_.set(); }
    void removeChild(VectorLayer* child, bool isLast);
    int baseZoomRange(int* min, int* max) const;

    TilingJob* job_ = nullptr;
    VectorInput* owner_ = nullptr;
    int kind_ = kVectorSourceLayer;
    int index_ = 0;
    std::string name_;
    int64_t featureCount_ = 0;
    Bounds extent_;
    Setting<std::string> defaultDescription_;
    int geometryType_ = wkbUnknown;
    Setting<std::string> description_;
    Setting<ZoomRange> zoom_;
    std::vector<VectorLayer*> children_;
    OptionMarker childrenMarker_;
    // Links owned by an output layer, in the order of its children.
    std::vector<std::unique_ptr<VectorLayer>> ownedLinks_;
    OptionMarker fieldsMarker_;
    std::vector<VectorField> fields_;
    std::string ownSrsWkt_;
    Prepared prepared_;
};
