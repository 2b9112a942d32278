// Preparation of vector jobs: the inputs' extents in the tiling coordinate
// system (from their layers), an output layer for every source layer nobody
// routed, and the zoom plan from the layer graph.

#include <gdal_priv.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

#include "job/options/console_output.h"
#include "job/tiling_job.h"
#include "job/vector/vector_coordinates.h"
#include "job/vector/vector_input.h"
#include "render/plan/tile_range_ops.h"

namespace {

// Turns the layers of vector inputs into a tiling plan. First each input's layers are measured in
// the tiling system, and layers without a link get an output layer; the union of the extents then
// gives the grid its bounds, origin and resolution where the job does not fix them. After that the
// links' zoom ranges are gathered upwards into output layers, source layers and the job, and each
// input's tile ranges are derived from them. The zoom step relies on the grid, the extents and the
// links left by the input step, so the order is fixed. Results live in the job's plan and grid and
// in the prepared records of inputs and layers.
constexpr int kListedExcludedVectorInputs = 9;
// GDAL's MVT driver refuses deeper zooms, and every run goes through it.
constexpr int kMaxVectorZoom = 22;
// Latitudes Web Mercator can carry.
constexpr Bounds kMercatorLatitudes{-180.0, -85.05, 180.0, 85.05};

// A range that starts as (kMaxZoom, 0) is the neutral value: the first widening replaces both
// ends. Until then its minimum lies above its maximum, which callers have to settle before using
// it.
void widenZooms(int* min, int* max, int otherMin, int otherMax)
{
    *min = std::min(*min, otherMin);
    *max = std::max(*max, otherMax);
}

// A layer's extent carried into the tiling system. A WGS 84 extent that
// reaches a pole is cut at the latitudes Web Mercator can carry: PROJ maps
// a pole to a huge but finite northing, so the cut is made whenever the
// extent goes beyond them, not only when the transformation fails.
int tilingExtentOf(const Bounds& extent, const OGRSpatialReference* srs, OGRCoordinateTransformation* transformation,
                   bool inWgs84, Bounds* out)
{
    const bool beyondMercator = extent.minY < kMercatorLatitudes.minY || extent.maxY > kMercatorLatitudes.maxY;
    if (!(inWgs84 && beyondMercator) && transformBounds(extent, out, srs, transformation) == 0) return 0;
    if (!inWgs84) return -1;
    // Also reached when a WGS 84 extent within the latitudes failed to transform; the second try
    // then differs only where longitudes run past -180 or 180. Latitudes -90..90 become
    // -85.05..85.05.
    Bounds clipped = extent;
    clipped.intersect(kMercatorLatitudes);
    if (!clipped.isValid()) return -1;
    return transformBounds(clipped, out, srs, transformation);
}

// A layer known to hold no feature. Some drivers give such a layer an
// extent all the same (a Shapefile's header gives zeros), which would place
// the input at that spot. The count is asked of the driver only when it is
// cheap; an input opened without a job has none stored.
bool holdsNoFeature(const VectorLayer& layer, OGRLayer& handle)
{
    if (layer.featureCount() >= 0) return layer.featureCount() == 0;
    // Without forcing, GDAL may answer -1 for an unknown count, which is not taken as empty.
    return handle.TestCapability(OLCFastFeatureCount) && handle.GetFeatureCount(FALSE) == 0;
}

void warnLayerLeftOut(const Input& input, const VectorLayer& layer, ErrorInfo* error)
{
    setError(error, 1, 1, input.path(),
             formatText("Layer %s: its extent cannot be transformed into the tiling coordinate system; the layer is "
                        "left out.",
                        layer.name().c_str()));
}

}  // namespace

// --- automatic output layers ----------------------------------------------------------------

VectorLayer* TilingJob::outputLayerForSource(VectorLayer* sourceLayer, const std::string& name, ErrorInfo* error)
{
    // Output layers are shared by name: two inputs that each have a layer "roads" feed one output
    // layer through two links.
    VectorLayer* output = findOutputLayer(name);
    if (!output) output = addOutputLayer(name, error);
    if (!output) return nullptr;
    for (VectorLayer* link : output->children()) {
        if (link->sourceLayer() != sourceLayer) continue;
        // Only the fields the link does not carry yet.
        for (const VectorField& field : sourceLayer->fields()) {
            if (link->findField(field.name) >= 0) continue;
            const int slot = link->addField(field.name, field.type);
            if (slot < 0) {
                setError(error, 5, 4, field.name, link->name());
                return nullptr;
            }
            // Ties the new field to its place in the source layer, since the slot in the link can
            // differ from the source index.
            link->setFieldSource(slot, field.sourceIndex, field.type);
        }
        return output;
    }
    // No link from this source yet, so a new one is made with all of the source's fields. Calling
    // again for the same source finds that link above and adds no second one.
    VectorLayer* link = VectorLayer::addTarget(this, output, sourceLayer, error);
    if (!link || link->copyFieldsFrom(*sourceLayer, error) != 0) return nullptr;
    return output;
}

// --- preparation -------------------------------------------------------------------------------

int TilingJob::prepareVector(ErrorInfo* error)
{
    if (inputs_.empty()) {
        setError(error, 9, 0);
        return -1;
    }
    startPlan();
    // Bounds the job does not fix stay empty here, until the inputs' union is known; the origin is
    // then placed again.
    if (fixedTilingBounds(&grid_.bounds) != 0) grid_.bounds.setEmpty();
    placeGridOrigin(grid_);

    // The helpers return 0 when cancelled, so the flag is tested after each; otherwise a half-made
    // plan would pass as complete.
    if (prepareVectorInputs(error) != 0 || isCancelled()) return -1;
    if (planVectorZooms(error) != 0 || isCancelled()) return -1;
    describeTileMatrices();
    // The matrix sizes worked out from the bounds are replaced by the full grid of each zoom, such
    // as 8 x 8 at zoom 3. Planned zooms are at most 22 here, so the shift fits an int.
    for (TileMatrixDescription& matrix : plan_.matrices) {
        matrix.matrixWidth = 1 << matrix.zoom;
        matrix.matrixHeight = 1 << matrix.zoom;
    }
    return 0;
}

int TilingJob::prepareVectorInputs(ErrorInfo* error)
{
    // Stays null when the job has no tiling system; the layers' own systems are then not created
    // either.
    SrsOwner tilingSrs;
    std::string wkt;
    if (tilingSrsWkt(&wkt) == 0) {
        tilingSrs = makeSrs();
        if (!importWktSrs(*tilingSrs, wkt)) {
            setError(error, 9, 1);
            return -1;
        }
    }
    // One step more than there are inputs: with three inputs the loop reports 0, 1 and 2 of 4, and
    // 4 of 4 follows once the grid is placed.
    const double total = static_cast<double>(inputs_.size()) + 1;
    reportProgress(kStageWarping, 0, total);
    for (size_t i = 0; i < inputs_.size(); ++i) {
        if (isCancelled()) return 0;
        reportProgress(kStageWarping, static_cast<double>(i), total);
        if (prepareVectorInput(*inputs_[i], tilingSrs.get(), error) != 0) return -1;
    }

    plan_.inputUnion.setEmpty();
    for (const auto& input : inputs_) {
        if (!input->prepared().extent.isEmpty()) plan_.inputUnion.extend(input->prepared().extent);
    }
    const bool boundsFixed = fixedTilingBounds(nullptr) == 0;
    // The bounds must be set before the origin and the resolution, which are both worked out from
    // the grid.
    if (!boundsFixed) grid_.bounds = plan_.inputUnion;
    placeGridOrigin(grid_);
    grid_.level0Resolution = computeLevel0Resolution(tilingResolution(), scale(), grid_.bounds, grid_.tileWidth,
                                                     grid_.tileHeight, 0.0, plan_.inputUnion);
    // The negated test also catches NaN. Bounds of 1024 x 512 units with 256 pixel tiles give
    // max(4, 2) = 4 units per pixel, so the longer side fits.
    if (!(grid_.level0Resolution > 0.0) && grid_.bounds.isValid()) {
        // No input pixels to derive it from: the bounds fit one tile at zoom 0.
        grid_.level0Resolution = std::max(grid_.bounds.width() / grid_.tileWidth,
                                          grid_.bounds.height() / grid_.tileHeight);
    }
    for (const auto& input : inputs_) {
        Bounds& extent = input->prepared().extent;
        if (extent.isEmpty()) continue;  // no layer with an extent: nothing to place
        // Fixed bounds can miss an input altogether, which fails the job. An input partly inside
        // is cut, so that its tile ranges are later computed from the shared part alone.
        if (!boxesOverlap(extent, grid_.bounds)) {
            setError(error, 3, 5, input->path());
            return -1;
        }
        extent.intersect(grid_.bounds);
    }
    if (!isCancelled()) reportProgress(kStageWarping, total, total);
    return 0;
}

int TilingJob::prepareVectorInput(Input& input, const OGRSpatialReference* tilingSrs, ErrorInfo* error)
{
    VectorInput* vector = input.vectorInput();
    Input::Prepared& prepared = input.prepared();
    prepared.crossesAntimeridian = false;
    // Neutral starting values, widened by each layer that is kept.
    prepared.nativeMinZoom = kMaxZoom;
    prepared.nativeMaxZoom = 0;
    prepared.extent.setEmpty();
    if (!vector) return 0;
    // A failed open is not an error by itself: every layer then lacks a handle and is skipped, and
    // the input's extent stays empty.
    GDALDatasetUniquePtr dataset(GDALDataset::Open(input.path().c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    if (vector->computeNativeZooms(error) != 0) return -1;

    for (int i = 0; i < vector->layerCount(); ++i) {
        VectorLayer& layer = *vector->layer(i);
        VectorLayer::Prepared& plan = layer.prepared();
        plan.skip = 0;
        OGRLayer* handle = dataset ? dataset->GetLayerByName(layer.name().c_str()) : nullptr;
        OGREnvelope envelope;
        // The order of the tests matters: the handle must exist before it is asked anything, and
        // the forced extent, which may scan the whole layer, comes last.
        if (!handle || holdsNoFeature(layer, *handle) || handle->GetExtent(&envelope, TRUE) != OGRERR_NONE) {
            plan.skip = 1;  // an empty layer has no extent
            continue;
        }
        SrsOwner layerSrs;
        // A failure to create the layer's system ends the preparation, whereas a failed
        // transformation below drops just that layer.
        if (tilingSrs && vector->createLayerSrs(layer, &layerSrs, error) != 0) return -1;
        ErrorInfo failure;
        const CoordinateTransformationOwner transformation = createTransformation(layerSrs.get(), tilingSrs, &failure);
        Bounds extent;
        if (hasError(&failure) || tilingExtentOf(Bounds::fromEnvelope(envelope), layerSrs.get(), transformation.get(),
                                                 isWgs84(layerSrs.get()) != 0, &extent) != 0) {
            // Mixing it in untransformed would put other units into the extent.
            plan.skip = 1;
            warnLayerLeftOut(input, layer, error);
            continue;
        }
        plan.tilingExtent = extent;
        prepared.extent.extend(extent);
        // A layer that already has links keeps its routing. This comes after the skips, so a layer
        // left out gets no automatic output layer.
        if (layer.childCount() == 0 && !outputLayerForSource(&layer, layer.name(), error)) return -1;
        ZoomRange effective;
        layer.effectiveZoomRange(&effective);
        widenZooms(&prepared.nativeMinZoom, &prepared.nativeMaxZoom, effective.min.value, effective.max.value);
    }
    // The maximum is capped first and the minimum then pulled down to it: 24..26 becomes 22..22.
    // With all layers skipped, kMaxZoom..0 becomes 0..0.
    prepared.nativeMaxZoom = std::min(prepared.nativeMaxZoom, kMaxVectorZoom);
    prepared.nativeMinZoom = std::min(prepared.nativeMinZoom, prepared.nativeMaxZoom);
    return 0;
}

// --- zoom plan -----------------------------------------------------------------------------------

int TilingJob::planVectorZooms(ErrorInfo* error)
{
    if (isCancelled()) return 0;
    const TileMatrix* group = nullptr;
    presetMatrixSet(&group);
    plan_.minZoom = kMaxZoom;
    plan_.maxZoom = 0;
    plan_.smallestNativeMinZoom = kMaxZoom;
    plan_.ranges.fill(kEmptyTileRange);
    for (const auto& input : inputs_) {
        const VectorInput* vector = input->vectorInput();
        for (int i = 0; vector && i < vector->layerCount(); ++i) {
            // Source layers are reset before the links are walked, because several links, from
            // different output layers, may widen the same source. One without links keeps the
            // neutral range.
            vector->layer(i)->prepared().minZoom = kMaxZoom;
            vector->layer(i)->prepared().maxZoom = 0;
        }
    }

    // Links take their effective ranges, kept within what the MVT driver
    // writes; layers and the job span them.
    std::map<const VectorLayer*, int> requestedMax;  // source layer -> deepest zoom its links asked for
    bool anyLink = false;
    for (const auto& output : outputLayers_) {
        VectorLayer::Prepared& outputPlan = output->prepared();
        outputPlan.minZoom = kMaxZoom;
        outputPlan.maxZoom = 0;
        for (VectorLayer* link : output->children()) {
            ZoomRange effective;
            link->effectiveZoomRange(&effective);
            VectorLayer::Prepared& linkPlan = link->prepared();
            // A range of 20..25 becomes 20..22, and 24..25 becomes 22..22.
            linkPlan.maxZoom = std::clamp(effective.max.value, 0, kMaxVectorZoom);
            linkPlan.minZoom = std::min(std::clamp(effective.min.value, 0, kMaxVectorZoom), linkPlan.maxZoom);
            widenZooms(&outputPlan.minZoom, &outputPlan.maxZoom, linkPlan.minZoom, linkPlan.maxZoom);
            if (VectorLayer* source = link->sourceLayer()) {
                widenZooms(&source->prepared().minZoom, &source->prepared().maxZoom, linkPlan.minZoom,
                           linkPlan.maxZoom);
                // Keeps the deepest zoom before clamping, so that the reduction can be reported
                // per input later on.
                int& asked = requestedMax.try_emplace(source, 0).first->second;
                asked = std::max(asked, effective.max.value);
            }
        }
        // An output layer without links still holds its neutral range and takes no part in the
        // job's zooms.
        if (output->childCount() == 0) continue;
        anyLink = true;
        widenZooms(&plan_.minZoom, &plan_.maxZoom, outputPlan.minZoom, outputPlan.maxZoom);
    }
    if (!anyLink) plan_.minZoom = plan_.maxZoom = 0;  // nothing to tile: an empty tile set

    int excludedCount = 0;
    std::string excludedList;
    for (const auto& input : inputs_) {
        Input::Prepared& prepared = input->prepared();
        const VectorInput* vector = input->vectorInput();
        int min = kMaxZoom, max = 0, asked = 0;
        for (int i = 0; vector && i < vector->layerCount(); ++i) {
            const VectorLayer* layer = vector->layer(i);
            min = std::min(min, layer->prepared().minZoom);
            max = std::max(max, layer->prepared().maxZoom);
            if (const auto found = requestedMax.find(layer); found != requestedMax.end()) {
                asked = std::max(asked, found->second);
            }
        }
        if (asked > kMaxVectorZoom) {
            printToConsole(formatText("\nMaximum supported zoom level for vector tiles is %d.\n"
                                      "Max zoom for %s has been reduced to %d\n",
                                      kMaxVectorZoom, input->path().c_str(), kMaxVectorZoom));
        }
        // An input with no linked layer arrives with kMaxZoom..0; this makes it 0..0, so that
        // `max` and `min` are usable as zooms below.
        min = std::min(min, max);
        prepared.excluded = false;
        if (group) {
            // The input's zooms and the preset's do not meet: 0..5 against a preset of 8..12, for
            // instance. An overlap is narrowed to the common zooms instead.
            if (group->maxZoom < min || max < group->minZoom) {
                ++excludedCount;
                if (excludedCount <= kListedExcludedVectorInputs) excludedList += input->path() + "\n";
                else if (excludedCount == kListedExcludedVectorInputs + 1) excludedList += "\n...\nstripped list of maps";
                prepared.minZoom = min;
                prepared.maxZoom = max;
                prepared.excluded = true;
                // Skips the tile ranges, so an excluded input adds no tiles to the plan.
                continue;
            }
            min = std::max(min, group->minZoom);
            max = std::min(max, group->maxZoom);
        }

        std::array<TileRange, 28> ranges;
        // An input without an extent keeps empty ranges at all zooms and so widens nothing.
        ranges.fill(kEmptyTileRange);
        if (!prepared.extent.isEmpty()) {
            for (int zoom = 0; zoom <= kMaxZoom; ++zoom) ranges[zoom] = tileRangeForBounds(grid_, prepared.extent, zoom);
        }
        const TileRange& base = ranges[max];
        const double resolution = resolutionAtZoom(max);
        const TileBounds corner = tileBounds(grid_, max, base.minColumn, base.minRow);
        prepared.ranges = ranges;
        prepared.baseRange = base;
        // The empty range has INT_MAX as its first column and row, so computing a size from it
        // would overflow; it counts as 0 pixels.
        prepared.baseWidth = isEmpty(base) ? 0 : (base.maxColumn - base.minColumn + 1) * grid_.tileWidth;
        prepared.baseHeight = isEmpty(base) ? 0 : (base.maxRow - base.minRow + 1) * grid_.tileHeight;
        prepared.baseGeoTransform = {corner.west, resolution, 0.0, corner.north, 0.0, -resolution};
        prepared.minZoom = min;
        prepared.maxZoom = max;
        plan_.smallestNativeMinZoom = std::min(plan_.smallestNativeMinZoom, prepared.nativeMinZoom);
        // Covers all zooms, not just the input's own; the count below picks out those between the
        // job's minimum and maximum.
        for (int zoom = 0; zoom <= kMaxZoom; ++zoom) widenRange(plan_.ranges[zoom], ranges[zoom]);
    }

    plan_.tileCount = 0.0;
    for (int zoom = plan_.minZoom; zoom <= plan_.maxZoom; ++zoom) plan_.tileCount += tileCountOf(plan_.ranges[zoom]);
    // Holds the total to 4^maxZoom, the number of tiles in a full grid at the deepest zoom: 16 for
    // zoom 2.
    plan_.tileCount = std::min(plan_.tileCount, std::ldexp(1.0, 2 * plan_.maxZoom));

    if (excludedCount == 0) return 0;
    // `group` cannot be null here, because inputs are excluded only when a preset matrix set was
    // found.
    if (excludedCount == static_cast<int>(inputs_.size())) {
        plan_.minZoom = group->minZoom;
        plan_.maxZoom = group->maxZoom;
        setError(error, 9, 2);
        return -1;
    }
    // Some inputs remain, so the list of excluded ones is left in the record as a message while
    // the result is still 0.
    setError(error, 9, 3, excludedList);
    return 0;
}
