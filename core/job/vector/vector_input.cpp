/*
 * Loads the layers of a vector dataset and derives their extents, coordinate systems and native
 * zoom ranges. open() reads each layer into a VectorLayer, hands the dataset's path and detected
 * system to the Input, then completes the extents and computes the zooms from them. The later
 * steps ask the Input which system is in effect, so the handover must come first. Layers are owned
 * here, while their links to output layers are undone through VectorLayer::detachTarget(). Change
 * counts of the layers and of the Input are summed on request, and the links are written out as
 * task file lines.
 */
#include "job/vector/vector_input.h"

#include <ogrsf_frmts.h>

#include <algorithm>
#include <cmath>

#include "job/base/utilities.h"
#include "job/georef/srs_functions.h"
#include "job/inputs/input.h"
#include "job/options/option_types.h"
#include "job/tasks/task_file.h"
#include "job/tiling_job.h"
#include "job/vector/vector_coordinates.h"

namespace {

// Layers whose extent the driver does not know are read in full only up to
// this many features.
constexpr int64_t kForcedExtentFeatureLimit = 50000;
constexpr int kNominalSize = 4096;
constexpr int kNominalSizeWithoutExtent = 1024;
constexpr double kWorldSquareDegrees = 64800.0;  // 360 x 180
constexpr int kMaxNativeZoom = 27;
constexpr int kNativeMinWithoutExtent = 0;
constexpr int kNativeMaxWithoutExtent = 6;
// Used as a base-4 logarithm, so an uncounted layer is planned like one with 256 features.
constexpr int kFeatureLogWithoutCount = 4;

// Returns an empty text when the export fails. GDAL allocates the buffer, so it is freed with
// CPLFree on either outcome.
std::string wktOf(const OGRSpatialReference& srs, bool pretty)
{
    char* raw = nullptr;
    const OGRErr result = pretty ? srs.exportToPrettyWkt(&raw, FALSE) : srs.exportToWkt(&raw);
    std::string wkt = result == OGRERR_NONE && raw ? raw : "";
    CPLFree(raw);
    return wkt;
}

Bounds readExtent(OGRLayer& layer, bool withJob, int64_t featureCount)
{
    OGREnvelope envelope;
    // Without force, a driver may decline when finding the extent would be costly; only then is
    // the full read below considered.
    OGRErr result = layer.GetExtent(&envelope, FALSE);
    // A count of -1 (not counted) or 0 rules out the full read, as does opening without a job.
    if (result != OGRERR_NONE && withJob && featureCount >= 1 && featureCount < kForcedExtentFeatureLimit) {
        result = layer.GetExtent(&envelope, TRUE);
    }
    Bounds extent;
    extent.setEmpty();
    if (result == OGRERR_NONE) extent = Bounds::fromEnvelope(envelope);
    return extent;
}

// Imports a WKT text with longitude, latitude axis order. 0, or the OGR error.
OGRErr importWkt(OGRSpatialReference& srs, const std::string& wkt)
{
    const OGRErr result = srs.importFromWkt(wkt.c_str());
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return result;
}

// The native zoom range of a layer covering `wgs84` (degrees) with
// `featureCount` features (-1 when not counted).
void nativeZoomsFor(const Bounds& wgs84, int64_t featureCount, int* min, int* max)
{
    double width = wgs84.maxX - wgs84.minX;
    if (width < 0) width += 360.0;  // the box runs across the antimeridian
    // A single point or a line along one axis has no area; the fixed range below then applies and
    // the division by the area is avoided.
    const double area = width * std::fabs(wgs84.maxY - wgs84.minY);
    if (!std::isfinite(area) || !(area > 0.0)) {
        *min = kNativeMinWithoutExtent;
        *max = kNativeMaxWithoutExtent;
        return;
    }
    // Far beyond any zoom either way; keeps the conversion to int defined.
    const int a = static_cast<int>(std::clamp(std::ceil(log4(kWorldSquareDegrees / area)), -100.0, 100.0));
    const int f = featureCount >= 1 ? static_cast<int>(std::ceil(log4(static_cast<double>(featureCount))))
                                    : kFeatureLogWithoutCount;
    // For a 10 x 10 degree box with 1000 features, 64800 / 100 = 648 gives a = 5 and the count
    // gives f = 5, so g = 1 and the range is 2 to 9. Smaller boxes push both ends up; more
    // features mainly raise the maximum.
    const int g = f / 3;
    *min = a - g - 2;
    *max = f + a - g;
    // A layer over the whole world with one feature has a = 1 and f = 0, which gives -1 to 1; the
    // range is then moved to 0 to 2.
    if (*min < 0) {
        *min = 0;
        *max = f + 2;
    }
    *max = std::min(*max, kMaxNativeZoom);
    *min = std::min(*min, *max);  // a tiny extent must not plan a minimum beyond the maximum
}

}  // namespace

VectorInput::~VectorInput()
{
    clear();
}

// The pointer is borrowed: the layer stays owned by this input and is gone after clear(). An index
// out of range gives null.
VectorLayer* VectorInput::layer(int index) const
{
    if (index < 0 || index >= layerCount()) return nullptr;
    return layers_[static_cast<size_t>(index)].get();
}

// --- opening ----------------------------------------------------------------------------

int VectorInput::open(Input& input, TilingJob* job, const std::string& path, ErrorInfo* error)
{
    job_ = job;
    input_ = &input;
    GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    if (!dataset) {
        setError(error, 5, 1, path);
        return -1;
    }
    // The profile is checked only when there is a job; without one a dataset opens whatever the
    // profile.
    if (job && job->profile() != kProfileMercator) {
        setError(error, 5, 2);
        return -1;
    }
    // Earlier layers are dropped only now, after the dataset has opened and the profile has been
    // accepted.
    clear();
    extent_.setEmpty();
    totalFeatureCount_ = 0;
    const int count = dataset->GetLayerCount();
    layers_.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        // Layers are appended in dataset order, so a layer's position in layers_ equals its index
        // in the dataset.
        if (readLayer(dataset->GetLayer(i), i, path, error) != 0) return -1;
    }

    std::optional<std::string> detected;
    const OGRSpatialReference* first = nullptr;
    // The first layer's system stands for the whole dataset. Having none is no reason to fail, so
    // no error record is passed and detected stays unset.
    if (count > 0 && layerSrs(*dataset->GetLayer(0), &first, nullptr) == 0) detected = wktOf(*first, true);
    input.adoptVectorDataset(path, detected, dataset->GetDriver() ? dataset->GetDriver()->GetDescription() : "");

    // The order matters: createSrs() needs the input's path and system, handed over just above,
    // and the zooms are computed from the completed extents.
    completeExtents();
    computeNativeZooms(nullptr);
    if (extent_.isValid()) {
        input.setNominalSize(kNominalSize, kNominalSize);
    } else {
        input.setNominalSize(kNominalSizeWithoutExtent, kNominalSizeWithoutExtent);
        SrsOwner srs;
        // No layer gave a usable box, so the input covers the whole area of its system. If that
        // system can't be created, null is passed and the geographic world in degrees is used.
        extent_ = worldExtentIn(createSrs(&srs, nullptr) == 0 ? srs.get() : nullptr);
    }
    extentGeoreference_.reset();
    // The fallback can still be empty when the world can't be carried into the system; the input
    // then has no georeference.
    if (extent_.isValid()) {
        extentGeoreference_ = std::make_unique<Georeference>();
        Georeference::fromBounds(extent_, extentGeoreference_.get());
    }
    return 0;
}

// Copies what is needed out of the OGR layer, since the dataset is closed when open() returns. The
// new layer joins layers_ only once it is filled.
int VectorInput::readLayer(OGRLayer* handle, int index, const std::string& path, ErrorInfo* error)
{
    if (!handle) {
        setError(error, 5, 3, path, index);
        return -1;
    }
    std::unique_ptr<VectorLayer> layer = VectorLayer::createSourceLayer(this, index);
    layer->setJob(job_);
    layer->setName(handle->GetName());
    layer->setGeometryType(handle->GetGeomType());
    OGRFeatureDefn* definition = handle->GetLayerDefn();
    for (int i = 0; i < definition->GetFieldCount(); ++i) {
        const OGRFieldDefn* field = definition->GetFieldDefn(i);
        layer->addField(field->GetNameRef(), field->GetType());
    }
    // The count is forced, which can mean reading the whole layer, so it is skipped without a job
    // and -1 marks it as not counted.
    layer->setFeatureCount(job_ ? handle->GetFeatureCount(TRUE) : -1);
    // Must follow setFeatureCount(), because the count decides whether a full read for the extent
    // is allowed.
    layer->setExtent(readExtent(*handle, job_ != nullptr, layer->featureCount()));
    const OGRSpatialReference* own = nullptr;
    // A layer without a system keeps an empty text, which makes createLayerSrs() fall back to the
    // input's system.
    if (layerSrs(*handle, &own, nullptr) == 0) layer->setOwnSrsWkt(wktOf(*own, false));
    layers_.push_back(std::move(layer));
    return 0;
}

// Layers without a readable extent cover the whole area their coordinate
// system describes, in that system's own units. The input's extent is the
// union of the layers' extents carried into the input's system.
void VectorInput::completeExtents()
{
    extent_.setEmpty();
    totalFeatureCount_ = 0;
    SrsOwner inputSrs;
    createSrs(&inputSrs, nullptr);
    for (const auto& layer : layers_) {
        totalFeatureCount_ += layer->featureCount();
        SrsOwner layerSrs;
        // On failure layerSrs stays null, and worldExtentIn() then answers with the geographic
        // world.
        createLayerSrs(*layer, &layerSrs, nullptr);
        if (!layer->extent().isValid()) layer->setExtent(worldExtentIn(layerSrs.get()));
        Bounds extent;
        // Null when both systems are the same or one is unknown; transformBounds() then passes the
        // layer's box on unchanged.
        const CoordinateTransformationOwner toInput = createTransformation(layerSrs.get(), inputSrs.get(), nullptr);
        if (layer->extent().isValid() &&
            transformBounds(layer->extent(), &extent, layerSrs.get(), toInput.get()) == 0) {
            extent_.extend(extent);
        }
    }
}

// Links are undone while the source layers still exist. The loop ends because detachTarget() takes
// the link off children(), so link must not be used after the call.
void VectorInput::clear()
{
    for (const auto& layer : layers_) {
        while (!layer->children().empty()) {
            VectorLayer* link = layer->children().back();
            VectorLayer* output = link->outputLayer();
            if (output) VectorLayer::detachTarget(output, link, 0);  // frees the link
            else VectorLayer::detachTarget(layer.get(), link, 1);
        }
    }
    layers_.clear();
}

// --- lookups --------------------------------------------------------------------------------

int VectorInput::findLayer(const std::string& name, VectorLayer** layer) const
{
    // With duplicate names the first layer in dataset order wins. Pass null for layer to test only
    // whether the name exists; when nothing is found, *layer is left untouched.
    for (const auto& candidate : layers_) {
        if (candidate->name() == name) {
            if (layer) *layer = candidate.get();
            return 0;
        }
    }
    return -1;
}

int32_t VectorInput::changeCount(const VectorInput* vi)
{
    if (!vi) return 0;
    // Summed in 64 bits and narrowed only on return, so adding up many layers can't overflow on
    // the way.
    int64_t sum = vi->input_ ? vi->input_->vectorOptionsChangeCount() : 0;
    sum += vi->layersChangeCount();
    return static_cast<int32_t>(sum);
}

int64_t VectorInput::layersChangeCount() const
{
    int64_t sum = 0;
    for (const auto& layer : layers_) sum += layer->changeCount();
    return sum;
}

// --- coordinate systems ------------------------------------------------------------------------

int VectorInput::createSrs(SrsOwner* srs, ErrorInfo* error) const
{
    std::string wkt;
    const std::string path = input_ ? input_->path() : std::string();
    // A missing input, a failed lookup and an empty text all count as having no system and share
    // one error.
    if (!input_ || input_->srs(&wkt) < 0 || wkt.empty()) {
        setError(error, 4, 13, path);
        return -1;
    }
    SrsOwner created = makeSrs();
    // The text is imported into a separate object, so *srs keeps its former value on failure;
    // callers that ignore the result rely on it staying null.
    if (const OGRErr result = importWkt(*created, wkt); result != OGRERR_NONE) {
        setError(error, 3, 3, path, static_cast<int>(result));
        return -1;
    }
    *srs = std::move(created);
    return 0;
}

int VectorInput::createLayerSrs(const VectorLayer& layer, SrsOwner* srs, ErrorInfo* error) const
{
    std::string wkt;
    const int source = input_ ? input_->srs(&wkt) : -1;
    // The dataset's own system of each layer stands for "embedded": a
    // GeoPackage may hold layers in different systems.
    const bool embeddedInEffect = source == 3 || source < 0;
    // A system from another source overrides those of all layers, and a layer without its own text
    // takes the input's system as well.
    if (!embeddedInEffect || layer.ownSrsWkt().empty()) return createSrs(srs, error);
    SrsOwner created = makeSrs();
    if (const OGRErr result = importWkt(*created, layer.ownSrsWkt()); result != OGRERR_NONE) {
        setError(error, 3, 3, input_ ? input_->path() : std::string(), static_cast<int>(result));
        return -1;
    }
    *srs = std::move(created);
    return 0;
}

// Shared mode lets GDAL hand out a dataset it already has open for this path instead of opening it
// again. The returned pointer releases its reference when destroyed and is null when opening
// fails.
GDALDatasetUniquePtr VectorInput::openShared() const
{
    if (!input_) return nullptr;
    return GDALDatasetUniquePtr(GDALDataset::FromHandle(
        GDALOpenEx(input_->path().c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY | GDAL_OF_SHARED, nullptr, nullptr,
                   nullptr)));
}

// --- native zooms ----------------------------------------------------------------------------------

int VectorInput::computeNativeZooms(ErrorInfo* error)
{
    // Starts with the ends reversed, so that the first layer's range replaces both; each later
    // layer can only widen the result.
    nativeMinZoom_ = kMaxNativeZoom;
    nativeMaxZoom_ = 0;
    for (const auto& layer : layers_) {
        SrsOwner srs;
        if (createLayerSrs(*layer, &srs, error) != 0) return -1;
        VectorLayer::Prepared& prepared = layer->prepared();
        Bounds wgs84;
        if (layer->extent().isValid() && transformBoundsToWgs84(layer->extent(), &wgs84, srs.get()) == 0) {
            nativeZoomsFor(wgs84, layer->featureCount(), &prepared.nativeMinZoom, &prepared.nativeMaxZoom);
        } else {
            // Without an extent in degrees there is no area to plan from, so the layer gets the
            // fixed range 0 to 6.
            prepared.nativeMinZoom = kNativeMinWithoutExtent;
            prepared.nativeMaxZoom = kNativeMaxWithoutExtent;
        }
        nativeMinZoom_ = std::min(nativeMinZoom_, prepared.nativeMinZoom);
        nativeMaxZoom_ = std::max(nativeMaxZoom_, prepared.nativeMaxZoom);
    }
    return 0;
}

// --- task file ------------------------------------------------------------------------------------------

int VectorInput::writeTaskArguments(std::string& buffer, const VectorInput& vi)
{
    // Writes nothing when the layer has no zoom range. The line doesn't name its layer, so it must
    // directly follow the -layer or -target line it belongs to.
    const auto zoomLine = [&](const VectorLayer& layer) {
        ZoomRange range;
        if (layer.getZoomRange(&range) != 0) return;
        buffer += "-zoom ";
        appendZoomRange(buffer, range);
        buffer += "\n";
    };
    for (const auto& source : vi.layers_) {
        // Source layers that feed no output are left out of the task file altogether.
        if (source->children().empty()) continue;
        buffer += "-layer " + TaskFile::quoted(source->name()) + "\n";
        zoomLine(*source);
        // Target and field lines don't repeat the source layer's name; they belong to the -layer
        // line above them, so this nesting has to be kept.
        for (const VectorLayer* link : source->children()) {
            const VectorLayer* output = link->outputLayer();
            if (!output) continue;
            buffer += "-target " + TaskFile::quoted(output->name()) + "\n";
            zoomLine(*link);
            for (const VectorField& field : link->fields()) {
                // Fields that point at no existing source field are skipped, which also keeps the
                // lookup below within range.
                if (field.sourceIndex < 0 || field.sourceIndex >= source->fieldCount()) continue;
                buffer += "-field " + TaskFile::quoted(field.name) + " " + TaskFile::quoted(source->field(field.sourceIndex).name) + "\n";
            }
        }
    }
    return 0;
}
