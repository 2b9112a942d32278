// Job preparation: the plan of zoom levels, tile ranges and tile counts.

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

#include "job/cutlines/cutline_transformers.h"
#include "job/georef/srs_functions.h"
#include "job/inputs/pdf_render_options.h"
#include "job/tiling_job.h"
#include "render/plan/tile_range_ops.h"
#include "render/wmts/wmts_input.h"

namespace {

constexpr int kListedExcludedInputs = 9;

int resolveZoom(const ZoomValue& value, int nativeZoom)
{
    const int zoom = value.kind == ZoomValue::Absolute ? value.value : nativeZoom + value.value;
    return std::clamp(zoom, 0, kMaxZoom);
}

double nativePixelSize(const Input& input)
{
    return std::fabs(input.prepared().suggestedGeoTransform[1]);
}

// Source pixels per tile pixel above which a source without overviews is
// read slowly: every tile pixel decodes many of its blocks.
constexpr double kSlowDecimation = 16.0;
// Source pixels below which a source is read whole in a few seconds at most
// (a DEFLATE GeoTIFF of 33 million pixels renders to zoom 1 in 4.4 s), no
// slower than adding its overviews would be: 8192 x 8192.
constexpr double kSlowReadPixels = 8192.0 * 8192.0;

// The path as one word of a POSIX shell: in single quotes, each single
// quote written as '\'', so that nothing in the name is run or expanded.
std::string shellWord(const std::string& path)
{
    std::string word = "'";
    for (const char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// (4, 19) for a large input without overviews that the tiles of `zoom` read
// decimated by more than kSlowDecimation.
void warnAboutSlowDecimatedRead(const Input& input, int zoom, double resolution, ErrorInfo* warnings)
{
    const double pixel = nativePixelSize(input);
    if (input.prepared().excluded || !(pixel > 0.0) || resolution / pixel <= kSlowDecimation) return;
    const GDALDatasetUniquePtr file(
        GDALDataset::Open(input.path().c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_SHARED));
    if (!file || file->GetRasterCount() < 1 || file->GetRasterBand(1)->GetOverviewCount() > 0) return;
    if (static_cast<double>(file->GetRasterXSize()) * file->GetRasterYSize() < kSlowReadPixels) return;
    ErrorInfo warning;
    setError(&warning, 4, 19, input.path(), zoom, resolution / pixel, shellWord(input.path()));
    keepWarning(warnings, &warning);
}

// Cuts `range` to the grid columns first..last. With `worldColumns` above 0
// (a grid across the antimeridian) the range may run past the grid's last
// column, where its columns are the grid's own a world further east: those
// meet first..last a world east.
void keepColumns(TileRange& range, int first, int last, int worldColumns)
{
    const TileRange whole = range;
    range.minColumn = std::max(whole.minColumn, first);
    range.maxColumn = std::min(whole.maxColumn, last);
    if (worldColumns == 0) return;
    TileRange east = whole;
    east.minColumn = std::max(whole.minColumn, first + worldColumns);
    east.maxColumn = std::min(whole.maxColumn, last + worldColumns);
    if (isEmpty(east)) return;
    if (isEmpty(range)) {
        range = east;
    } else if (east.minColumn <= range.maxColumn + 1) {
        // Columns as wide as the grid: the two parts meet at its east edge.
        range.maxColumn = east.maxColumn;
    } else {
        // Two parts apart: the columns around both, within first..last.
        range.minColumn = std::min(range.minColumn, east.minColumn - worldColumns);
        range.maxColumn = std::max(range.maxColumn, east.maxColumn - worldColumns);
    }
}

}  // namespace

// --- the entry point ----------------------------------------------------------------------

int TilingJob::prepare(ErrorInfo* error)
{
    if (preparing_) return -1;
    int64_t countAtStart = changeCount();
    if (countAtStart != recordedChangeCount_) {
        preparing_ = true;
        clearError(&error_);
        if (wmtsUrl(nullptr) == 0) {
            // The service's steps write the caller's record themselves. The
            // input and tile size they set belong to this preparation.
            preparedResult_ = prepareWmtsSource(*this, error) == 0 ? prepareInputs() : -1;
            if (preparedResult_ == 0) keepServiceZooms();
            countAtStart = changeCount();
        } else if (inputKind() == 2) {
            preparedResult_ = prepareVector(&error_);
        } else {
            preparedResult_ = prepareInputs();
        }
        preparing_ = false;
        if (isCancelled()) {
            // A cancelled preparation is no plan: the next call prepares again.
            clearError(&error_);
            gridPrepared_ = false;
            return -1;
        }
        // Recorded only once complete; a failed preparation is tried again.
        recordedChangeCount_ = preparedResult_ == 0 ? countAtStart : -1;
        gridPrepared_ = preparedResult_ == 0;
    }
    if (hasError(&error_) && error) {
        setError(error, 1, 0, errorMessage(&error_));
        clearError(&error_);
    }
    return preparedResult_;
}

// --- raster preparation ---------------------------------------------------------------------

void TilingJob::startPlan()
{
    plan_ = Plan{};
    plan_.threadCount = threadCount();
    const TileSize size = tileSize();
    grid_ = TileGrid{};
    grid_.tileWidth = size.width;
    grid_.tileHeight = size.height;
    grid_.centered = tilingCentered() != 0;
    grid_.tileNaming = tileNaming();
}

int TilingJob::prepareInputs()
{
    if (inputs_.empty()) {
        setError(&error_, 9, 0);
        return -1;
    }
    if (profile() == kProfileRaster && inputs_.size() > 1) {
        setError(&error_, 10, 0);
        return -1;
    }
    startPlan();
    const bool boundsFixed = fixedTilingBounds(&grid_.bounds) == 0;

    const double total = static_cast<double>(inputs_.size()) + 1;
    reportProgress(kStageWarping, 0, total);
    // Each input's own warnings stay messages of their own; the inputs whose
    // alpha meets a nodata colour form one list after them.
    ErrorInfo alphaWithNodata;
    for (size_t i = 0; i < inputs_.size(); ++i) {
        if (isCancelled()) return -1;
        reportProgress(kStageWarping, static_cast<double>(i), total);
        ErrorInfo inputWarning;
        if (inputs_[i]->setUpWarping(&inputWarning) != 0) {
            swapError(&error_, &inputWarning);
            return -1;
        }
        keepWarning(&error_, &inputWarning);
        inputs_[i]->warnAboutAlphaWithNodata(&alphaWithNodata);
        if (inputs_[i]->prepared().crossesAntimeridian) grid_.crossesAntimeridian = true;
    }
    keepWarning(&error_, &alphaWithNodata);

    plan_.inputUnion.setEmpty();
    double finestPixel = 0.0;
    for (const auto& input : inputs_) {
        plan_.inputUnion.extend(input->prepared().extent);
        const double pixel = nativePixelSize(*input);
        if (pixel > 0.0 && (finestPixel == 0.0 || pixel < finestPixel)) finestPixel = pixel;
    }
    if (!boundsFixed) grid_.bounds = plan_.inputUnion;
    placeGridOrigin(grid_);
    grid_.level0Resolution = computeLevel0Resolution(tilingResolution(), scale(), grid_.bounds, grid_.tileWidth,
                                                     grid_.tileHeight, finestPixel, plan_.inputUnion);
    if (refuseUnaddressableGrid(0) != 0) return -1;
    if (refuseClusterJobOutsideGrid() != 0) return -1;

    if (computeInputZoomRanges() != 0) return -1;
    if (isCancelled()) return -1;
    reportProgress(kStageWarping, total, total);
    const int planned = planZoomLevels();
    if (planned != 0 || isCancelled()) return -1;
    if (refuseUnaddressableGrid(plan_.maxZoom) != 0) return -1;
    ErrorInfo slowReads;
    for (const auto& input : inputs_)
        warnAboutSlowDecimatedRead(*input, plan_.maxZoom, resolutionAtZoom(plan_.maxZoom), &slowReads);
    keepWarning(&error_, &slowReads);
    computePdfRenderResolutions();
    describeTileMatrices();
    return 0;
}

// A grid with more tiles across one zoom than this has no usable tile
// addresses: it comes from a pixel size or an area out of all proportion.
constexpr double kMaxTilesAcross = 1 << 30;

int TilingJob::refuseUnaddressableGrid(int zoom)
{
    const double level0 = grid_.level0Resolution;
    const double across = grid_.bounds.width() / (grid_.tileWidth * resolutionAtZoom(zoom));
    const double down = grid_.bounds.height() / (grid_.tileHeight * resolutionAtZoom(zoom));
    // Only the custom grid's own options can make such a grid.
    const bool customGrid = profile() == kProfileCustom && preset() == kCustomPresetId;
    // A grid so coarse that the inputs cover less than one of its pixels even
    // at the deepest zoom holds no tile of them.
    const bool belowOnePixel = customGrid && !plan_.inputUnion.isEmpty() &&
                               std::max(plan_.inputUnion.width(), plan_.inputUnion.height()) <
                                   resolutionAtZoom(kMaxZoom);
    if (level0 > 0.0 && std::isfinite(level0) && across <= kMaxTilesAcross && down <= kMaxTilesAcross &&
        !belowOnePixel)
        return 0;
    TilingResolution given;
    if (customGrid && explicitTilingResolution(&given) == 0 && given.kind == kResolutionGiven) {
        setError(&error_, 2, 0, "-tiling_resolution");
    } else if (customGrid && explicitTilingBounds(nullptr) == 0) {
        setError(&error_, 2, 0, "-tiling_bbox");
    } else {
        setError(&error_, 9, 1);
    }
    return -1;
}

int TilingJob::refuseClusterJobOutsideGrid()
{
    TileAddress cluster;
    if (clusterJob(&cluster) != 0) return 0;
    if (cluster.x < gridColumnCount(grid_, cluster.z) && cluster.y < gridRowCount(grid_, cluster.z)) return 0;
    setError(&error_, 2, 0, "-cluster_job z/x/y");
    return -1;
}

int TilingJob::computeInputZoomRanges()
{
    for (const auto& input : inputs_) {
        Input::Prepared& prepared = input->prepared();
        if (prepared.crossesAntimeridian) continue;
        if (!boxesOverlap(prepared.extent, grid_.bounds)) {
            setError(&error_, 3, 5, input->path());
            return -1;
        }
        prepared.extent.intersect(grid_.bounds);
    }
    // Inputs of one native resolution share the zoom at which all of them
    // together still fit one tile.
    std::map<int, Bounds> groupExtents;
    for (const auto& input : inputs_) {
        Input::Prepared& prepared = input->prepared();
        prepared.nativeMaxZoom = zoomForResolution(nativePixelSize(*input));
        auto [group, created] = groupExtents.try_emplace(prepared.nativeMaxZoom);
        if (created) group->second.setEmpty();
        group->second.extend(prepared.extent);
    }
    for (const auto& input : inputs_) {
        Input::Prepared& prepared = input->prepared();
        const Bounds& group = groupExtents[prepared.nativeMaxZoom];
        const double fitting = std::max(group.width() / grid_.tileWidth, group.height() / grid_.tileHeight);
        prepared.nativeMinZoom = std::min(zoomForResolution(fitting), prepared.nativeMaxZoom);
    }
    return 0;
}

int TilingJob::planZoomLevels()
{
    if (isCancelled()) return 0;
    const TileMatrix* group = nullptr;
    presetMatrixSet(&group);
    plan_.minZoom = kMaxZoom;
    plan_.maxZoom = 0;
    plan_.smallestNativeMinZoom = kMaxZoom;
    plan_.ranges.fill(kEmptyTileRange);

    int excludedCount = 0;
    std::string excludedList;
    for (const auto& input : inputs_) {
        Input::Prepared& prepared = input->prepared();
        const ZoomRange wanted = input->zoomRange();
        prepared.maxZoom = resolveZoom(wanted.max, prepared.nativeMaxZoom);
        prepared.minZoom = std::min(resolveZoom(wanted.min, prepared.nativeMinZoom), prepared.maxZoom);
        prepared.excluded = false;
        if (group) {
            if (group->maxZoom < prepared.minZoom || prepared.maxZoom < group->minZoom) {
                prepared.excluded = true;
                ++excludedCount;
                if (excludedCount <= kListedExcludedInputs) excludedList += input->path() + "\n";
                else if (excludedCount == kListedExcludedInputs + 1) excludedList += "\n...\nstripped list of maps";
                continue;
            }
            prepared.minZoom = std::max(prepared.minZoom, group->minZoom);
            prepared.maxZoom = std::min(prepared.maxZoom, group->maxZoom);
        }

        std::array<TileRange, 28> ranges;
        for (int zoom = 0; zoom <= kMaxZoom; ++zoom) ranges[zoom] = tileRangeForBounds(grid_, prepared.extent, zoom);
        const TileRange& base = ranges[prepared.maxZoom];
        const double resolution = resolutionAtZoom(prepared.maxZoom);
        const TileBounds corner = tileBounds(grid_, prepared.maxZoom, base.minColumn, base.minRow);
        prepared.baseWidth = (base.maxColumn - base.minColumn + 1) * grid_.tileWidth;
        prepared.baseHeight = (base.maxRow - base.minRow + 1) * grid_.tileHeight;
        prepared.baseGeoTransform = {corner.west, resolution, 0.0, corner.north, 0.0, -resolution};
        prepared.baseRange = base;
        prepared.ranges = ranges;

        plan_.minZoom = std::min(plan_.minZoom, prepared.minZoom);
        plan_.maxZoom = std::max(plan_.maxZoom, prepared.maxZoom);
        plan_.smallestNativeMinZoom = std::min(plan_.smallestNativeMinZoom, prepared.nativeMinZoom);
    }
    // An input shows at its own zooms and, through the overviews, at every
    // zoom below them down to the job's minimum, never above its maximum.
    for (const auto& input : inputs_) {
        const Input::Prepared& prepared = input->prepared();
        if (prepared.excluded) continue;
        for (int zoom = plan_.minZoom; zoom <= prepared.maxZoom; ++zoom) {
            widenRange(plan_.ranges[zoom], prepared.ranges[zoom]);
        }
    }

    applyClusterJob();
    if (garmin()) plan_.minZoom = plan_.maxZoom;
    countPlannedTiles();

    if (excludedCount == 0) return 0;
    if (excludedCount == static_cast<int>(inputs_.size())) {
        plan_.minZoom = group->minZoom;
        plan_.maxZoom = group->maxZoom;
        setError(&error_, 9, 2);
        return -1;
    }
    ErrorInfo excluded;
    setError(&excluded, 9, 3, excludedList);
    keepWarning(&error_, &excluded);
    return 0;
}

void TilingJob::applyClusterJob()
{
    TileAddress cluster;
    if (clusterJob(&cluster) != 0) return;
    for (int zoom = 0; zoom <= kMaxZoom; ++zoom) {
        TileRange& range = plan_.ranges[zoom];
        if (zoom < cluster.z) {
            range = kEmptyTileRange;
        } else if (zoom == cluster.z) {
            range = TileRange{cluster.x, cluster.y, cluster.x, cluster.y};
        } else if (!isEmpty(range)) {
            const int shift = zoom - cluster.z;
            keepColumns(range, cluster.x << shift, ((cluster.x + 1) << shift) - 1, worldColumnCount(grid_, zoom));
            range.minRow = std::max(range.minRow, cluster.y << shift);
            range.maxRow = std::min(range.maxRow, ((cluster.y + 1) << shift) - 1);
            if (isEmpty(range)) range = kEmptyTileRange;
        }
    }
    plan_.minZoom = std::max(plan_.minZoom, cluster.z);
}

void TilingJob::countPlannedTiles()
{
    plan_.tileCount = 0.0;
    for (int zoom = plan_.minZoom; zoom <= plan_.maxZoom; ++zoom) {
        plan_.tileCount += tileCountOf(plan_.ranges[zoom], worldColumnCount(grid_, zoom));
    }
}

// A WMTS copy plans only the zooms the service has tiles for (the service
// check refused a range without any).
void TilingJob::keepServiceZooms()
{
    if (wmtsZooms_.empty()) return;
    int minZoom = kMaxZoom + 1, maxZoom = -1;
    for (int zoom = 0; zoom <= kMaxZoom; ++zoom) {
        const bool offered = std::binary_search(wmtsZooms_.begin(), wmtsZooms_.end(), zoom);
        if (!offered) {
            plan_.ranges[zoom] = kEmptyTileRange;
        } else if (zoom >= plan_.minZoom && zoom <= plan_.maxZoom) {
            minZoom = std::min(minZoom, zoom);
            maxZoom = std::max(maxZoom, zoom);
        }
    }
    if (maxZoom < 0) return;
    plan_.minZoom = minZoom;
    plan_.maxZoom = maxZoom;
    countPlannedTiles();
    describeTileMatrices();
}

double TilingJob::level0ResolutionForZoom(int zoom) const
{
    const TilingPreset* row = profile() == kProfileCustom ? presetRecord() : nullptr;
    if (row) {
        for (const TileMatrix& matrix : row->matrices) {
            if (zoom >= matrix.minZoom && zoom <= matrix.maxZoom) return matrix.level0Resolution / scale();
        }
    }
    return grid_.level0Resolution;
}

void TilingJob::describeTileMatrices()
{
    std::string srsWkt;
    const double metresPerUnit = tilingSrsWkt(&srsWkt) == 0 ? srsLinearUnits(srsWkt, nullptr) : 1.0;
    plan_.matrices.clear();
    for (int zoom = plan_.minZoom; zoom <= plan_.maxZoom; ++zoom) {
        TileMatrixDescription matrix;
        matrix.zoom = zoom;
        int firstColumn = 0, firstRow = 0, lastColumn = 0, lastRow = 0;
        tileForPoint(grid_.bounds.minX, grid_.bounds.maxY, zoom, &firstColumn, &firstRow);
        tileForPoint(grid_.bounds.maxX, grid_.bounds.minY, zoom, &lastColumn, &lastRow);
        matrix.matrixWidth = lastColumn - firstColumn + 1;
        matrix.matrixHeight = lastRow - firstRow + 1;
        matrix.tileWidth = grid_.tileWidth;
        matrix.tileHeight = grid_.tileHeight;
        matrix.resolution = level0ResolutionForZoom(zoom) / std::ldexp(1.0, zoom);
        matrix.verticalResolution = grid_.tileNaming == kTileNamingTms ? matrix.resolution : -matrix.resolution;
        matrix.originX = grid_.originX;
        matrix.originY = grid_.originY;
        matrix.bounds = grid_.bounds;
        matrix.scaleDenominator = matrix.resolution * metresPerUnit / 0.00028;
        plan_.matrices.push_back(matrix);
    }
}

int TilingJob::computePdfRenderResolutions()
{
    PdfRenderOptionsScope scope;
    for (const auto& input : inputs_) {
        Input::Prepared& prepared = input->prepared();
        if (!input->isPdf() || prepared.excluded || !(input->pdfDpi() > 0.0)) continue;
        prepared.pdfRenderDpi = 0.0;
        double dpi = input->pdfDpi();
        if (prepared.maxZoom != prepared.nativeMaxZoom) {
            dpi = std::clamp(input->pdfDpi() * std::ldexp(1.0, prepared.maxZoom - prepared.nativeMaxZoom), 150.0, 7200.0);
        }
        scope.set(dpi, input->usesAlpha());
        GDALDatasetUniquePtr rendered(GDALDataset::Open(input->path().c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
        if (!rendered) continue;
        prepared.pdfRenderDpi = dpi;
        prepared.pdfScaleFactor = static_cast<double>(rendered->GetRasterXSize()) / input->nativeWidth();
        if (prepared.pixelCutline && prepared.pixelCutline->geometry && prepared.pdfScaleFactor != 1.0) {
            CutlineScaleTransformer scaling(prepared.pdfScaleFactor);
            prepared.pixelCutline->geometry->transform(&scaling);
        }
    }
    return 0;
}
