#pragma once
// Explicit placement of an image on the map: an affine geotransform, ground
// control points or a bounding box.
//
// Records are values: copying one is a deep copy, and the destructor frees
// everything. Constructors (createGeoTransform, from...) are static and fill
// the record given last, keeping their 0 / -1 results; every other operation
// is a member, with the remaining arguments in their usual order.

#include <gdal.h>
#include <gdal_alg.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "job/schemes/bounds.h"

// Six numbers in GDAL order: origin x, pixel width, row rotation, origin y,
// column rotation, pixel height.
using GeoTransform = std::array<double, 6>;

// Ground control points. Only the numbers are kept: the id and info texts
// of every point are none.
class GcpList {
public:
    GcpList() = default;

    // Copies `count` points of `gcps` (numbers only) into `out`; the caller
    // keeps its array and texts. A count below 1 or no array gives no points.
    static void create(int count, const GDAL_GCP* gcps, GcpList* out);

    int count() const { return static_cast<int>(points_.size()); }
    // The points, or null when there are none.
    const GDAL_GCP* gcps() const { return points_.empty() ? nullptr : points_.data(); }

    // Multiplies every point's pixel and line by `factor`.
    void scalePixels(double factor);

private:
    std::vector<GDAL_GCP> points_;
};

// Owner of a GDAL general image-projection transformer.
struct PixelTransformerDeleter {
    void operator()(void* transformer) const { GDALDestroyGenImgProjTransformer(transformer); }
};
using PixelTransformer = std::unique_ptr<void, PixelTransformerDeleter>;

class Georeference {
public:
    enum Kind : int32_t {
        KindGeoTransform = 0,
        KindGcps = 1,
        KindBounds = 2,
        KindGeoTransformWithSrs = 3,  // its own SRS; may also carry points
    };

    Georeference() = default;

    // A record of kind 3 with no SRS, no points and no geotransform yet.
    static void createGeoTransform(Georeference* out);
    // Kind 0. -1 for exactly (0, 1, 0, 0, 0, 1), GDAL's transform of a
    // dataset without georeferencing.
    static int fromGeoTransform(const GeoTransform& transform, Georeference* out);
    // Fills a kind-3 record with a transform and its SRS. -1 when the record
    // is of another kind, the transform is (0, 1, 0, 0, 0, 1) or the SRS is empty.
    static int fromGeoTransformWithSrs(const GeoTransform& transform, const std::string& srsWkt,
                                       Georeference* georeference);
    // Kind 2.
    static void fromBounds(const Bounds& bounds, Georeference* out);
    // Kind 1 over three points (lng1 lat1 lng2 lat2 lng3 lat3): the top-left,
    // top-right and bottom-right corners of a raster of the given size.
    static int fromCorners(const std::array<double, 6>& corners, int width, int height,
                           Georeference* out);
    // Kind 1, taking the list.
    static void fromGcps(GcpList list, Georeference* out);

    // Replaces the points of a kind-3 record. 0, or -1 for another kind.
    int setGcps(GcpList list);

    int32_t kind() const { return kind_; }
    const std::string& srsWkt() const { return srsWkt_; }
    const GcpList& gcps() const { return gcps_; }
    // The stored transform (zeros when none is stored) and bounds.
    GeoTransform geoTransform() const { return geoTransform_.value_or(GeoTransform{}); }
    Bounds bounds() const { return bounds_; }

    // The transform from pixel space into the georeferenced coordinates of a
    // raster of the given size: the stored one (kinds 0 and 3), GDAL's fit
    // to the points (kind 1) or the one spanning the bounds (kind 2). 0 or -1.
    int toGeoTransform(int width, int height, GeoTransform* out) const;

    // The raster's corners (count 4) or corners and edge middles (count 8),
    // clockwise from the top-left, in WGS 84; `srsWkt` is the SRS the
    // georeference leads into. 0 or -1.
    int samplePointsWgs84(int width, int height, const std::string& srsWkt,
                          std::vector<double>* xs, std::vector<double>* ys, int count) const;

    // A deep copy.
    Georeference clone() const { return *this; }

    // Adapts the record to the same raster rendered with `factor` times as
    // many pixels per side. Factors that are not positive are ignored.
    void scale(double factor);

    // A transformer from the raster's pixel space through the georeference
    // into `targetSrs` (or, when that is empty, into the georeferenced
    // coordinates of `sourceSrs`). `order`: 0 lets GDAL choose, 1 and 2 are
    // polynomial fits to the points, 3 thin-plate spline; it matters only for
    // points. Null when GDAL cannot build it or an SRS does not parse.
    PixelTransformer createPixelTransformer(int width, int height, int order,
                                            const std::string& sourceSrs,
                                            const std::string& targetSrs) const;

private:
    PixelTransformer createGcpTransformer(int width, int height, int order,
                                          const std::string& sourceWkt,
                                          const std::string& targetWkt) const;

    int32_t kind_ = KindGeoTransform;
    std::string srsWkt_;
    std::optional<GeoTransform> geoTransform_;
    GcpList gcps_;
    Bounds bounds_;
};
