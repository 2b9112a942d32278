#pragma once
// Vector datasets written with OGR for the vector tests.

#include <ogr_core.h>

#include <string>
#include <vector>

namespace fixtures {

struct FieldSpec {
    std::string name;
    OGRFieldType type;
};

struct FeatureSpec {
    std::string wkt;                  // the geometry; empty for none
    std::vector<std::string> values;  // one per field, converted by OGR; empty text leaves the field unset
};

struct LayerSpec {
    std::string name;
    int epsg = 4326;  // 0: the system in wkt, or none
    OGRwkbGeometryType geometryType = wkbUnknown;
    std::vector<FieldSpec> fields{};
    std::vector<FeatureSpec> features{};
    std::string wkt{};  // the coordinate system when epsg is 0; empty for none
};

// Writes the layers in order with the named OGR driver ("GPKG", "GeoJSON" ...).
std::string writeVectorLayers(const std::string& path, const std::vector<LayerSpec>& layers,
                              const char* driver = "GPKG");

// The GeoPackage most vector tests use, every feature in the northern
// hemisphere east of Greenwich:
//  0 "places": 40 points on a 0.1 degree grid (14.0 .. 14.9 E, 50.0 .. 50.3 N),
//    fields id (Integer, 1 .. 40), name (String, "p<id>"), height (Real, id / 2);
//  1 "areas": 3 polygons across Europe (0 .. 30 E, 40 .. 60 N), fields kind
//    (String), code (Integer64);
//  2 "empty": points with a field note, no features;
//  3 "loose": 2 points (16 E, 48 N and 17 E, 49 N) without a coordinate system;
//  4 "polar": one polygon from 80 N to the pole (0 .. 10 E), field label.
// All in WGS 84 except "loose".
std::string writeLayeredGeoPackage(const std::string& path);

// Layer specs of writeLayeredGeoPackage, for tests that need a variant.
std::vector<LayerSpec> layeredGeoPackageLayers();

}  // namespace fixtures
