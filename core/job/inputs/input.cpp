/*
 * Opens one raster or vector input, records what the file says about itself, and answers later
 * questions by weighing those facts against the input's own options and the job's. Opening a
 * raster keeps no dataset: bands, size, SRS, placement, nodata and a PDF's neatline are copied out
 * before GDAL closes it. The getters resolve their answer at call time, so a change on the job
 * shows at once. Band choices and data scales are tested against facts from the open, so they have
 * to be set after it. Change counts are summed from the option markers.
 */
#include "job/inputs/input.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "job/color/color_correction.h"
#include "job/inputs/dataset_files.h"
#include "job/inputs/pdf_render_options.h"
#include "job/schemes/tiling_preset.h"
#include "job/tiling_job.h"
#include "job/validators.h"
#include "job/vector/vector_input.h"

namespace {

// zoomRange() compares the stored DPI with this exact value to recognise a PDF rasterised at full
// resolution.
constexpr double kPdfFullDpi = 7200.0;
constexpr double kPdfDefaultDpi = 150.0;

bool hasText(const char* text) { return text && *text; }

// The range assumed until metadata gives a better one. Float types fall to the default of 0 to
// 255, which is a mere placeholder: readBands() marks them as needing an explicit scale.
DataRange typeRange(GDALDataType type)
{
    switch (type) {
    case GDT_UInt16: return {0, 65535};
    case GDT_Int16: return {-32768, 32767};
    case GDT_UInt32: return {0, 4294967295.0};
    case GDT_Int32: return {-2147483648.0, 2147483647.0};
    default: return {0, 255};
    }
}

// Relies on the order of GDAL's enum, where the real types from Byte to Float64 are contiguous;
// the unknown type lies below them and the complex types above.
bool isSupportedType(GDALDataType type)
{
    return type >= GDT_Byte && type <= GDT_Float64;
}

bool isFloatType(GDALDataType type)
{
    return type == GDT_Float32 || type == GDT_Float64;
}

// GRIB bands are named by element and level, such as "TMP_2-HTGL", when both items are present;
// otherwise the band's description serves.
std::string bandNameOf(GDALDataset& dataset, GDALRasterBand& band)
{
    const char* driver = dataset.GetDriver() ? dataset.GetDriver()->GetDescription() : "";
    if (EQUAL(driver, "GRIB")) {
        const char* element = band.GetMetadataItem("GRIB_ELEMENT");
        const char* shortName = band.GetMetadataItem("GRIB_SHORT_NAME");
        if (hasText(element) && hasText(shortName)) return formatText("%s_%s", element, shortName);
    }
    return band.GetDescription();
}

// Guards the four-element option arrays. The data scale methods use it for their band index as
// well, so that index is not compared with the file's band count.
bool validChannel(int channel) { return channel >= 0 && channel <= 3; }

}  // namespace

Input::Input() = default;
Input::~Input() = default;

// --- opening ------------------------------------------------------------------------------

int Input::open(TilingJob* owner, const std::string& filePath, ErrorInfo* error)
{
    // Set first because the job supplies the check used below, and because the later steps ask the
    // job for options such as ignoring alpha.
    job_ = owner;
    dataType_ = GDT_Unknown;
    // The opener asked the check of the file itself; what it reads is
    // looked at here, before GDAL's open (a warped VRT opens its source
    // there) and right after it.
    DatasetFilesLook look(job_ ? job_->inputCheck() : installedInputCheck(), error);
    // Records that the look at the files refused the input, which tells this failure apart from
    // GDAL being unable to open it.
    filesRefused_ = look.beforeOpening(filePath, true) != 0;
    if (filesRefused_) return -1;
    GDALDatasetUniquePtr dataset(GDALDataset::Open(filePath.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    if (!dataset || dataset->GetRasterCount() < 1) {
        setError(error, 4, 0, filePath);
        return -1;
    }
    filesRefused_ = look.afterOpening(*dataset) != 0;
    if (filesRefused_) return -1;
    const char* driver = dataset->GetDriver() ? dataset->GetDriver()->GetDescription() : "";
    // This fills in the error but does not stop the open, so callers must judge success by the
    // return value and not by the error's contents.
    if (EQUAL(driver, "VRT")) setError(error, 4, 2);

    path_ = filePath;
    driverName_ = driver;
    bandCount_ = dataset->GetRasterCount();
    // The order matters: layOutBands() works from the colour tables and the alpha flag that
    // readBands() collects.
    if (readBands(*dataset, error) != 0 || layOutBands(error) != 0) return -1;
    width_ = dataset->GetRasterXSize();
    height_ = dataset->GetRasterYSize();

    // Done after the bands are laid out, since the reopening asks usesAlpha(). It also comes
    // before the georeference is read, because a geotransform depends on the pixel size and must
    // belong to the dataset with the final resolution.
    if (EQUAL(driver, "PDF")) {
        isPdf_ = true;
        if (reopenPdfAtFullResolution(dataset, error) != 0) return -1;
    }
    nativeWidth_ = width_;
    nativeHeight_ = height_;
    channelCount_ = 0;

    readEmbeddedSrs(*dataset);
    readEmbeddedGeoreference(*dataset);
    readEmbeddedNodata(*dataset);
    if (isPdf_) readPdfNeatline(*dataset);
    return 0;
}

int Input::readBands(GDALDataset& dataset, ErrorInfo* error)
{
    bandRanges_.assign(static_cast<size_t>(bandCount_), DataRange{});
    bandDescriptions_.assign(static_cast<size_t>(bandCount_), std::string());
    bandNames_.assign(static_cast<size_t>(bandCount_), std::string());

    std::optional<DataRange> datasetRange;
    // The TIFF sample tags describe the whole file, so a range found here is used for each band
    // that is not Byte and takes precedence over per-band statistics.
    const char* minSample = dataset.GetMetadataItem("TIFFTAG_MINSAMPLEVALUE");
    if (hasText(minSample)) {
        const char* maxSample = dataset.GetMetadataItem("TIFFTAG_MAXSAMPLEVALUE");
        datasetRange = DataRange{CPLAtof(minSample), maxSample ? CPLAtof(maxSample) : 0.0};
    }

    bool earlierBandHadStatistics = false;
    for (int i = 0; i < bandCount_; ++i) {
        GDALRasterBand& band = *dataset.GetRasterBand(i + 1);
        const GDALDataType type = band.GetRasterDataType();
        // The first band fixes the type; a file that mixes types is refused, because the input
        // keeps a single dataType_ for its data scales.
        if (i == 0) dataType_ = type;
        if (type != dataType_) {
            setError(error, 4, 4, path_);
            return -1;
        }
        if (!isSupportedType(type)) {
            setError(error, 4, 8, path_);
            return -1;
        }
        DataRange& range = bandRanges_[static_cast<size_t>(i)];
        range = typeRange(type);
        needsScaling_ = type != GDT_Byte;
        // Float samples have no natural range. Unless the metadata below supplies one, the flag
        // stays set and verifyDataScales() asks for scales from the user.
        needsExplicitScale_ = isFloatType(type);
        if (type != GDT_Byte) {
            const char* statisticsMin = band.GetMetadataItem("STATISTICS_MINIMUM");
            if (datasetRange) {
                range = *datasetRange;
                needsExplicitScale_ = false;
            } else if (hasText(statisticsMin)) {
                range = {CPLAtof(statisticsMin), CPLAtof(band.GetMetadataItem("STATISTICS_MAXIMUM") ?: "0")};
                needsExplicitScale_ = false;
                earlierBandHadStatistics = true;
            } else if (earlierBandHadStatistics) {
                // Only the extremes, and nothing stored: computed statistics
                // would be written into a side file beside the user's input.
                double extremes[2] = {0, 0};
                // Integer bands accept an approximate answer, while float bands are scanned
                // exactly. If the computation fails, the range of the type stays in force.
                if (band.ComputeRasterMinMax(!isFloatType(type), extremes) == CE_None) {
                    range = {extremes[0], extremes[1]};
                }
            }
        }
        // Of the first four bands, only the first may carry a colour table; bands after the fourth
        // are not asked.
        if (i < 4) {
            bandHasColorTable_[static_cast<size_t>(i)] = band.GetColorTable() != nullptr;
            if (i > 0 && bandHasColorTable_[static_cast<size_t>(i)]) {
                setError(error, 4, 6, path_);
                return -1;
            }
        }
        bandNames_[static_cast<size_t>(i)] = bandNameOf(dataset, band);
        bandDescriptions_[static_cast<size_t>(i)] =
            formatText("%d. band: %s - %s [%s]", i + 1,
                       GDALGetColorInterpretationName(band.GetColorInterpretation()),
                       bandNames_[static_cast<size_t>(i)].c_str(), GDALGetDataTypeName(type));
        if (i == 3) {
            fourthBandIsAlpha_ =
                EQUAL(GDALGetColorInterpretationName(band.GetColorInterpretation()), "Alpha");
        }
    }
    return 0;
}

int Input::layOutBands(ErrorInfo* error)
{
    // One or two bands are treated as a palette or grey image to be expanded to RGB. With two, the
    // second is the alpha band.
    if (bandCount_ <= 2) {
        palette_ = bandHasColorTable_[0];
        expandsToRgb_ = true;
        hasAlpha_ = bandCount_ == 2;
        alphaBand_ = bandCount_ == 2 ? 2 : -1;
        if (bandCount_ == 2 && bandHasColorTable_[1]) {
            setError(error, 4, 5, path_);
            return -1;
        }
        if (bandCount_ == 1 && palette_) {
            hasAlpha_ = true;  // the palette's own alpha
            // Band 1 stands for the palette here, as there is no separate alpha band in the file;
            // sourceBandForChannel() answers 4 for the expanded form instead.
            alphaBand_ = 1;
        }
        return 0;
    }
    palette_ = false;
    expandsToRgb_ = false;
    // Alpha needs exactly four bands with the fourth interpreted as alpha. A four-band file with,
    // say, near infrared last has none, nor does a file of five bands.
    hasAlpha_ = bandCount_ == 4 && fourthBandIsAlpha_;
    alphaBand_ = hasAlpha_ ? 4 : -1;
    if (bandHasColorTable_[0]) {
        setError(error, 4, 7, path_);
        return -1;
    }
    return 0;
}

int Input::reopenPdfAtFullResolution(GDALDatasetUniquePtr& dataset, ErrorInfo* error)
{
    // The DPI is taken from the file's metadata, then from GDAL's configuration, then from the
    // default. A file already at full resolution is not opened again.
    const char* dpiItem = dataset->GetMetadataItem("DPI");
    double dpi = kPdfDefaultDpi;
    if (hasText(dpiItem)) dpi = CPLAtof(dpiItem);
    else if (const char* configured = CPLGetConfigOption("GDAL_PDF_DPI", nullptr)) dpi = CPLAtof(configured);
    if (dpi != kPdfFullDpi) {
        // The first handle is closed before the second open. If that open fails, the caller's
        // pointer is left null, so the caller must return without touching the dataset.
        dataset.reset();
        // Must stay alive across the open below. usesAlpha() can be asked here because the band
        // layout is known by now.
        PdfRenderOptionsScope scope(kPdfFullDpi, usesAlpha());
        dataset.reset(GDALDataset::Open(path_.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
        if (!dataset) {
            setError(error, 3, 1, path_);
            return -1;
        }
        width_ = dataset->GetRasterXSize();
        height_ = dataset->GetRasterYSize();
        // GDAL reports no DPI item after such a re-open; the DPI is the one just set.
        dpi = kPdfFullDpi;
    }
    pdfDpi_ = dpi;
    return 0;
}

void Input::readEmbeddedSrs(GDALDataset& dataset)
{
    // With ground control points their own projection is tried first and the dataset's second. The
    // first text that can be converted wins; if none can, the input has no embedded SRS.
    const bool hasGcps = dataset.GetGCPCount() > 0;
    const char* candidates[] = {hasGcps ? dataset.GetGCPProjection() : dataset.GetProjectionRef(),
                                dataset.GetProjectionRef()};
    for (const char* text : candidates) {
        if (!hasText(text)) continue;
        // GDAL's coordinate-system texts are UTF-8 already.
        if (std::optional<std::string> wkt = webMercatorSrsText(text)) {
            embeddedSrs_ = std::move(*wkt);
            return;
        }
    }
}

void Input::readEmbeddedGeoreference(GDALDataset& dataset)
{
    auto georeference = std::make_unique<Georeference>();
    const int gcpCount = dataset.GetGCPCount();
    // Control points win over a geotransform, which is not even read when there are any.
    if (gcpCount > 0) {
        GcpList points;
        GcpList::create(gcpCount, dataset.GetGCPs(), &points);
        Georeference::fromGcps(std::move(points), georeference.get());
        embeddedGeoreference_ = std::move(georeference);
        return;
    }
    GeoTransform transform;
    // GDAL reports failure for a file without a geotransform, so the default it may leave in the
    // array is not mistaken for a placement.
    if (dataset.GetGeoTransform(transform.data()) == CE_None &&
        Georeference::fromGeoTransform(transform, georeference.get()) == 0) {
        embeddedGeoreference_ = std::move(georeference);
    }
}

void Input::readEmbeddedNodata(GDALDataset& dataset)
{
    int present = 0;
    // With three or more bands the first three must each have a nodata value, since the result is
    // one RGB colour; a single missing value means no embedded nodata. Fractions are cut off.
    if (bandCount_ > 2) {
        double values[3];
        for (int i = 0; i < 3; ++i) {
            values[i] = dataset.GetRasterBand(i + 1)->GetNoDataValue(&present);
            if (!present) return;
        }
        embeddedNodata_ = RgbColor{static_cast<int>(values[0]), static_cast<int>(values[1]),
                                   static_cast<int>(values[2])};
        return;
    }
    GDALRasterBand& first = *dataset.GetRasterBand(1);
    const double value = first.GetNoDataValue(&present);
    if (!present) return;
    // In a palette image the nodata value is an index, so it is translated to the colour of that
    // entry. An index outside the table gives no nodata.
    if (palette_) {
        const GDALColorTable* table = first.GetColorTable();
        const GDALColorEntry* entry =
            table && value >= 0 ? table->GetColorEntry(static_cast<int>(value)) : nullptr;
        if (!entry) return;
        embeddedNodata_ = RgbColor{entry->c1, entry->c2, entry->c3};
        return;
    }
    const int grey = static_cast<int>(value);
    embeddedNodata_ = RgbColor{grey, grey, grey};
}

void Input::readPdfNeatline(GDALDataset& dataset)
{
    const char* neatline = dataset.GetMetadataItem("NEATLINE");
    if (!hasText(neatline)) return;
    OGRGeometry* geometry = nullptr;
    if (OGRGeometryFactory::createFromWkt(neatline, nullptr, &geometry) != OGRERR_NONE || !geometry) return;
    embeddedCutline_ = std::make_unique<Cutline>();
    // The cutline takes ownership of the geometry that OGR allocated. cutline() falls back to it,
    // so a PDF with a neatline is cut by default unless the option says otherwise.
    embeddedCutline_->geometry.reset(geometry);
    embeddedCutline_->projected = 1;
}

int Input::openVector(TilingJob* owner, const std::string& filePath, ErrorInfo* error)
{
    // These members are set before the vector reader receives this object, and they stay set when
    // its open fails.
    job_ = owner;
    isVector_ = true;
    vector_ = std::make_unique<VectorInput>();
    return vector_->open(*this, owner, filePath, error);
}

void Input::adoptVectorDataset(const std::string& filePath, const std::optional<std::string>& detectedSrs,
                               const std::string& driverName)
{
    path_ = filePath;
    driverName_ = driverName;
    isVector_ = true;
    embeddedSrs_ = detectedSrs;
    // These three markers are the ones vectorOptionsChangeCount() adds up, so adopting a dataset
    // also restarts that count.
    srs_.marker.reset();
    zoom_.marker.reset();
    srsChoice_.marker.reset();
}

void Input::setNominalSize(int width, int height)
{
    // Both sizes are replaced together; samplePoints() works from width_ and height_, so a vector
    // input needs them set before its bounds are asked.
    width_ = nativeWidth_ = width;
    height_ = nativeHeight_ = height;
}

int64_t Input::vectorOptionsChangeCount() const
{
    return srs_.marker.changeCount + zoom_.marker.changeCount + srsChoice_.marker.changeCount;
}

int Input::verifyDataScales(ErrorInfo* error) const
{
    // A float raster without a range in its metadata needs three scales, or four when alpha is
    // used; two scales on such an RGB file fail. The count compared here rises through
    // addBandDataScale() and raiseDataScaleCount(), not through setBandDataScale() alone.
    const int required = usesAlpha() ? 4 : 3;
    if (needsScaling_ && needsExplicitScale_ && dataScaleCount_ < required) {
        setError(error, 4, 15, path_, required);
        return -1;
    }
    return 0;
}

// --- facts ------------------------------------------------------------------------------------

DataRange Input::bandRange(int band) const
{
    // Band indexes are zero-based here, unlike the one-based GDAL numbers that setChannelBand()
    // takes. An index out of range gives an empty range rather than an error.
    if (band < 0 || band >= bandCount_) return DataRange{0, 0};
    return bandRanges_[static_cast<size_t>(band)];
}

std::string Input::bandDescription(int index) const
{
    if (index < 0 || index >= static_cast<int>(bandDescriptions_.size())) return {};
    return bandDescriptions_[static_cast<size_t>(index)];
}

std::string Input::bandName(int index) const
{
    if (index < 0 || index >= static_cast<int>(bandNames_.size())) return {};
    return bandNames_[static_cast<size_t>(index)];
}

int Input::embeddedSrs(std::string* wkt) const
{
    if (!embeddedSrs_) return -1;
    if (wkt) *wkt = *embeddedSrs_;
    return 0;
}

int Input::embeddedNodata(RgbColor* out) const
{
    if (!embeddedNodata_) return -1;
    if (out) *out = *embeddedNodata_;
    return 0;
}

// --- effective option values ------------------------------------------------------------

int Input::srs(std::string* wkt) const
{
    // The result tells where the SRS came from: 1 the input's own option, 2 the job, 3 the file,
    // -1 nowhere. Callers may test for a negative value to learn that there is none.
    if (srs_.get(wkt) == 0) return 1;
    std::string global;
    const bool jobHasSrs = job_ && job_->srs(&global) == 0;
    // The job's SRS normally beats the file's. With a job SRS and an embedded one the answer is 2,
    // but a choice of 1 turns it into 3.
    const bool embeddedChosen = srsChoice_.isSet() && srsChoice_.value == 1;
    if (embeddedSrs_ && (embeddedChosen || !jobHasSrs)) {
        if (wkt) *wkt = *embeddedSrs_;
        return 3;
    }
    if (jobHasSrs) {
        if (wkt) *wkt = global;
        return 2;
    }
    return -1;
}

void Input::setGeoreference(std::unique_ptr<Georeference> georeference)
{
    // Frees the previous object, so a pointer obtained earlier from georeference() must not be
    // used after this call. Setting null still raises the marker, yet the lookup then falls
    // through to the embedded placement.
    georeference_ = std::move(georeference);
    georeferenceMarker_.set();
}

const Georeference* Input::explicitGeoreference() const
{
    return georeferenceMarker_.isSet ? georeference_.get() : nullptr;
}

void Input::setCutline(std::unique_ptr<Cutline> cutline)
{
    cutline_ = std::move(cutline);
    cutlineMarker_.set();
}

const Georeference* Input::georeference() const
{
    // The raster profile ignores any placement and works in pixel space. Otherwise the order is
    // the input's own georeference, the file's, then a vector's extent.
    const bool rasterProfile = job_ && job_->profile() == kProfileRaster;
    if (!rasterProfile) {
        if (const Georeference* own = explicitGeoreference()) return own;
        if (embeddedGeoreference_) return embeddedGeoreference_.get();
        // A vector dataset is placed by its extent.
        if (vector_ && vector_->extentGeoreference()) return vector_->extentGeoreference();
        // Pixel space is a fallback for a lone input in a job without a tiling SRS. With several
        // inputs there would be nothing to place them relative to each other, so null is returned.
        const bool pixelSpaceFallback = job_ && job_->tilingSrsWkt(nullptr) != 0 && job_->inputCount() == 1;
        if (!pixelSpaceFallback) return nullptr;
    }
    // Pixel space: one shared georeference with rows running downwards.
    static const Georeference pixelSpace = [] {
        // Column 10, row 20 maps to (10, -20), so y falls as rows go down, as in a north-up map.
        Georeference georeference;
        Georeference::fromGeoTransform({0, 1, 0, 0, 0, -1}, &georeference);
        return georeference;
    }();
    return &pixelSpace;
}

int Input::geographicBounds(double xs[4], double ys[4]) const
{
    return samplePoints(xs, ys, 4);
}

int Input::geographicBoundsAlt(double xs[8], double ys[8]) const
{
    return samplePoints(xs, ys, 8);
}

int Input::samplePoints(double* xs, double* ys, int count) const
{
    // The caller's arrays must have room for count values; they are written after the last check,
    // so a failure leaves them untouched. Both an SRS and a placement are needed to reach
    // geographic coordinates.
    std::string wkt;
    const Georeference* placement = georeference();
    if (srs(&wkt) < 0 || !placement) return -1;
    std::vector<double> pointsX, pointsY;
    if (placement->samplePointsWgs84(width_, height_, wkt, &pointsX, &pointsY, count) != 0) return -1;
    std::copy(pointsX.begin(), pointsX.end(), xs);
    std::copy(pointsY.begin(), pointsY.end(), ys);
    return 0;
}

const Cutline* Input::explicitCutline() const
{
    return cutlineMarker_.isSet ? cutline_.get() : nullptr;
}

const Cutline* Input::cutline() const
{
    // The job's cutline is not considered here; usesCutline() asks for it separately.
    if (const Cutline* own = explicitCutline()) return own;
    return embeddedCutline_.get();
}

int Input::usesCutline() const
{
    // An explicit setting is returned as it stands, so 0 switches off a cutline that exists and 1
    // is reported even where there is none.
    if (applyCutline_.isSet()) return applyCutline_.value;
    if (cutline() || (job_ && job_->cutline())) return 1;
    return 0;
}

int Input::cutlineBlending(double* out) const
{
    return job_ ? job_->cutlineBlending(out) : -1;
}

int Input::setNodata(const RgbColor& color)
{
    if (!isValidRgbColor(color)) return -1;
    nodata_.set(color);
    return 0;
}

int Input::nodata(RgbColor* out) const
{
    // Same precedence as srs(): own value, then the file's if it was chosen or the job has none,
    // then the job's. The result is merely 0 or -1 and does not name the origin.
    if (nodata_.get(out) == 0) return 0;
    RgbColor global;
    const bool jobHasNodata = job_ && job_->nodata(&global) == 0;
    const bool embeddedChosen = nodataChoice_.isSet() && nodataChoice_.value == 1;
    if (embeddedNodata_ && (!jobHasNodata || embeddedChosen)) {
        if (out) *out = *embeddedNodata_;
        return 0;
    }
    if (!jobHasNodata) return -1;
    if (out) *out = global;
    return 0;
}

int Input::setResampling(int resampling)
{
    if (!isResamplingSupported(resampling)) return -1;
    resampling_.set(resampling);
    return 0;
}

int Input::resampling() const
{
    int value = 1;
    if (resampling_.get(&value) == 0) return value;
    if (job_ && job_->resampling(&value) == 0) return value;
    return 1;
}

ZoomRange Input::zoomRange() const
{
    ZoomRange range;
    if (zoom_.get(&range) == 0) return range;
    if (job_ && job_->zoomRange(&range) == 0) return range;
    // The reduction below applies when neither the input nor the job sets a range. With resolution
    // halving at each level, four levels fewer bring 7200 DPI down to 7200 / 16 = 450.
    range = ZoomRange{};
    // A PDF rasterised at full resolution is far finer than its drawing needs.
    if (isPdf_ && !isVector_ && pdfDpi_ == kPdfFullDpi) range.max = ZoomValue{ZoomValue::Relative, -4};
    return range;
}

int Input::warpOptions(std::vector<std::string>* out) const
{
    if (warpOptions_.get(out) == 0) return 0;
    return job_ ? job_->warpOptions(out) : -1;
}

int Input::setTransformOrder(int order)
{
    if (!isValidGcpTransformKind(order)) return -1;
    transformOrder_.set(order);
    return 0;
}

int Input::transformOrder() const
{
    int order = 0;
    if (transformOrder_.get(&order) == 0) return order;
    if (job_ && job_->transformOrder(&order) == 0) return order;
    return 0;
}

int Input::ignoreAlpha() const
{
    int flag = 0;
    if (ignoreAlpha_.get(&flag) == 0) return flag;
    if (job_ && job_->ignoreAlpha(&flag) == 0) return flag;
    return 0;
}

// --- band choice ------------------------------------------------------------------------------

int Input::setChannelBand(int channel, int band)
{
    // Channels count from 0 and bands from 1. The limit is the file's real band count, so a
    // one-band palette image accepts band 1 alone, not its expanded bands. channelCount_ is left
    // as it is.
    if (!validChannel(channel) || band < 1 || band > bandCount_) return -1;
    channelBands_[static_cast<size_t>(channel)].set(band);
    return 0;
}

int Input::addChannelBand(int band)
{
    // Fills the next free channel, and the count moves on only if the band was accepted. The count
    // has a meaning of its own: stopping at three tells the alpha lookups that no alpha is wanted.
    if (channelCount_ >= 4 || setChannelBand(channelCount_, band) != 0) return -1;
    ++channelCount_;
    return 0;
}

int Input::setChannelCount(int count)
{
    if (count < 0 || count > 4) return -1;
    channelCount_ = count;
    return 0;
}

void Input::unsetChannelBand(int channel)
{
    if (validChannel(channel)) channelBands_[static_cast<size_t>(channel)].unset();
}

void Input::unsetBands()
{
    // Resetting the count makes the next addChannelBand() start at the first channel again.
    for (Setting<int>& band : channelBands_) band.unset();
    channelCount_ = 0;
}

int Input::explicitChannelBand(int channel, int* band) const
{
    if (!validChannel(channel)) return -1;
    return channelBands_[static_cast<size_t>(channel)].get(band);
}

int Input::addBandByDescription(const std::string& text)
{
    if (channelCount_ >= 4) return -1;
    // The match is a case-sensitive substring search and the first hit wins, so an ambiguous text
    // such as "band" picks band 1. The band is stored one-based, hence i + 1.
    for (int i = 0; i < bandCount_; ++i) {
        if (bandDescription(i).find(text) == std::string::npos) continue;
        const int channel = channelCount_;
        if (setChannelBand(channel, i + 1) != 0) return -1;
        chosenDescriptions_[static_cast<size_t>(channel)].set(text);
        ++channelCount_;
        ++descriptionCount_;
        return 0;
    }
    return -1;
}

int Input::chosenBandDescription(int channel, std::string* out) const
{
    if (!validChannel(channel)) return -1;
    return chosenDescriptions_[static_cast<size_t>(channel)].get(out);
}

int Input::sourceBandForChannel(int channel) const
{
    // An explicit choice comes first; the rest derives from the layout. For grey with alpha the
    // three colour channels all give 1 and alpha gives 2, while a plain RGB file gives 1, 2, 3 and
    // -1.
    if (!validChannel(channel)) return -1;
    int chosen = 0;
    if (channelBands_[static_cast<size_t>(channel)].get(&chosen) == 0) return chosen;
    if (channel >= bandCount_ && !expandsToRgb_) return -1;
    if (channel < kAlpha) {
        if (palette_) return channel + 1;  // the expanded palette's bands
        if (expandsToRgb_) return 1;       // grey, with or without alpha
        return channel + 1;
    }
    if (bandCount_ == 1 && palette_) return 4;
    // Exactly three chosen channels mean RGB without alpha, even if the file has an alpha band.
    if (channelCount_ == 3) return -1;
    return alphaBand_;
}

int Input::setBandDataScale(int band, const DataRange& range)
{
    // The range is validated against the type read by open(), so a scale set before that would be
    // judged against the wrong type.
    if (!validChannel(band) || !isValidDataRange(range.min, range.max, dataType_)) return -1;
    dataScales_[static_cast<size_t>(band)].set(range);
    return 0;
}

int Input::addBandDataScale(const DataRange& range)
{
    if (dataScaleCount_ >= 4 || setBandDataScale(dataScaleCount_, range) != 0) return -1;
    ++dataScaleCount_;
    return 0;
}

// Raises the count without storing a range, so that a scale given through setBandDataScale() can
// be counted for verifyDataScales().
int Input::raiseDataScaleCount()
{
    if (dataScaleCount_ >= 4) return -1;
    ++dataScaleCount_;
    return 0;
}

int Input::explicitDataScale(int band, DataRange* out) const
{
    if (!validChannel(band)) return -1;
    return dataScales_[static_cast<size_t>(band)].get(out);
}

int Input::dataScale(int band, DataRange* out) const
{
    // Vector inputs have no samples to scale. For a raster, the explicit scale wins over the range
    // found at opening.
    if (isVector_) return -1;
    if (explicitDataScale(band, out) == 0) return 0;
    if (band < 0 || band >= bandCount_) return -1;
    if (out) *out = bandRanges_[static_cast<size_t>(band)];
    return 0;
}

double Input::dataScaleFactors(int band, double* factor, double* offset) const
{
    // The factors map a sample to value * factor + offset. For a range of 100 to 600 the width is
    // 500, the factor 0.51 and the offset -51, so 100 becomes 0 and 600 becomes 255. A band
    // without a scale yields zeros throughout.
    DataRange range{0, 0};
    if (dataScale(band, &range) != 0) range = DataRange{0, 0};
    const double width = range.max - range.min;
    // A flat band (minimum equal to maximum) maps every value to 0 instead of
    // dividing by zero.
    const double scaleFactor = width != 0.0 ? 255.0 / width : 0.0;
    if (factor) *factor = scaleFactor;
    if (offset) *offset = -range.min * scaleFactor;
    return width;
}

bool Input::usesAlpha() const
{
    // Follows the same order as sourceBandForChannel() for alpha. The number may differ for a
    // palette image (1 here, 4 there), but what counts here is whether a source exists.
    int alphaSource = -1;
    if (channelBands_[kAlpha].isSet()) alphaSource = channelBands_[kAlpha].value;
    else if (bandCount_ <= 3 && !expandsToRgb_) alphaSource = -1;
    else if (bandCount_ == 1 && palette_) alphaSource = 1;
    else if (channelCount_ == 3) alphaSource = -1;
    else alphaSource = alphaBand_;
    if (alphaSource < 1) return false;
    // Ignoring alpha overrides even an alpha band chosen explicitly.
    return ignoreAlpha() == 0;
}

// --- colour correction --------------------------------------------------------------------------

int Input::countColorOption(int which)
{
    // Counts distinct options, not calls: setting gamma twice adds one. The index is fixed by the
    // callers, 0 for gamma, 1 for contrast and 2 for saturation.
    if (!colorOptionCounted_[static_cast<size_t>(which)]) {
        colorOptionCounted_[static_cast<size_t>(which)] = true;
        ++colorOptionCount_;
    }
    return 0;
}

int Input::setColorGamma(const ColorGamma& gamma)
{
    // All three components are checked before anything is stored, so a rejected gamma leaves the
    // former one in effect.
    if (!isValidColorGamma(gamma.r) || !isValidColorGamma(gamma.g) || !isValidColorGamma(gamma.b)) return -1;
    gamma_.set(gamma);
    return countColorOption(0);
}

int Input::setColorContrast(const ColorContrast& contrast)
{
    if (!isValidColorContrast(contrast.contrast) || !isValidColorBias(contrast.bias)) return -1;
    ColorContrast stored = contrast;
    // A bias of exactly zero is replaced by a tiny positive number, so colorContrast() does not
    // hand back the zero that was passed in.
    if (stored.bias == 0.0) stored.bias = 2.220446049250313e-16;
    contrast_.set(stored);
    return countColorOption(1);
}

int Input::setColorSaturation(double saturation)
{
    if (!isValidColorSaturation(saturation)) return -1;
    saturation_.set(saturation);
    return countColorOption(2);
}

ColorGamma Input::colorGamma() const
{
    // The input's gamma replaces the job's as a whole; components are not mixed between the two.
    if (const ColorGamma* own = gamma_.ifSet()) return *own;
    return job_ ? job_->colorGamma() : ColorGamma{};
}

ColorContrast Input::colorContrast() const
{
    if (const ColorContrast* own = contrast_.ifSet()) return *own;
    return job_ ? job_->colorContrast() : ColorContrast{};
}

double Input::colorSaturation() const
{
    if (const double* own = saturation_.ifSet()) return *own;
    return job_ ? job_->colorSaturation() : 1.0;
}

// --- change counts ------------------------------------------------------------------------------

int64_t Input::changeCount() const
{
    // Covers just the channels in use, so the result can drop when channelCount_ is lowered. Use
    // changeCountSum() where a sum that does not fall back is needed.
    int64_t sum = ignoreAlpha_.marker.changeCount;
    for (int channel = 0; channel < std::min(channelCount_, 4); ++channel) {
        const size_t i = static_cast<size_t>(channel);
        sum += channelBands_[i].marker.changeCount + chosenDescriptions_[i].marker.changeCount +
               dataScales_[i].marker.changeCount;
    }
    return sum;
}

int64_t Input::changeCountSum() const
{
    // Every marker counts here, chosen channel or not, so that the sum only
    // ever grows and a dropped band choice still makes the job prepare again.
    int64_t sum = ignoreAlpha_.marker.changeCount;
    for (size_t i = 0; i < 4; ++i) {
        sum += channelBands_[i].marker.changeCount + chosenDescriptions_[i].marker.changeCount +
               dataScales_[i].marker.changeCount;
    }
    // A new option must have its marker added to this list, or changing it would not alter the sum
    // and the job would not see a reason to prepare again.
    for (const OptionMarker* marker :
         {&srs_.marker, &georeferenceMarker_, &cutlineMarker_, &nodata_.marker, &resampling_.marker,
          &zoom_.marker, &warpOptions_.marker, &transformOrder_.marker, &srsChoice_.marker,
          &nodataChoice_.marker, &applyCutline_.marker, &gamma_.marker, &contrast_.marker,
          &saturation_.marker}) {
        sum += marker->changeCount;
    }
    if (vector_) sum += vector_->layersChangeCount();
    return sum;
}
