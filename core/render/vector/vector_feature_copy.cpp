/*
 * Builds the layers of the temporary tile dataset and copies features into them. createTileLayers
 * has to run first: it leaves in each link's plan the created layer and tileFields, the target
 * field index per slot, which copyFeature reads to place the values. A geometry is cloned and
 * transformed; if that fails for WGS 84 data, it is cut to the Mercator latitudes and tried once
 * more. The source feature is not changed.
 */
#include "render/vector/vector_feature_copy.h"

#include <memory>
#include <string>

#include "job/vector/vector_coordinates.h"
#include "job/vector/vector_input.h"

namespace {

// Latitudes Web Mercator can carry.
constexpr double kMercatorLatitude = 85.05;

// Geometries made by GDAL are given back through GDAL, so that they are freed by the library that
// allocated them.
struct GeometryDeleter {
    void operator()(OGRGeometry* geometry) const { OGRGeometryFactory::destroyGeometry(geometry); }
};
using GeometryOwner = std::unique_ptr<OGRGeometry, GeometryDeleter>;

// A layer without an owner or a readable system gives false, so the cut in degrees is left to
// layers known to be in WGS 84.
bool isWgs84Layer(const VectorLayer& sourceLayer)
{
    SrsOwner srs;
    const VectorInput* owner = sourceLayer.owner();
    return owner && owner->createLayerSrs(sourceLayer, &srs, nullptr) == 0 && isWgs84(srs.get());
}

// The geometry in the tiling system, or null when it cannot be carried there.
GeometryOwner placedGeometry(const OGRGeometry& geometry, const VectorLayer& sourceLayer,
                             OGRCoordinateTransformation* transformation)
{
    // transform works in place, so it gets a clone. Without a transformation the clone is returned
    // unchanged.
    GeometryOwner placed(geometry.clone());
    if (!transformation || placed->transform(transformation) == OGRERR_NONE) return placed;
    // The rectangle below is in degrees, longitude first, and would mean nothing in another
    // system.
    if (!isWgs84Layer(sourceLayer)) return nullptr;
    OGRLinearRing ring;
    ring.addPoint(-180, -kMercatorLatitude);
    ring.addPoint(-180, kMercatorLatitude);
    ring.addPoint(180, kMercatorLatitude);
    ring.addPoint(180, -kMercatorLatitude);
    ring.addPoint(-180, -kMercatorLatitude);
    OGRPolygon mercatorWorld;
    mercatorWorld.addRing(&ring);
    // A point at latitude 90 lies wholly outside and ends here as not transformable.
    if (!geometry.Intersects(&mercatorWorld)) return nullptr;
    // The cut starts from the source geometry, not from the clone whose transformation failed. A
    // polygon from latitude -90 to -60 keeps its part from -85.05 to -60.
    GeometryOwner cut(geometry.Intersection(&mercatorWorld));
    if (!cut || cut->IsEmpty() || cut->transform(transformation) != OGRERR_NONE) return nullptr;
    return cut;
}

// The source field's type picks the getter, and OGR converts to the target field's type on
// setting. Types without a case, such as times and lists, travel as text.
void copyValue(const OGRFeature& from, int sourceIndex, OGRFeature& to, int targetIndex)
{
    switch (from.GetFieldDefnRef(sourceIndex)->GetType()) {
    case OFTInteger: to.SetField(targetIndex, from.GetFieldAsInteger(sourceIndex)); break;
    case OFTReal: to.SetField(targetIndex, from.GetFieldAsDouble(sourceIndex)); break;
    case OFTInteger64: to.SetField(targetIndex, static_cast<GIntBig>(from.GetFieldAsInteger64(sourceIndex))); break;
    case OFTDate:
    case OFTDateTime: {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, zone = 0;
        float second = 0;
        from.GetFieldAsDateTime(sourceIndex, &year, &month, &day, &hour, &minute, &second, &zone);
        to.SetField(targetIndex, year, month, day, hour, minute, second, zone);
        break;
    }
    default: to.SetField(targetIndex, from.GetFieldAsString(sourceIndex)); break;
    }
}

}  // namespace

int createTileLayers(const OGRSpatialReference* tilingSrs, GDALDataset& dataset, VectorLayer& outputLayer,
                     ErrorInfo* error)
{
    if (outputLayer.kind() != kVectorOutputLayer) {
        setError(error, 11, 0, outputLayer.kind(), outputLayer.name());
        return -1;
    }
    for (VectorLayer* link : outputLayer.children()) {
        VectorLayer::Prepared& plan = link->prepared();
        const std::string minZoom = std::to_string(plan.minZoom);
        const std::string maxZoom = std::to_string(plan.maxZoom);
        const char* options[] = {"MINZOOM", minZoom.c_str(), "MAXZOOM", maxZoom.c_str(), "NAME",
                                 outputLayer.name().c_str()};
        CPLStringList list;
        for (size_t i = 0; i < std::size(options); i += 2) list.SetNameValue(options[i], options[i + 1]);
        // Links of different output layers may share a name; the dataset's
        // layer names must not.
        const std::string layerName = std::to_string(outputLayer.index()) + "/" + link->name();
        // GDAL 3.6 takes the system as non-const; it only clones it.
        OGRLayer* created = dataset.CreateLayer(layerName.c_str(), const_cast<OGRSpatialReference*>(tilingSrs),
                                                wkbUnknown, list.List());
        if (!created) {
            setError(error, 11, 2, link->name());
            return -1;
        }
        // The layer is recorded before its fields exist, so after a failed field the plan already
        // points at it.
        plan.tileLayer = created;
        for (const VectorField& field : link->fields()) {
            if (field.sourceIndex == -1) continue;
            OGRFieldDefn definition(field.name.c_str(), static_cast<OGRFieldType>(field.type));
            if (created->CreateField(&definition, TRUE) != OGRERR_NONE) {
                setError(error, 11, 7, field.name, link->name());
                return -1;
            }
        }
        // Values go by name: slots that fill nothing have no field in the tiles.
        plan.tileFields.clear();
        // The list runs parallel to the link's slots, gaps included. Slots with sources 2, -1 and
        // 0 and distinct names create two fields and give 0, -1, 1.
        for (const VectorField& field : link->fields()) {
            plan.tileFields.push_back(field.sourceIndex == -1 ? -1
                                                              : created->GetLayerDefn()->GetFieldIndex(field.name.c_str()));
        }
    }
    return 0;
}

// The geometry is settled before a feature is created, so one that cannot be drawn or placed costs
// no field copying.
FeatureCopy copyFeature(const OGRFeature& feature, const VectorLayer& sourceLayer, const VectorLayer& link,
                        OGRLayer& tileLayer, OGRCoordinateTransformation* transformation)
{
    const OGRGeometry* geometry = feature.GetGeometryRef();
    if (!geometry) return FeatureCopy::WithoutGeometry;
    GeometryOwner placed = placedGeometry(*geometry, sourceLayer, transformation);
    if (!placed) return FeatureCopy::NotTransformable;

    const OGRFeatureUniquePtr copy(OGRFeature::CreateFeature(tileLayer.GetLayerDefn()));
    copy->SetFID(feature.GetFID());
    const std::vector<int>& targets = link.prepared().tileFields;
    // Both lengths bound the loop: if tileFields is shorter than the link's slots, as before
    // createTileLayers has filled it, the remaining slots are skipped.
    for (int slot = 0; slot < link.fieldCount() && slot < static_cast<int>(targets.size()); ++slot) {
        const int source = link.field(slot).sourceIndex;
        const int target = targets[static_cast<size_t>(slot)];
        if (source < 0 || target < 0 || source >= feature.GetFieldCount()) continue;
        // Unset and null values stay unset in the copy; the typed getters would turn them into 0
        // or an empty text.
        if (!feature.IsFieldSetAndNotNull(source)) continue;
        copyValue(feature, source, *copy, target);
    }
    // Ownership passes to the copy, which frees the geometry with itself; placed is empty from
    // here on.
    copy->SetGeometryDirectly(placed.release());
    return tileLayer.CreateFeature(copy.get()) == OGRERR_NONE ? FeatureCopy::Copied : FeatureCopy::NotWritten;
}
