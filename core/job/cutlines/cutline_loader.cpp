#include "job/cutlines/cutline_loader.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <cctype>
#include <cmath>
#include <optional>
#include <vector>

#include "job/inputs/dataset_files.h"
#include "job/georef/srs_functions.h"
#include "job/georef/srs_owner.h"
#include "job/inputs/input.h"
#include "job/vector/feature_reading.h"

namespace {

// Longer lines are not vertices; reading stops at the first one.
constexpr int kMaxVertexLineLength = 1024;

struct VsiFileCloser {
    void operator()(VSILFILE* file) const { VSIFCloseL(file); }
};
using VsiFile = std::unique_ptr<VSILFILE, VsiFileCloser>;

const char* skipSpace(const char* text)
{
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    return text;
}

// One finite number at `text`, leading white space allowed; `end` is set
// past it.
std::optional<double> parseNumber(const char* text, const char** end)
{
    char* stop = nullptr;
    const double value = CPLStrtod(text, &stop);
    if (stop == text || !std::isfinite(value)) return std::nullopt;
    *end = stop;
    return value;
}

// "x,y" with optional white space around either number.
std::optional<OGRRawPoint> parseVertex(const char* line)
{
    const char* cursor = line;
    const std::optional<double> x = parseNumber(cursor, &cursor);
    if (!x) return std::nullopt;
    cursor = skipSpace(cursor);
    if (*cursor != ',') return std::nullopt;
    const std::optional<double> y = parseNumber(cursor + 1, &cursor);
    if (!y || *skipSpace(cursor) != '\0') return std::nullopt;
    return OGRRawPoint(*x, *y);
}

// Every line of the file as a vertex; none when a line is not one.
std::optional<std::vector<OGRRawPoint>> readVertices(const std::string& path)
{
    VsiFile file(VSIFOpenL(path.c_str(), "rb"));
    if (!file) return std::nullopt;
    CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
    CPLErrorStateBackuper keepLastError;
    CPLErrorReset();
    std::vector<OGRRawPoint> vertices;
    while (const char* line = CPLReadLine2L(file.get(), kMaxVertexLineLength, nullptr)) {
        const std::optional<OGRRawPoint> vertex = parseVertex(line);
        if (!vertex) return std::nullopt;
        vertices.push_back(*vertex);
    }
    // A line over the length limit also ends the loop, with an error.
    if (CPLGetLastErrorType() != CE_None) return std::nullopt;
    return vertices;
}

// The input's coordinate system by the rule of Input::srs.
int readInputSrs(const CutlineTarget& input, OGRSpatialReference* srs, ErrorInfo* error)
{
    if (!input.srs) {
        setError(error, 8, 7, input.inputPath);
        return -1;
    }
    if (!importWktSrs(*srs, *input.srs)) {
        setError(error, 8, 6);
        return -1;
    }
    return 0;
}

int transformInto(OGRGeometry& geometry, const OGRSpatialReference& source, const OGRSpatialReference& target)
{
    const CoordinateTransformationOwner transformation = newCoordinateTransformation(&source, &target);
    return transformation && geometry.transform(transformation.get()) == OGRERR_NONE ? 0 : -1;
}

// The system the file gives its coordinates in: that of its first feature
// that says. A feature in another one is brought into it (the features of
// one layer share one system in practice).
int keepOneSystem(OGRGeometry& geometry, SrsOwner* given, bool* unplaced, const std::string& path, ErrorInfo* error)
{
    const OGRSpatialReference* own = geometry.getSpatialReference();
    if (!own) {
        *unplaced = true;
        return 0;
    }
    if (!*given) {
        *given = copySrs(*own);
        return 0;
    }
    if (own->IsSame(given->get())) return 0;
    if (transformInto(geometry, *own, **given) == 0) return 0;
    setError(error, 8, 3, path);
    return -1;
}

// Whether the polygons, kept as the file gives them, can be carried into the
// input's system when they are brought into its pixels: a trial on a copy.
// Another system than the input's leaves the warning (8, 2).
int checkCarriableInto(const OGRGeometry& polygons, const OGRSpatialReference* given, bool unplaced,
                       const OGRSpatialReference& target, const std::string& path, ErrorInfo* error)
{
    if (!unplaced && given && given->IsSame(&target)) return 0;
    setError(error, 8, 2, path);
    const OGRGeometryUniquePtr trial(polygons.clone());
    if (unplaced || !given || transformInto(*trial, *given, target) != 0) {
        setError(error, 8, 3, path);
        return -1;
    }
    return 0;
}

// Adds a polygon, or each polygon of a multipolygon. -1 for other types.
int addPolygons(OGRMultiPolygon& polygons, const OGRGeometry& geometry)
{
    switch (wkbFlatten(geometry.getGeometryType())) {
    case wkbPolygon:
        polygons.addGeometry(&geometry);
        return 0;
    case wkbMultiPolygon:
        for (const OGRPolygon* polygon : *geometry.toMultiPolygon()) polygons.addGeometry(polygon);
        return 0;
    default:
        return -1;
    }
}

}  // namespace

int loadCutlineText(const std::string& path, OGRGeometryUniquePtr* out)
{
    const std::optional<std::vector<OGRRawPoint>> vertices = readVertices(path);
    if (!vertices || vertices->size() < 3) return -1;

    auto ring = std::make_unique<OGRLinearRing>();
    ring->setPoints(static_cast<int>(vertices->size()), vertices->data());
    auto polygon = std::make_unique<OGRPolygon>();
    polygon->addRingDirectly(ring.release());
    polygon->closeRings();
    auto polygons = std::make_unique<OGRMultiPolygon>();
    polygons->addGeometryDirectly(polygon.release());
    *out = OGRGeometryUniquePtr(polygons.release());
    return 0;
}

namespace {

int loadDataset(const std::string& path, const CutlineTarget* input, OGRGeometryUniquePtr* out, ErrorInfo* error)
{
    GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    if (!dataset) return -1;
    OGRLayer* layer = dataset->GetLayerCount() > 0 ? dataset->GetLayer(0) : nullptr;
    if (!layer) {
        setError(error, 8, 0, path);
        return -1;
    }
    const SrsOwner inputSrs = makeSrs();
    if (input && readInputSrs(*input, inputSrs.get(), error) != 0) return -1;

    auto polygons = std::make_unique<OGRMultiPolygon>();
    SrsOwner givenSrs;
    bool unplaced = false;  // a feature says nothing of its system
    layer->ResetReading();
    std::string failed;
    for (OGRFeatureUniquePtr feature = readNextFeature(*layer, &failed); feature;
         feature = readNextFeature(*layer, &failed)) {
        const OGRGeometryUniquePtr geometry(feature->StealGeometry());
        if (!geometry) {
            setError(error, 8, 1, path);
            return -1;
        }
        if (keepOneSystem(*geometry, &givenSrs, &unplaced, path, error) != 0) return -1;
        if (addPolygons(*polygons, *geometry) != 0) {
            setError(error, 8, 4, path);
            return -1;
        }
    }
    // Cutting by the features before one that cannot be read would keep
    // areas the file cuts away.
    if (!failed.empty()) {
        setError(error, 8, 8, path, failed);
        return -1;
    }
    if (polygons->getNumGeometries() == 0) {
        setError(error, 8, 5, path);
        return -1;
    }
    // The polygons stay as the file gives them, in its system: whether they
    // are sound is judged there, and they are carried into the input's
    // system on their way into its pixels, as the job's cutline is.
    if (input && checkCarriableInto(*polygons, givenSrs.get(), unplaced, *inputSrs, path, error) != 0) return -1;
    if (givenSrs) polygons->assignSpatialReference(givenSrs.get());
    *out = OGRGeometryUniquePtr(polygons.release());
    return 0;
}

int loadCutlineFor(const std::string& path, const CutlineTarget* input, int projected,
                   std::unique_ptr<Cutline>* out, ErrorInfo* error)
{
    // Both readers would wait for good in the open of a FIFO, named or beside
    // (a Shapefile's ".dbf"), and OGR reads a tile set's description whole:
    // the file gets an input's checks.
    if (refuseFilesBeforeOpening(path, installedInputCheck(), error) != 0) return -1;
    OGRGeometryUniquePtr geometry;
    if (loadCutlineText(path, &geometry) != 0 && loadDataset(path, input, &geometry, error) != 0) return -1;
    *out = Cutline::create(std::move(geometry), projected, path);
    return 0;
}

}  // namespace

CutlineTarget cutlineTargetOf(const Input& input)
{
    CutlineTarget target{input.path(), std::nullopt};
    std::string wkt;
    if (input.srs(&wkt) >= 0) target.srs = std::move(wkt);
    return target;
}

int loadCutlineDataset(const std::string& path, const Input* input, OGRGeometryUniquePtr* out,
                       ErrorInfo* error)
{
    if (!input) return loadDataset(path, nullptr, out, error);
    const CutlineTarget target = cutlineTargetOf(*input);
    return loadDataset(path, &target, out, error);
}

int loadCutline(const std::string& path, const Input* input, int projected,
                std::unique_ptr<Cutline>* out, ErrorInfo* error)
{
    if (!input) return loadCutlineFor(path, nullptr, projected, out, error);
    const CutlineTarget target = cutlineTargetOf(*input);
    return loadCutlineFor(path, &target, projected, out, error);
}

int loadCutline(const std::string& path, const CutlineTarget& target, int projected,
                std::unique_ptr<Cutline>* out, ErrorInfo* error)
{
    return loadCutlineFor(path, &target, projected, out, error);
}

int cutlineFromWkt(const std::string& wkt, int projected, std::unique_ptr<Cutline>* out,
                   ErrorInfo* /*error*/)
{
    OGRGeometry* parsed = nullptr;
    if (OGRGeometryFactory::createFromWkt(wkt.c_str(), nullptr, &parsed) != OGRERR_NONE || !parsed) {
        return -1;
    }
    *out = Cutline::create(OGRGeometryUniquePtr(parsed), projected);
    return 0;
}
