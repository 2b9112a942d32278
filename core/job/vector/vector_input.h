#pragma once
// The vector part of an input: the dataset's source layers with their
// fields, extents, feature counts and native zoom ranges.

#include <gdal_priv.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "job/base/error_info.h"
#include "job/georef/georeference.h"
#include "job/georef/srs_owner.h"
#include "job/schemes/bounds.h"
#include "job/vector/vector_layer.h"

class Input;
class TilingJob;

class VectorInput {
public:
    VectorInput() = default;
    // Frees the source layers and the links that read them.
    ~VectorInput();
    VectorInput(const VectorInput&) = delete;
    VectorInput& operator=(const VectorInput&) = delete;

    // Opens the dataset at `path` and fills this record and the input's
    // vector facts. `job` may be null (the graphical program's input list):
    // then the profile is not checked, feature counts stay -1 and only
    // extents the driver knows without reading are taken. 0, or -1 with
    // (5, 1), (5, 2) or (5, 3); the layers made so far stay.
    int open(Input& input, TilingJob* job, const std::string& path, ErrorInfo* error);
    // Detaches every link that reads a source layer from its output layer,
    // frees it, then frees the source layers.
    void clear();

    TilingJob* job() const { return job_; }
    Input* input() const { return input_; }
    const Bounds& extent() const { return extent_; }
    // The bounds georeference of the extent, made when the dataset is
    // opened; null when the extent is not valid.
    const Georeference* extentGeoreference() const { return extentGeoreference_.get(); }
    int layerCount() const { return static_cast<int>(layers_.size()); }
    VectorLayer* layer(int index) const;
    // Sum of the stored feature counts; a layer not counted (-1) adds -1.
    int64_t totalFeatureCount() const { return totalFeatureCount_; }
    int nativeMinZoom() const { return nativeMinZoom_; }
    int nativeMaxZoom() const { return nativeMaxZoom_; }

    // 0 and the first source layer of that name, or -1.
    int findLayer(const std::string& name, VectorLayer** layer) const;

    // Change counts of the input's coordinate-system and zoom options and of
    // every source layer; 0 for a null record.
    static int32_t changeCount(const VectorInput* vi);
    // Change counts of the source layers alone (part of the input's sum).
    int64_t layersChangeCount() const;

    // The input's coordinate system (Input::srs). -1 with (4, 13) when it
    // has none, (3, 3) when its text does not read as WKT.
    int createSrs(SrsOwner* srs, ErrorInfo* error) const;
    // The coordinate system of one source layer: the input's own "-srs"
    // when given, else the layer's own system from the dataset, else the
    // input's. Errors as createSrs.
    int createLayerSrs(const VectorLayer& layer, SrsOwner* srs, ErrorInfo* error) const;

    // The dataset opened for vector reading in GDAL's shared mode, or null.
    GDALDatasetUniquePtr openShared() const;

    // The native zoom range of every source layer from its extent in WGS 84
    // and its feature count, and the input's range over them. 0, or -1 with
    // the errors of createLayerSrs.
    int computeNativeZooms(ErrorInfo* error);

    // Appends the task-file lines of the input's layer options: "-layer",
    // "-zoom", "-target" and "-field" for every source layer with a link. 0.
    static int writeTaskArguments(std::string& buffer, const VectorInput& vi);

private:
    int readLayer(OGRLayer* handle, int index, const std::string& path, ErrorInfo* error);
    void completeExtents();

    TilingJob* job_ = nullptr;
    Input* input_ = nullptr;
    Bounds extent_;
    std::unique_ptr<Georeference> extentGeoreference_;
    std::vector<std::unique_ptr<VectorLayer>> layers_;
    int64_t totalFeatureCount_ = 0;
    int nativeMinZoom_ = -1;
    int nativeMaxZoom_ = -1;
};
