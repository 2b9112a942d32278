// Expressing each raster input in the tiling coordinate system: the set-up
// done while preparing, and the warped dataset each render worker reads.

#include <gdal_alg.h>
#include <gdal_vrt.h>
#include <gdalwarper.h>
#include <vrtdataset.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "job/base/web_mercator.h"
#include "job/cutlines/cutline_reprojection.h"
#include "job/cutlines/cutline_validity.h"
#include "job/georef/srs_functions.h"
#include "job/inputs/decimated_source.h"
#include "job/inputs/input.h"
#include "job/inputs/pdf_render_options.h"
#include "job/inputs/poles_inside.h"
#include "job/inputs/stoppable_source.h"
#include "job/inputs/warper_masks.h"
#include "job/schemes/tiling_preset.h"
#include "job/tiling_job.h"

namespace {

constexpr double kPoleLatitude = 85.0;
constexpr double kApproximationError = 0.125;  // pixels
// The latitude where Web Mercator's square world ends.
constexpr double kMercatorMaxLatitude = 85.0511287798066;
// Points per edge of an input's outline when looking for the antimeridian.
constexpr int kFootprintSteps = 32;
constexpr double kLongitudeTolerance = 1e-6;  // degrees

// Web Mercator centred on the antimeridian, for inputs that cross it.
constexpr char kAntimeridianMercatorWkt[] =
    "PROJCS[\"unnamed\",GEOGCS[\"unnamed ellipse\",DATUM[\"unknown\","
    "SPHEROID[\"unnamed\",6378137,0],EXTENSION[\"PROJ4_GRIDS\",\"@null\"]],"
    "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]],"
    "PROJECTION[\"Mercator_2SP\"],PARAMETER[\"standard_parallel_1\",0],"
    "PARAMETER[\"central_meridian\",180],PARAMETER[\"false_easting\",20037508.34278924],"
    "PARAMETER[\"false_northing\",0],UNIT[\"Meter\",1]]";

// Longitudes this close to -180 and 180 degrees make a grid's edges the
// antimeridian.
constexpr double kGridEdgeTolerance = 1e-9;  // degrees

struct SuggestedOutput {
    std::array<double, 6> geoTransform{};
    int width = 0;
    int height = 0;
    Bounds extent;
};

bool isWgs84(const std::string& wkt)
{
    static const std::string fromName = webMercatorSrsText("WGS84").value_or("");
    static const std::string fromCode = webMercatorSrsText("EPSG:4326").value_or("");
    return wkt == fromName || wkt == fromCode;
}

bool suggestWarpOutput(void* transformer, int width, int height, SuggestedOutput* out)
{
    // Only the size matters to GDAL here: an empty in-memory dataset serves.
    GDALDatasetUniquePtr placeholder(GDALDataset::FromHandle(VRTCreate(width, height)));
    if (!placeholder || placeholder->AddBand(GDT_Byte, nullptr) != CE_None) return false;
    double extent[4] = {0, 0, 0, 0};
    if (GDALSuggestedWarpOutput2(GDALDataset::ToHandle(placeholder.get()), GDALGenImgProjTransform,
                                 transformer, out->geoTransform.data(), &out->width, &out->height,
                                 extent, 0) != CE_None) {
        return false;
    }
    out->extent = Bounds{extent[0], extent[1], extent[2], extent[3]};
    return true;
}

// Why the input could not be placed in the tiling system: numbers that are
// not finite in its georeferencing (a damaged world file), else GDAL's last
// message.
std::string placementFailureReason(const Georeference& placement, int width, int height)
{
    GeoTransform transform;
    const auto finite = [](double value) { return std::isfinite(value); };
    if (placement.toGeoTransform(width, height, &transform) == 0 &&
        !std::all_of(transform.begin(), transform.end(), finite)) {
        return "its georeferencing holds values that are not finite numbers";
    }
    return CPLGetLastErrorMsg();
}

// The longitudes of an image's outline, its edges walked round and the
// longitudes unwrapped (no step of more than half the world): the span runs
// from `west` to `east`, which may lie past -180 or 180.
struct FootprintLongitudes {
    double west = 0.0;
    double east = 0.0;
    bool known = false;
    // Round a pole, or round the whole world: every longitude.
    bool coversAll() const { return known && east - west >= 360.0 - kLongitudeTolerance; }
    // Across the antimeridian without going round: the span holds an odd
    // multiple of 180 degrees.
    bool crossesAntimeridian() const
    {
        return known && !coversAll() &&
               std::floor((west + kLongitudeTolerance - 180.0) / 360.0) !=
                   std::floor((east - kLongitudeTolerance - 180.0) / 360.0);
    }
};

FootprintLongitudes footprintLongitudes(const Georeference& placement, int width, int height, int order,
                                        const std::string& source)
{
    static const std::string wgs84 = webMercatorSrsText("EPSG:4326").value_or("");
    PixelTransformer toWgs84 = placement.createPixelTransformer(width, height, order, source, wgs84);
    if (!toWgs84) return {};
    // The outline, clockwise from the top-left corner, kFootprintSteps points per edge.
    std::vector<double> xs, ys;
    for (int i = 0; i < 4 * kFootprintSteps; ++i) {
        const double t = static_cast<double>(i % kFootprintSteps) / kFootprintSteps;
        switch (i / kFootprintSteps) {
        case 0: xs.push_back(t * width), ys.push_back(0.0); break;
        case 1: xs.push_back(width), ys.push_back(t * height); break;
        case 2: xs.push_back((1.0 - t) * width), ys.push_back(height); break;
        default: xs.push_back(0.0), ys.push_back((1.0 - t) * height); break;
        }
    }
    std::vector<double> zs(xs.size(), 0.0);
    std::vector<int> succeeded(xs.size(), 0);
    GDALGenImgProjTransform(toWgs84.get(), FALSE, static_cast<int>(xs.size()), xs.data(), ys.data(), zs.data(),
                            succeeded.data());
    std::vector<double> longitudes;
    for (size_t i = 0; i < xs.size(); ++i) {
        if (succeeded[i] && std::isfinite(xs[i])) longitudes.push_back(xs[i]);
    }
    if (longitudes.size() < 2) return {};
    FootprintLongitudes span{longitudes.front(), longitudes.front(), true};
    double unwrapped = longitudes.front();
    for (size_t i = 1; i <= longitudes.size(); ++i) {
        double step = longitudes[i % longitudes.size()] - longitudes[i - 1];
        step -= 360.0 * std::round(step / 360.0);
        unwrapped += step;
        span.west = std::min(span.west, unwrapped);
        span.east = std::max(span.east, unwrapped);
    }
    return span;
}

// Geographic inputs that reach past the latitudes Web Mercator shows take
// the suggested warp of their rows inside them (the poles would make their
// pixels look far coarser than they are). 0, also when nothing applies;
// -1 when GDAL cannot suggest a warp for those rows.
int suggestInsideMercatorLatitudes(const Georeference& placement, int width, int height, const std::string& source,
                                   const std::string& target, SuggestedOutput* suggested)
{
    OGRSpatialReference srs;
    GeoTransform transform;
    if (!importWktSrs(srs, source) || !srs.IsGeographic() ||
        placement.toGeoTransform(width, height, &transform) != 0 || transform[2] != 0.0 || transform[4] != 0.0 ||
        !(transform[5] < 0.0)) {
        return 0;
    }
    const double north = transform[3];
    const double south = transform[3] + height * transform[5];
    if (north <= kMercatorMaxLatitude && south >= -kMercatorMaxLatitude) return 0;
    const double firstRow = std::max(0.0, (north - kMercatorMaxLatitude) / -transform[5]);
    const double lastRow = std::min(static_cast<double>(height), (north + kMercatorMaxLatitude) / -transform[5]);
    const int rows = static_cast<int>(std::floor(lastRow - firstRow));
    if (rows < 1) return 0;
    GeoTransform inside = transform;
    inside[3] = north + firstRow * transform[5];
    Georeference window;
    if (Georeference::fromGeoTransform(inside, &window) != 0) return 0;
    PixelTransformer transformer = window.createPixelTransformer(width, rows, 0, source, target);
    SuggestedOutput within;
    if (!transformer || !suggestWarpOutput(transformer.get(), width, rows, &within)) return -1;
    suggested->geoTransform = within.geoTransform;
    suggested->width = within.width;
    suggested->height = within.height;
    return 0;
}

// A geographic tiling system whose grid's west and east edges are the
// antimeridian: from -180 to 180 degrees.
bool isGeographicWorldGrid(const std::string& target, const std::optional<Bounds>& grid)
{
    OGRSpatialReference srs;
    return grid && std::fabs(grid->minX + 180.0) <= kGridEdgeTolerance &&
           std::fabs(grid->maxX - 180.0) <= kGridEdgeTolerance && importWktSrs(srs, target) && srs.IsGeographic();
}

// The geographic `target` whose longitudes GDAL's transformer brings within
// 180 degrees of `centre`: around 0 they match the grid's, around 180 they
// run on past its east edge to 360. GDAL skips the move between two systems
// it takes for the same, and the wrapping with it: the target keeps neither
// the authority codes nor the axis order of the input's own system `source`
// (a geographic input's longitudes past 180 degrees, a 0..360 world, are
// then wrapped on the way back too). The numbers are the same either way.
std::string geographicSystemCentredOn(const std::string& target, double centre, const std::string& source)
{
    OGRSpatialReference srs, input;
    if (!importWktSrs(srs, target) || !srs.GetRoot()) return {};
    srs.GetRoot()->StripNodes("AUTHORITY");
    srs.GetRoot()->StripNodes("AXIS");
    if (importWktSrs(input, source) && srs.IsSame(&input)) {
        srs.SetAxes("GEOGCS", "Latitude", OAO_North, "Longitude", OAO_East);
    }
    if (srs.SetExtension("GEOGCS", "CENTER_LONG", formatText("%g", centre).c_str()) != OGRERR_NONE) return {};
    char* text = nullptr;
    const char* const options[] = {"FORMAT=WKT1_GDAL", nullptr};
    std::string wkt;
    if (srs.exportToWkt(&text, options) == OGRERR_NONE && text) wkt = text;
    CPLFree(text);
    return wkt;
}

// The tiling system carried on past the east edge of a grid whose west and
// east edges are the antimeridian, with the same numbers as far as that edge:
// the Web Mercator centred on the antimeridian, or the geographic system whose
// longitudes run to 360 degrees. Empty for any other grid.
std::string systemPastAntimeridian(bool mercator, const std::string& target, const std::optional<Bounds>& grid,
                                   const std::string& source)
{
    if (mercator) return kAntimeridianMercatorWkt;
    return isGeographicWorldGrid(target, grid) ? geographicSystemCentredOn(target, 180.0, source) : std::string();
}

GDALResampleAlg warpAlgorithm(int resampling)
{
    switch (resampling) {
    case 0: return GRA_NearestNeighbour;
    case 2: return GRA_Cubic;
    case 3: return GRA_CubicSpline;
    case 4: return GRA_Average;
    case 5: return GRA_Mode;
    default: return GRA_Bilinear;
    }
}

struct WarpOptionsDeleter {
    void operator()(GDALWarpOptions* options) const { GDALDestroyWarpOptions(options); }
};
using WarpOptionsOwner = std::unique_ptr<GDALWarpOptions, WarpOptionsDeleter>;

}  // namespace

// --- set-up during preparation ------------------------------------------------------------

int Input::setUpWarping(ErrorInfo* error)
{
    std::string target;
    const bool hasTarget = job_->tilingSrsWkt(&target) == 0;
    std::string source;
    if (hasTarget && srs(&source) < 0) {
        setError(error, 4, 13, path_);
        return -1;
    }
    const Georeference* placement = georeference();
    if (!placement) {
        setError(error, 4, 14, path_);
        return -1;
    }
    if (verifyDataScales(error) != 0) return -1;

    prepared_.crossesAntimeridian = false;
    const bool mercator = job_->profile() == kProfileMercator;
    Bounds fixedGrid;
    const std::optional<Bounds> grid =
        job_->fixedTilingBounds(&fixedGrid) == 0 ? std::optional(fixedGrid) : std::nullopt;
    const std::string pastAntimeridian = hasTarget ? systemPastAntimeridian(mercator, target, grid, source) : std::string();
    SuggestedOutput suggested;
    for (int attempt = 0; attempt < 2; ++attempt) {
        PixelTransformer transformer =
            placement->createPixelTransformer(width_, height_, transformOrder(), source, target);
        if (!transformer) {
            setError(error, 4, 16, path_);
            appendErrorDetail(error, {}, placementFailureReason(*placement, width_, height_));
            return -1;
        }
        if (!suggestWarpOutput(transformer.get(), width_, height_, &suggested)) {
            setError(error, 4, 17, path_);
            appendErrorDetail(error, {}, placementFailureReason(*placement, width_, height_));
            return -1;
        }
        if (mercator) clampPolarExtent(*placement, source, &suggested.extent);
        if (attempt > 0 || pastAntimeridian.empty() || !reachesAcrossGrid(suggested.extent, *grid)) break;
        // The outline's longitudes tell an input across the antimeridian
        // also where the grid's centre, taken back into the image, lands
        // inside it; and they tell one that reaches every longitude.
        const FootprintLongitudes longitudes =
            footprintLongitudes(*placement, width_, height_, transformOrder(), source);
        if (gridCentreFallsInside(transformer.get()) && !longitudes.crossesAntimeridian()) {
            if (longitudes.coversAll()) {
                suggested.extent.minX = grid->minX;
                suggested.extent.maxX = grid->maxX;
                // Every column of the grid takes its longitudes from the
                // image, those past 180 degrees included.
                if (!mercator) target = geographicSystemCentredOn(target, 0.0, source);
            }
            break;
        }
        // Past an edge of the grid without crossing the antimeridian: an
        // image that ends at it.
        if (!longitudes.crossesAntimeridian() && !spansHalfTheGrid(suggested.extent, *grid)) break;
        // The input crosses the antimeridian: warp it into the tiling system
        // carried on past the grid's east edge, where its extent neither
        // spans the grid nor is cut at that edge.
        prepared_.crossesAntimeridian = true;
        target = pastAntimeridian;
    }
    // GDAL's suggestion follows the image's outline: a pole inside it is
    // added here.
    if (hasTarget) reachPolesInside(*placement, width_, height_, transformOrder(), source, target, grid, &suggested.extent);
    if (mercator && !prepared_.crossesAntimeridian) {
        if (suggestInsideMercatorLatitudes(*placement, width_, height_, source, target, &suggested) != 0) {
            setError(error, 4, 17, path_);
            return -1;
        }
    }
    prepared_.targetSrs = target;
    prepared_.suggestedGeoTransform = suggested.geoTransform;
    prepared_.suggestedWidth = suggested.width;
    prepared_.suggestedHeight = suggested.height;
    prepared_.extent = suggested.extent;

    return prepareCutline(error);
}

bool Input::spansHalfTheGrid(const Bounds& extent, const Bounds& grid)
{
    // GDAL's suggestion for an input across the antimeridian reaches from
    // near the west edge of the grid to near its east edge, not always to
    // the edges themselves: more than half the world is such a span.
    return extent.width() >= grid.width() / 2;
}

bool Input::reachesAcrossGrid(const Bounds& extent, const Bounds& grid)
{
    // In a geographic system the image's own longitudes may run past either
    // edge instead (a 0..360 world, an image over 170..190 degrees east).
    return spansHalfTheGrid(extent, grid) || extent.minX < grid.minX || extent.maxX > grid.maxX;
}

bool Input::gridCentreFallsInside(void* transformer) const
{
    double x = 0.0, y = 0.0, z = 0.0;
    int success = 0;
    if (!GDALGenImgProjTransform(transformer, TRUE, 1, &x, &y, &z, &success) || !success) return false;
    return std::isfinite(x) && x >= 0.0 && x <= width_ - 1;
}

void Input::clampPolarExtent(const Georeference& placement, const std::string& source, Bounds* extent) const
{
    GeoTransform transform;
    if (!isWgs84(source) || placement.toGeoTransform(width_, height_, &transform) != 0) return;
    const double topLatitude = transform[3];
    const double bottomLatitude = transform[3] + width_ * transform[4] + height_ * transform[5];
    for (double latitude : {topLatitude, bottomLatitude}) {
        if (latitude < -kPoleLatitude) extent->minY = -kWebMercatorHalfWidth;
        if (latitude > kPoleLatitude) extent->maxY = kWebMercatorHalfWidth;
    }
}

int Input::prepareReprojection(bool allowGeoreferenced, std::unique_ptr<Cutline>* out, ErrorInfo* error) const
{
    return prepareCutlineReprojection(*this, allowGeoreferenced, out, error);
}

int Input::prepareCutline(ErrorInfo* error)
{
    prepared_.pixelCutline.reset();
    if (usesCutline() != 1) return 0;
    std::unique_ptr<Cutline> pixelCutline;
    ErrorInfo reprojectionError;
    const bool allowGeoreferenced = job_->profile() != kProfileRaster;
    if (prepareReprojection(allowGeoreferenced, &pixelCutline, &reprojectionError) != 0) {
        if (!hasError(&reprojectionError)) return 0;  // no cutline that applies here
        swapError(&reprojectionError, error);
        return -1;
    }
    // The warper would render uncut what GEOS cannot test against it.
    std::string invalidity;
    if (prepareCutlineForWarper(&pixelCutline->geometry, &invalidity) != 0) {
        const Cutline* given = cutline() ? cutline() : job_->cutline();
        setError(error, 8, 9, given ? cutlineName(*given) : std::string("-cutline_wkt"), path_, invalidity);
        return -1;
    }
    OGRPolygon image;
    auto ring = std::make_unique<OGRLinearRing>();
    ring->addPoint(0, 0);
    ring->addPoint(width_, 0);
    ring->addPoint(width_, height_);
    ring->addPoint(0, height_);
    ring->closeRings();
    image.addRingDirectly(ring.release());
    if (!pixelCutline->geometry || !pixelCutline->geometry->Intersects(&image)) setError(error, 4, 11, path_);
    prepared_.pixelCutline = std::move(pixelCutline);
    return 0;
}

void Input::warnAboutAlphaWithNodata(ErrorInfo* error) const
{
    RgbColor applied;
    if (!usesAlpha() || nodata(&applied) != 0) return;
    if (embeddedNodata_ && *embeddedNodata_ == applied) return;
    if (hasError(error)) {
        const std::string earlier = errorMessage(error);
        setError(error, 3, 4, earlier, path_);
    } else {
        setError(error, 4, 18, path_);
    }
}

// --- the warped dataset of a render worker ------------------------------------------------------

double Input::readReduced(GDALDatasetUniquePtr* source) const
{
    // The source's pixel size in the tiling system, from the size GDAL
    // suggested for the prepared input, against the base tiles' pixel size.
    const double sourcePixel = std::abs(prepared_.suggestedGeoTransform[1]) * width_ / (*source)->GetRasterXSize();
    const double basePixel = std::abs(prepared_.baseGeoTransform[1]);
    const double factor =
        decimationFactor(basePixel / sourcePixel, (*source)->GetRasterXSize(), (*source)->GetRasterYSize());
    if (factor <= 1.0) return 1.0;
    GDALDatasetUniquePtr view = decimatedView(*source, factor);
    if (!view) return 1.0;
    *source = std::move(view);
    return factor;
}

GDALDatasetUniquePtr Input::createWarpedDataset(ErrorInfo* error, const std::function<bool()>& stopRequested) const
{
    GDALDatasetUniquePtr source;
    if (isPdf_ && prepared_.pdfRenderDpi > 0.0) {
        PdfRenderOptionsScope scope(prepared_.pdfRenderDpi, usesAlpha());
        source = openForReading();
    } else {
        source = openForReading();
    }
    if (!source) {
        setError(error, 10, 5, path_);
        return nullptr;
    }
    source = stoppableView(std::move(source), stopRequested);

    std::string srsText;
    if (!prepared_.targetSrs.empty() && srs(&srsText) < 0) {
        setError(error, 4, 13, path_);
        return nullptr;
    }
    const Georeference* placement = georeference();
    if (!placement) {
        setError(error, 4, 14, path_);
        return nullptr;
    }
    Georeference scaled = placement->clone();
    if (prepared_.pdfScaleFactor != 1.0) scaled.scale(prepared_.pdfScaleFactor);
    const double factor = readReduced(&source);
    if (factor > 1.0) scaled.scale(1.0 / factor);

    PixelTransformer transformer =
        scaled.createPixelTransformer(source->GetRasterXSize(), source->GetRasterYSize(), transformOrder(),
                                      srsText, prepared_.targetSrs);
    if (!transformer) return nullptr;
    std::array<double, 6> baseGeoTransform = prepared_.baseGeoTransform;
    GDALSetGenImgProjTransformerDstGeoTransform(transformer.get(), baseGeoTransform.data());

    WarpOptionsOwner options(GDALCreateWarpOptions());
    std::vector<std::string> warpList;
    if (warpOptions(&warpList) == 0) {
        for (const std::string& option : warpList) {
            const size_t equals = option.find('=');
            if (equals == std::string::npos) continue;
            options->papszWarpOptions = CSLSetNameValue(options->papszWarpOptions, option.substr(0, equals).c_str(),
                                                        option.substr(equals + 1).c_str());
        }
    }
    // The render workers already run side by side: a warper with threads of
    // its own (GDAL_NUM_THREADS) in every worker would only compete with them.
    if (!CSLFetchNameValue(options->papszWarpOptions, "NUM_THREADS")) {
        options->papszWarpOptions = CSLSetNameValue(options->papszWarpOptions, "NUM_THREADS", "1");
    }
    options->hSrcDS = GDALDataset::ToHandle(source.get());
    options->eResampleAlg = warpAlgorithm(resampling());
    options->eWorkingDataType = GDT_Byte;
    const bool readsView = expandsToRgb_ || needsScaling_ || (job_ && job_->usesColorVrt());
    options->nBandCount = 3;
    options->panSrcBands = static_cast<int*>(CPLMalloc(sizeof(int) * 3));
    options->panDstBands = static_cast<int*>(CPLMalloc(sizeof(int) * 3));
    for (int channel = 0; channel < 3; ++channel) {
        // The view already carries the band choice in its bands 1..3.
        options->panSrcBands[channel] = readsView ? channel + 1 : sourceBandForChannel(channel);
        options->panDstBands[channel] = channel + 1;
    }
    RgbColor applied;
    if (usesAlpha()) {
        options->nSrcAlphaBand = readsView ? 4 : sourceBandForChannel(kAlpha);
    } else if (masksNodataInView()) {
        options->nSrcAlphaBand = 4;
    } else if (nodata(&applied) == 0) {
        options->papszWarpOptions = CSLSetNameValue(options->papszWarpOptions, "UNIFIED_SRC_NODATA", "YES");
        options->padfSrcNoDataReal = static_cast<double*>(CPLMalloc(sizeof(double) * 3));
        options->padfSrcNoDataImag = static_cast<double*>(CPLCalloc(3, sizeof(double)));
        options->padfSrcNoDataReal[0] = applied.r;
        options->padfSrcNoDataReal[1] = applied.g;
        options->padfSrcNoDataReal[2] = applied.b;
    }
    options->nDstAlphaBand = 4;
    const RgbColor background = job_->backgroundColor();
    options->papszWarpOptions = CSLSetNameValue(
        options->papszWarpOptions, "INIT_DEST",
        formatText("%d,%d,%d,0", background.r, background.g, background.b).c_str());
    std::unique_ptr<OGRGeometry> reducedCutline;
    if (prepared_.pixelCutline && prepared_.pixelCutline->geometry) {
        const OGRGeometry& cutline = *prepared_.pixelCutline->geometry;
        if (factor > 1.0) reducedCutline = geometryInDecimatedPixels(cutline, factor);
        options->hCutline = reducedCutline ? reducedCutline.get() : prepared_.pixelCutline->geometry.get();
        double blend = 0.0;
        if (cutlineBlending(&blend) == 0) options->dfCutlineBlendDist = blend / factor;
    }

    void* approximate = GDALCreateApproxTransformer(GDALGenImgProjTransform, transformer.release(),
                                                    kApproximationError);
    GDALApproxTransformerOwnsSubtransformer(approximate, TRUE);
    options->pfnTransformer = GDALApproxTransform;
    options->pTransformerArg = approximate;
    // What the warper reports while it builds a chunk's masks spoils the
    // chunk; what its transformer reports point by point does not.
    watchWarperMasks(options.get());

    // Bands 1-3 and the alpha band 4 of the warped dataset.
    GDALDatasetUniquePtr warped(GDALDataset::FromHandle(GDALCreateWarpedVRT(
        GDALDataset::ToHandle(source.get()), prepared_.baseWidth, prepared_.baseHeight, baseGeoTransform.data(),
        options.get())));
    if (!warped) {
        GDALDestroyTransformer(approximate);
        options->hCutline = nullptr;
        setError(error, 10, 6, path_);
        return nullptr;
    }
    // The warped dataset holds its own reference to the source and owns the
    // transformer; the cutline stays the input's.
    options->hCutline = nullptr;
    GDALDereferenceDataset(GDALDataset::ToHandle(source.release()));
    return warped;
}
