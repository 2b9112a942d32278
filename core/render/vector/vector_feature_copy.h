#pragma once
// Copying features into the temporary tile dataset of a vector run.

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include "job/base/error_info.h"
#include "job/vector/vector_layer.h"

// Creates one OGR layer per link of the output layer in the dataset, each
// written into the tile layer named after the output layer, with the link's
// zoom range and the fields it fills; records each link's layer and the
// layer's field for every slot. 0, or -1 with (11, 0), (11, 2) or (11, 7).
int createTileLayers(const OGRSpatialReference* tilingSrs, GDALDataset& dataset, VectorLayer& outputLayer,
                     ErrorInfo* error);

enum class FeatureCopy {
    Copied,
    WithoutGeometry,   // nothing to draw
    NotTransformable,  // the geometry cannot be carried into the tiling system
    NotWritten,        // the driver refused the feature
};

// Copies one feature of the link's source layer into its tile layer: the
// geometry carried by the transformation (a WGS 84 geometry reaching a pole
// is cut at the latitudes Web Mercator can carry), and every field the link
// fills, each onto the tile layer's field of the same name.
FeatureCopy copyFeature(const OGRFeature& feature, const VectorLayer& sourceLayer, const VectorLayer& link,
                        OGRLayer& tileLayer, OGRCoordinateTransformation* transformation);
