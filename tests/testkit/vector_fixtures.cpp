/*
 * Builds small vector datasets through OGR for tests to open. A dataset is described as plain
 * specs; writeVectorLayers creates the file, then for each spec makes the layer with its fields
 * before adding its features, because a feature takes its shape from the layer's definition.
 * Failures it detects are thrown as std::runtime_error. The GDAL drivers must be registered before
 * the call, since the driver is looked up by name.
 */
#include "testkit/vector_fixtures.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <stdexcept>

namespace fixtures {

namespace {

OGRLayer* createLayer(GDALDataset& dataset, const LayerSpec& spec)
{
    OGRSpatialReference srs;
    // Longitude comes first in the WKT, so "POINT (14 50)" is 14 E, 50 N, although EPSG:4326
    // itself puts latitude first.
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    // The EPSG code wins when a spec gives both, and wkt is read when the code is 0.
    if (spec.epsg != 0) srs.importFromEPSG(spec.epsg);
    else if (!spec.wkt.empty()) srs.importFromWkt(spec.wkt.c_str());
    const bool hasSrs = spec.epsg != 0 || !spec.wkt.empty();
    OGRLayer* layer = dataset.CreateLayer(spec.name.c_str(), hasSrs ? &srs : nullptr, spec.geometryType, nullptr);
    if (!layer) throw std::runtime_error("cannot create layer " + spec.name);
    for (const FieldSpec& field : spec.fields) {
        OGRFieldDefn definition(field.name.c_str(), field.type);
        if (layer->CreateField(&definition) != OGRERR_NONE) throw std::runtime_error("cannot create " + field.name);
    }
    return layer;
}

void addFeature(OGRLayer& layer, const FeatureSpec& spec)
{
    OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(layer.GetLayerDefn()));
    for (size_t i = 0; i < spec.values.size(); ++i) {
        // Values are matched to fields by position, so their order must follow LayerSpec::fields;
        // OGR converts the text to the field's type.
        if (!spec.values[i].empty()) feature->SetField(static_cast<int>(i), spec.values[i].c_str());
    }
    if (!spec.wkt.empty()) {
        OGRGeometry* geometry = nullptr;
        if (OGRGeometryFactory::createFromWkt(spec.wkt.c_str(), nullptr, &geometry) != OGRERR_NONE) {
            throw std::runtime_error("bad WKT " + spec.wkt);
        }
        // The feature takes ownership of the geometry here, so it must not be destroyed
        // separately.
        feature->SetGeometryDirectly(geometry);
    }
    if (layer.CreateFeature(feature.get()) != OGRERR_NONE) throw std::runtime_error("cannot write a feature");
}

std::string square(double west, double south, double size)
{
    const std::string w = std::to_string(west), s = std::to_string(south);
    const std::string e = std::to_string(west + size), n = std::to_string(south + size);
    // The ring runs counter-clockwise from the south-west corner and repeats that corner to close
    // itself.
    return "POLYGON ((" + w + " " + s + "," + e + " " + s + "," + e + " " + n + "," + w + " " + n + "," + w + " " + s +
           "))";
}

}  // namespace

std::string writeVectorLayers(const std::string& path, const std::vector<LayerSpec>& layers, const char* driverName)
{
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driverName);
    if (!driver) throw std::runtime_error(std::string("no driver ") + driverName);
    // Zero size, zero bands and an unknown pixel type ask GDAL for a dataset without a raster. The
    // smart pointer closes it when the function returns, which is when the file is finished.
    GDALDatasetUniquePtr dataset(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    if (!dataset) throw std::runtime_error("cannot create " + path);
    for (const LayerSpec& spec : layers) {
        OGRLayer* layer = createLayer(*dataset, spec);
        // One transaction per layer spares a commit per feature; when it cannot be started, the
        // features are written without one.
        const bool inTransaction = layer->StartTransaction() == OGRERR_NONE;
        for (const FeatureSpec& feature : spec.features) addFeature(*layer, feature);
        if (inTransaction && layer->CommitTransaction() != OGRERR_NONE) throw std::runtime_error("cannot commit " + path);
    }
    return path;
}

std::vector<LayerSpec> layeredGeoPackageLayers()
{
    LayerSpec places{"places", 4326, wkbPoint, {{"id", OFTInteger}, {"name", OFTString}, {"height", OFTReal}}, {}};
    for (int i = 0; i < 40; ++i) {
        const int id = i + 1;
        // Ten points to a row, four rows: i = 37 gives x = 14.7, y = 50.3, id 38 and height 19.
        const double x = 14.0 + (i % 10) * 0.1, y = 50.0 + (i / 10) * 0.1;
        places.features.push_back({"POINT (" + std::to_string(x) + " " + std::to_string(y) + ")",
                                   {std::to_string(id), "p" + std::to_string(id), std::to_string(id / 2.0)}});
    }
    // The codes exceed the 32-bit range, so they come through intact only when read as 64-bit
    // integers.
    LayerSpec areas{"areas", 4326, wkbPolygon, {{"kind", OFTString}, {"code", OFTInteger64}},
                    {{square(0, 40, 5), {"field", "5000000001"}},
                     {square(12, 48, 6), {"forest", "5000000002"}},
                     {square(25, 55, 5), {"lake", "5000000003"}}}};
    LayerSpec empty{"empty", 4326, wkbPoint, {{"note", OFTString}}, {}};
    LayerSpec loose{"loose", 0, wkbPoint, {{"tag", OFTString}},
                    {{"POINT (16 48)", {"a"}}, {"POINT (17 49)", {"b"}}}};
    LayerSpec polar{"polar", 4326, wkbPolygon, {{"label", OFTString}}, {{square(0, 80, 10), {"cap"}}}};
    return {places, areas, empty, loose, polar};
}

std::string writeLayeredGeoPackage(const std::string& path)
{
    return writeVectorLayers(path, layeredGeoPackageLayers());
}

}  // namespace fixtures
