/*
 * Keeps the option values the output pages show and carries changes between them and the tiling
 * job. A setter that writes the job first gives up if the render thread is running; many then drop
 * a value equal to the stored one, write the job and signal. `init` goes the other way: it reads
 * the job into the members and signals them, so it has to run after `setTiler` brings in another
 * job. The tile format is stored as one type, and overlay, compression and size are worked out
 * from it. Retina and global zoom signals lead to `reInitUnlessApplying`, so the job has to hold
 * the new value before they go out.
 */
#include "tasks/tiler_service.h"

#include <cmath>

#include "app/messages/error_service.h"
#include "app/registry/service_manager.h"
#include "app/settings/settings_service.h"
#include "job/validators.h"
#include "job/inputs/input.h"
#include "sources/inputs/source/source.h"
#include "tasks/job_preparation.h"
#include "tasks/task.h"
#include "tasks/tiler_thread.h"

namespace {

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

// The job's text when it reports one, else empty.
template <class Getter>
QString jobText(const TilingJob& job, Getter getter)
{
    std::string text;
    return (job.*getter)(&text) == 0 ? fromUtf8(text) : QString();
}

// The job's colours have no alpha: a colour read from it becomes fully opaque, and `rgb` below
// drops whatever alpha a QColor had on the way in.
QColor opaque(const RgbColor& color) { return QColor(color.r, color.g, color.b); }

RgbColor rgb(const QColor& color) { return RgbColor{color.red(), color.green(), color.blue()}; }

}  // namespace

// `task_` stays null when the parent is null or is not a Task, because `qobject_cast` then yields
// null.
TilerService::TilerService(QObject* parent)
    : TilerServiceInterface(parent), task_(qobject_cast<Task*>(parent))
{
    // These settings change what a preparation would find, so their signals go to
    // `reInitUnlessApplying`. A setter must therefore write the job before it emits one of them.
    connect(this, &TilerService::retinaChanged, this, &TilerService::reInitUnlessApplying);
    connect(this, &TilerService::minGlobalZoomChanged, this, &TilerService::reInitUnlessApplying);
    connect(this, &TilerService::maxGlobalZoomChanged, this, &TilerService::reInitUnlessApplying);
    // The label is computed from `profile_` and `tilingPreset_` at each read and stored nowhere,
    // so a change of either has to be passed on as a change of the label.
    connect(this, &TilerService::profileChanged, this, &TilerService::outputCoordinatesLabelChanged);
    connect(this, &TilerService::tilingPresetChanged, this, &TilerService::outputCoordinatesLabelChanged);

    job_ = TilingJob::create();
    emit tilerChanged(job_.get());
    thread_ = new TilerThread(job_.get());
}

TilerService::~TilerService()
{
    // The render thread works on the job: it ends before the job goes.
    if (thread_) {
        // `cancel` comes before `wait`, so that the wait is for a render that was asked to stop
        // and not for one running to its end.
        thread_->cancel();
        thread_->wait();
    }
    if (job_) {
        TilingJob::destroy(job_);
        // Tells listeners that the pointer they got from an earlier `tilerChanged` is gone. This
        // is sent from the destructor's body, while the service's members still exist.
        emit tilerChanged(nullptr);
    }
    // The thread was created without a parent argument, so it is deleted by hand, and only after
    // `wait` has returned: destroying a QThread that still runs is a fatal error in Qt.
    delete thread_;
}

ErrorService* TilerService::errorService() const
{
    if (!errorService_) errorService_ = ServiceManager::instance()->find<ErrorService>();
    return errorService_;
}

SettingsService* TilerService::settingsService() const
{
    if (!settingsService_) settingsService_ = ServiceManager::instance()->find<SettingsService>();
    return settingsService_;
}

// Without a thread nothing else can hold the job, so that case counts as free too.
bool TilerService::jobIsFree() const { return !thread_ || !thread_->isRunning(); }

// Setters call this before they touch a member or the job. A refused change therefore leaves both
// as they were, and no change signal is sent.
bool TilerService::jobLocked() const
{
    if (jobIsFree()) return false;
    qWarning("TilerService: the settings of a rendering task stay as they are");
    return true;
}

void TilerService::setTiler(TilingJob* job)
{
    // Handing in the job already held must stop here: `reset` with the same pointer would delete
    // the job and keep the dangling pointer.
    if (job == job_.get()) return;
    if (!jobIsFree()) {
        qWarning("TilerService: a rendering task keeps its job");
        // Ownership passed to the service with the call, so a refused job is deleted here and the
        // caller must not use it afterwards.
        delete job;
        return;
    }
    job_.reset(job);
    // The old job's figures go before the signal, so that a listener reacting to the new job does
    // not find figures that belong to the previous one. The option members still show the old job
    // until `init` runs.
    forgetPreparation();
    emit tilerChanged(job);
}

// ---- reading the job back -------------------------------------------------------

void TilerService::init(bool objectCreate)
{
    // Reads the job into the members without going through the setters, which would write the same
    // values back and drop those that look unchanged. Apart from the profile, the options read
    // directly here are signalled even when equal, so that views refresh after a change of job.
    if (!job_) return;
    const int jobProfile = job_->profile();
    if (jobProfile != profile_) {
        profile_ = jobProfile;
        emit profileChanged(profile_);
    }
    garmin_ = job_->garmin() != 0;
    emit garminChanged(garmin_);
    clampToSeaFloor_ = job_->kmlClampToSeaFloor() != 0;
    emit clampToSeaFloorChanged(clampToSeaFloor_);
    tilingPreset_ = job_->preset();
    emit tilingPresetChanged(tilingPreset_);
    qualityPNG_ = job_->quantQuality();
    qualityJPEG_ = job_->jpegQuality();
    qualityWEBP_ = job_->webpQuality();
    emit qualityPNGChanged(qualityPNG_);
    emit qualityJPEGChanged(qualityJPEG_);
    emit qualityWEBPChanged(qualityWEBP_);
    int alpha = 0;
    // Two conditions count here: the call must return 0, meaning that the job has a value, and
    // that value must be non-zero. A job without the setting shows as false.
    ignoreAlpha_ = job_->ignoreAlpha(&alpha) == 0 && alpha != 0;
    emit ignoreAlphaChanged(ignoreAlpha_);
    readTexts();
    readZoomLimits();
    readTileFormat();
    storeType_ = job_->storeKind();
    emit storeTypeChanged(storeType_);
    RgbColor color;
    // A job without nodata shows black, the same as a job whose nodata is black. `setNodata`
    // therefore asks the job itself before it treats a colour as unchanged.
    nodata_ = job_->nodata(&color) == 0 ? opaque(color) : QColor(Qt::black);
    emit nodataChanged(nodata_);
    readBackgroundColor();
    readOutput();
    // During a reset the application's defaults and settings are not loaded. Otherwise a newly
    // created object takes the defaults, while an existing one takes its retina state from the job
    // and has the settings loaded with `force` set.
    if (!resetting_) {
        if (objectCreate)
            loadAppDefaults();
        else
            copyRetinaFromJob();
        loadAppSettings(!objectCreate);
    }
    // `readTexts` has already stored and signalled the name. It is read again after the settings
    // step, and signalled a second time only if the job now reports another one.
    const QString jobName = jobText(*job_, &TilingJob::tilesetName);
    if (jobName != name_) {
        name_ = jobName;
        emit nameChanged(name_);
    }
    if (wasRendering_) {
        wasRendering_ = false;
        emit wasRenderingChanged(false);
    }
}

// The limits come from the preset's tile matrix only for a preset below 10 (`CustomPreset`) that
// has one; otherwise they are 0 to 27. A matrix covering 0 to 15 gives limits of 0 and 15.
void TilerService::readZoomLimits()
{
    int minLimit = 0;
    int maxLimit = 27;
    const TileMatrix* matrix = nullptr;
    if (job_->preset() < 10 && job_->presetMatrixSet(&matrix) == 0 && matrix) {
        minLimit = matrix->minZoom;
        maxLimit = matrix->maxZoom;
    }
    setMinZoomLimit(minLimit);
    setMaxZoomLimit(maxLimit);
}

// A path in the job goes through `setOutput`. Without one, the path and the destination are
// cleared and signalled here directly, so that nothing of a previous job's output stays on show.
void TilerService::readOutput()
{
    std::string path;
    if (job_->outputPath(&path) == 0) {
        setOutput(fromUtf8(path));
        return;
    }
    output_.clear();
    outputDestination_.clear();
    emit outputChanged(output_);
    emit outputDestinationChanged(outputDestination_);
}

// A scale of 1 means retina is off, and 2.0 is then kept ready for when it is switched on. A job
// scale of 3 gives retina on with 3; a job scale of 1 gives off with 2.
void TilerService::copyRetinaFromJob()
{
    const double scale = job_->scale();
    retina_ = !qFuzzyCompare(scale, 1.0);
    retinaScale_ = retina_ ? scale : 2.0;
}

void TilerService::readTexts()
{
    name_ = jobText(*job_, &TilingJob::tilesetName);
    description_ = jobText(*job_, &TilingJob::description);
    legend_ = jobText(*job_, &TilingJob::legend);
    attribution_ = fromUtf8(job_->attribution(false));
    emit nameChanged(name_);
    emit descriptionChanged(description_);
    emit legendChanged(legend_);
    emit attributionChanged(attribution_);
}

void TilerService::readBackgroundColor()
{
    backgroundColor_ = opaque(job_->backgroundColor());
    emit backgroundColorChanged(backgroundColor_);
}

// An input with its own zoom range answers 0, and a single such input is enough to turn the global
// zoom off. With no job or no inputs the result is true.
void TilerService::checkUseGlobalZoom()
{
    bool use = true;
    for (int i = 0; job_ && i < job_->inputCount() && use; ++i) {
        if (job_->input(i)->explicitZoomRange(nullptr) == 0) use = false;
    }
    if (use == useGlobalZoom_) return;
    useGlobalZoom_ = use;
    emit useGlobalZoomChanged(use);
}

void TilerService::updateVectorConversion()
{
    const bool vector = job_ && job_->inputKind() == 2;
    if (vector == vectorConversion_) return;
    vectorConversion_ = vector;
    emit vectorConversionChanged();
}

void TilerService::connectModelChanged(Source* source)
{
    connect(this, &TilerService::modelChanged, source, &Source::modelReinit);
}

// ---- tile format ------------------------------------------------------------------

namespace {

// Translates a format type into the record the job stores. Hybrid is the one case naming two
// different formats, JPEG and PNG8A; the others repeat theirs in both places. A type outside the
// list is written as PNG8A.
TileFormatSelection formatRecord(int type)
{
    using S = TileFormatSelection;
    switch (type) {
    case TilerService::FormatPNG8QA: return {S::Transparent, kFormatPng8qa, kFormatPng8qa};
    case TilerService::FormatPNG32: return {S::Transparent, kFormatPng32, kFormatPng32};
    case TilerService::FormatJPEG: return {S::Opaque, kFormatJpeg, kFormatJpeg};
    case TilerService::FormatPNG8: return {S::Opaque, kFormatPng8, kFormatPng8};
    case TilerService::FormatPNG8Q: return {S::Opaque, kFormatPng8q, kFormatPng8q};
    case TilerService::FormatPNG24: return {S::Opaque, kFormatPng24, kFormatPng24};
    case TilerService::FormatHYBRID: return {S::Hybrid, kFormatJpeg, kFormatPng8a};
    case TilerService::FormatWEBP24: return {S::Opaque, kFormatWebp24, kFormatWebp24};
    case TilerService::FormatWEBP32: return {S::Transparent, kFormatWebp32, kFormatWebp32};
    default: return {S::Transparent, kFormatPng8a, kFormatPng8a};
    }
}

// The way back from the job's record: the kind is looked at first, and then only the format
// belonging to that kind. Both hybrid kinds read as `FormatHYBRID`, so the type alone does not
// tell them apart.
int formatType(const TileFormatSelection& format)
{
    switch (format.kind) {
    case TileFormatSelection::Opaque:
        switch (format.opaqueFormat) {
        case kFormatJpeg: return TilerService::FormatJPEG;
        case kFormatPng8: return TilerService::FormatPNG8;
        case kFormatPng24: return TilerService::FormatPNG24;
        case kFormatWebp24: return TilerService::FormatWEBP24;
        case kFormatPng8q: return TilerService::FormatPNG8Q;
        default: return TilerService::FormatPNG8A;
        }
    case TileFormatSelection::Transparent:
        switch (format.transparentFormat) {
        case kFormatPng32: return TilerService::FormatPNG32;
        case kFormatWebp32: return TilerService::FormatWEBP32;
        case kFormatPng8qa: return TilerService::FormatPNG8QA;
        default: return TilerService::FormatPNG8A;
        }
    case TileFormatSelection::HybridWithExtensions:
    case TileFormatSelection::Hybrid: return TilerService::FormatHYBRID;
    default: return TilerService::FormatPNG8A;
    }
}

}  // namespace

// Hybrid counts as an overlay format, although part of its record is JPEG. `setFormatCompression`
// and `setFormatSize` use this answer to choose between the transparent and the opaque variant.
bool TilerService::formatOverlay() const
{
    switch (tileFormat_) {
    case FormatPNG8A:
    case FormatPNG8QA:
    case FormatPNG32:
    case FormatHYBRID:
    case FormatWEBP32: return true;
    default: return false;
    }
}

int TilerService::formatCompression() const
{
    switch (tileFormat_) {
    case FormatWEBP24:
    case FormatWEBP32: return FormatCompressionWEBP;
    case FormatHYBRID: return FormatCompressionHybrid;
    case FormatJPEG: return FormatCompressionJPEG;
    default: return FormatCompressionPNG;
    }
}

// Only the PNG formats have a size. JPEG, WebP and hybrid give `FormatSizeNone`.
int TilerService::formatSize() const
{
    switch (tileFormat_) {
    case FormatPNG8A:
    case FormatPNG8: return FormatSizeSmall;
    case FormatPNG32:
    case FormatPNG24: return FormatSizeLarge;
    case FormatPNG8QA:
    case FormatPNG8Q: return FormatSizeQuantized;
    default: return FormatSizeNone;
    }
}

// The three values are computed from `tileFormat_` at the moment of the call, so this has to come
// after the new type is stored. They are sent even when unchanged, which brings a view back if its
// choice led to another value.
void TilerService::emitDerivedFormat()
{
    emit formatOverlayChanged(formatOverlay());
    emit formatCompressionChanged(formatCompression());
    emit formatSizeChanged(formatSize());
}

void TilerService::setTileFormat(int type)
{
    if (jobLocked()) return;
    if (type == tileFormat_) return;
    // The job is written before the member and the signal, so a listener that reads the job finds
    // the new format there.
    job_->setTileFormat(formatRecord(type));
    tileFormat_ = type;
    emit tileFormatChanged(type);
}

void TilerService::readTileFormat()
{
    tileFormat_ = formatType(job_->tileFormat());
    emit tileFormatChanged(tileFormat_);
    emitDerivedFormat();
}

// Switching overlay picks a fixed format and does not look for the counterpart of the current one:
// PNG32 with overlay turned off becomes JPEG, and turning it on again gives PNG8A.
void TilerService::setFormatOverlay(bool overlay)
{
    if (jobLocked()) return;
    if (overlay == formatOverlay()) return;
    setTileFormat(overlay ? FormatPNG8A : FormatJPEG);
    emitDerivedFormat();
}

void TilerService::setFormatCompression(int compression)
{
    if (jobLocked()) return;
    if (compression == formatCompression()) return;
    int type = 0;
    // Keeps the overlay state and changes only the compression: WebP gives WEBP32 with overlay and
    // WEBP24 without. A choice that the state cannot have falls back to PNG, so JPEG asked for
    // with overlay gives PNG8A, and hybrid without overlay gives PNG8.
    if (formatOverlay()) {
        type = compression == FormatCompressionWEBP     ? FormatWEBP32
               : compression == FormatCompressionHybrid ? FormatHYBRID
                                                        : FormatPNG8A;
    } else {
        type = compression == FormatCompressionWEBP   ? FormatWEBP24
               : compression == FormatCompressionJPEG ? FormatJPEG
                                                      : FormatPNG8;
    }
    setTileFormat(type);
    emitDerivedFormat();
}

void TilerService::setFormatSize(int size)
{
    if (jobLocked()) return;
    // Size has a meaning only for PNG, so the request is ignored for the other compressions.
    if (size == formatSize() || formatCompression() != FormatCompressionPNG) return;
    const bool overlay = formatOverlay();
    // Starts from the current type, so that a size outside the enum changes nothing:
    // `setTileFormat` then sees an equal type and returns.
    int type = tileFormat_;
    if (size == FormatSizeSmall)
        type = overlay ? FormatPNG8A : FormatPNG8;
    else if (size == FormatSizeQuantized)
        type = overlay ? FormatPNG8QA : FormatPNG8Q;
    else if (size == FormatSizeLarge || size == FormatSizeNone)
        type = overlay ? FormatPNG32 : FormatPNG24;
    setTileFormat(type);
    emitDerivedFormat();
}

QString TilerService::formatCompressionName() const
{
    switch (formatCompression()) {
    case FormatCompressionPNG: return QStringLiteral("PNG");
    case FormatCompressionWEBP: return QStringLiteral("WebP");
    case FormatCompressionJPEG: return QStringLiteral("JPEG");
    case FormatCompressionHybrid: return QStringLiteral("Hybrid (PNG+JPEG)");
    default: return QStringLiteral("Unknown");
    }
}

// The kind is read from the job and not from `storeType_`, while the Google Earth addition depends
// on the profile member.
QString TilerService::storeTypeName() const
{
    switch (job_->storeKind()) {
    case StoreFolder:
        return profile_ == ProfileGearth ? tr("Folder") + QStringLiteral(" (Google Earth KML)") : tr("Folder");
    case StoreMBTiles:
    case StoreMBTilesCloud:
    case StoreMBTilesMobile: return tr("MBTiles");
    case StoreGeopackage: return tr("GeoPackage");
    default: return tr("Other");
    }
}

// ---- qualities, texts and colours ---------------------------------------------------

void TilerService::applyQuality(int quality, int& member, int (TilingJob::*write)(int))
{
    if (quality == member) return;
    // The job may refuse a quality by returning non-zero, and the member then keeps its old value.
    // The setters emit the member and not the requested number, so after a refusal a view is given
    // the value still in force.
    if ((job_.get()->*write)(quality) == 0) member = quality;
}

void TilerService::setQualityPNG(int quality)
{
    if (jobLocked()) return;
    if (quality == qualityPNG_) return;
    applyQuality(quality, qualityPNG_, &TilingJob::setQuantQuality);
    emit qualityPNGChanged(qualityPNG_);
}

void TilerService::setQualityJPEG(int quality)
{
    if (jobLocked()) return;
    if (quality == qualityJPEG_) return;
    applyQuality(quality, qualityJPEG_, &TilingJob::setJpegQuality);
    emit qualityJPEGChanged(qualityJPEG_);
}

void TilerService::setQualityWEBP(int quality)
{
    if (jobLocked()) return;
    if (quality == qualityWEBP_) return;
    applyQuality(quality, qualityWEBP_, &TilingJob::setWebpQuality);
    // A quality of 100 also switches WebP to lossless, and a lower one switches it back. The
    // comparison shows whether the job took the quality; after a refusal the lossless flag stays
    // as it was.
    if (qualityWEBP_ == quality) job_->setWebpLossless(quality == 100 ? 1 : 0);
    emit qualityWEBPChanged(qualityWEBP_);
}

void TilerService::setIgnoreAlpha(bool ignore)
{
    if (jobLocked()) return;
    if (ignore == ignoreAlpha_) return;
    ignoreAlpha_ = ignore;
    job_->setIgnoreAlpha(ignore ? 1 : 0);
    emit ignoreAlphaChanged(ignore);
}

void TilerService::setJobText(const QString& text, QString& member, void (TilingJob::*set)(const std::string&),
                              void (TilingJob::*unset)())
{
    // An empty text removes the job's own value instead of storing an empty string. `member` is
    // one of the service's text members, passed by reference, so it is updated here for the caller
    // to signal.
    member = text;
    if (text.isEmpty())
        (job_.get()->*unset)();
    else
        (job_.get()->*set)(text.toStdString());
}

void TilerService::setName(const QString& text)
{
    if (jobLocked()) return;
    if (text == name_) return;
    setJobText(text, name_, &TilingJob::setName, &TilingJob::unsetName);
    emit nameChanged(name_);
}

void TilerService::setDescription(const QString& text)
{
    if (jobLocked()) return;
    if (text == description_) return;
    setJobText(text, description_, &TilingJob::setDescription, &TilingJob::unsetDescription);
    emit descriptionChanged(description_);
}

void TilerService::setLegend(const QString& text)
{
    if (jobLocked()) return;
    if (text == legend_) return;
    setJobText(text, legend_, &TilingJob::setLegend, &TilingJob::unsetLegend);
    emit legendChanged(legend_);
}

void TilerService::setAttribution(const QString& text)
{
    if (jobLocked()) return;
    if (text == attribution_) return;
    setJobText(text, attribution_, &TilingJob::setAttribution, &TilingJob::unsetAttribution);
    // With the own text removed, the job may still report an attribution, so the member is read
    // back from it instead of staying empty.
    if (text.isEmpty()) attribution_ = fromUtf8(job_->attribution(false));
    emit attributionChanged(attribution_);
}

void TilerService::setBackgroundColor(const QColor& color)
{
    if (jobLocked()) return;
    if (color == backgroundColor_) return;
    if (color.isValid())
        job_->setBackgroundColor(rgb(color));
    else
        job_->unsetBackgroundColor();
    // Reads the colour back instead of storing the argument: after an invalid colour has unset the
    // job's value, the member shows what the job reports in its place. The signal is sent from
    // there as well.
    readBackgroundColor();
}

void TilerService::setNodata(const QColor& color)
{
    if (jobLocked()) return;
    // The member shows black for a job without nodata; only a job already
    // holding the same colour (or none, for an invalid colour) is unchanged.
    RgbColor current;
    const bool jobHas = job_->nodata(&current) == 0;
    const bool jobMatches = color.isValid() ? jobHas && current == rgb(color) : !jobHas;
    if (color == nodata_ && jobMatches) return;
    nodata_ = color;
    if (color.isValid())
        job_->setNodata(rgb(color));
    else
        job_->unsetNodata();
    emit nodataChanged(color);
}

// ---- profile, Google Earth, Garmin ------------------------------------------------------

void TilerService::turnGarminOff()
{
    // Expects the caller to have checked the lock. The member is cleared first, so that whatever
    // runs from `reInit` already sees Garmin off, and the zoom range is dropped before `reInit` so
    // that the preparation it asks for does not use it.
    garmin_ = false;
    job_->setGarmin(0);
    job_->unsetZoomRange();
    reInit();
    job_->unsetTileFormat();
    readTileFormat();
    emit garminChanged(false);
}

void TilerService::setProfile(int profile)
{
    if (jobLocked()) return;
    if (profile == profile_) return;
    const int old = profile_;
    // Garmin and the sea floor clamp are switched off when Google Earth is left, and this happens
    // while the old profile is still in the job.
    if (old == ProfileGearth) {
        if (garmin_) turnGarminOff();
        if (clampToSeaFloor_) {
            job_->setKmlClampToSeaFloor(0);
            clampToSeaFloor_ = false;
        }
    }
    // Entering Google Earth drops the job's global zoom range. The members keep their numbers, and
    // `applyGlobalZoom` can write them again.
    if (profile == ProfileGearth) job_->unsetZoomRange();
    profile_ = profile;
    job_->setProfile(profile);
    // A move into or out of Google Earth discards the chosen tile format and shows the job's own
    // one. This follows `setProfile` on the job, so that the format is read under the new profile.
    // Going from Mercator to Custom keeps the format.
    if (old == ProfileGearth || profile == ProfileGearth) {
        job_->unsetTileFormat();
        readTileFormat();
    }
    emit profileChanged(profile);
}

// Leaves the choice of profile to the job and takes over what it reports. The profile is signalled
// only if it differs from the stored one, while format and Garmin are re-read whenever the old
// profile was Google Earth.
void TilerService::unsetExplicitProfile()
{
    if (jobLocked()) return;
    const int old = profile_;
    job_->unsetProfile();
    if (old == ProfileGearth) {
        job_->unsetTileFormat();
        readTileFormat();
        garmin_ = job_->garmin() != 0;
        emit garminChanged(garmin_);
    }
    const int now = job_->profile();
    if (now == profile_) return;
    profile_ = now;
    emit profileChanged(now);
}

void TilerService::setGarmin(bool on)
{
    if (jobLocked()) return;
    if (on == garmin_) return;
    garmin_ = on;
    if (on) {
        // An input's own zoom range is removed first, so that the global range written by
        // `applyGlobalZoom` is the one left in the job. Switching Garmin off does not bring the
        // removed ranges back.
        for (int i = 0; i < job_->inputCount(); ++i) job_->input(i)->unsetZoomRange();
        job_->setGarmin(1);
        applyGlobalZoom();
    } else {
        job_->setGarmin(0);
        job_->unsetZoomRange();
    }
    reInit();
    job_->unsetTileFormat();
    readTileFormat();
    emit garminChanged(on);
}

void TilerService::setClampToSeaFloor(bool on)
{
    if (jobLocked()) return;
    if (on == clampToSeaFloor_) return;
    job_->setKmlClampToSeaFloor(on ? 1 : 0);
    clampToSeaFloor_ = on;
}

void TilerService::setTilingPreset(int preset)
{
    if (jobLocked()) return;
    if (preset == tilingPreset_) return;
    tilingPreset_ = preset;
    job_->setPreset(preset);
    emit tilingPresetChanged(preset);
}

// ---- store kind ----------------------------------------------------------------------------

void TilerService::setStoreType(int type)
{
    if (jobLocked()) return;
    if (type == storeType_) return;
    // The question comes before any change, so answering No leaves the store type, the publish
    // type and the job untouched. Without an error service nobody can be asked, and the change
    // goes ahead.
    if (type == StoreMBTiles && profile_ != ProfileMercator && errorService()) {
        const ErrorService::UserAnswer answer = errorService()->raiseQuestion(
            tr("MBTiles format does not support your output coordinate system.\n"
               "Do you want to switch to Google Mercator output coordinate system?"),
            tr("Changing coordinate system"), ErrorService::MessageQuestion);
        if (answer == ErrorService::No) return;
    }
    storeType_ = type;
    // The cloud store needs nothing more of the system here: no upgrade notice.
    int publish = publishType_;
    // Under Mercator the store kind decides the publish type: cloud and mobile stores have their
    // own, MBTiles and GeoPackage reset it, and a folder keeps the current one. Under the other
    // profiles only GeoPackage changes it.
    if (profile_ == ProfileMercator) {
        if (type == StoreMBTilesCloud)
            publish = PublishCloud;
        else if (type == StoreMBTilesMobile)
            publish = PublishMobile;
        else if (type == StoreMBTiles || type == StoreGeopackage)
            publish = PublishNone;
    } else if (type == StoreGeopackage) {
        publish = PublishNone;
    }
    setPublishType(publish);
    // A type of -1 stands for no explicit choice and clears the job's store kind.
    // `unsetExplicitStoreType` clears it too, but then shows the kind the job reports.
    if (type == -1)
        job_->unsetStoreKind();
    else
        job_->setStoreKind(type);
    emit storeTypeChanged(type);
}

void TilerService::unsetExplicitStoreType()
{
    if (jobLocked()) return;
    job_->unsetStoreKind();
    storeType_ = job_->storeKind();
    emit storeTypeChanged(storeType_);
}

// ---- global zoom -----------------------------------------------------------------------------

void TilerService::applyGlobalZoom()
{
    // Both members at -1 mean that no global range is set; with any other pair both ends are
    // written as absolute zooms. The method writes the job without asking for the lock, so callers
    // have to check it first, as the zoom setters do.
    if (minGlobalZoom_ == -1 && maxGlobalZoom_ == -1) {
        job_->unsetZoomRange();
        return;
    }
    ZoomRange range;
    range.min = ZoomValue{ZoomValue::Absolute, minGlobalZoom_};
    range.max = ZoomValue{ZoomValue::Absolute, maxGlobalZoom_};
    job_->setZoomRange(range);
}

void TilerService::setMinGlobalZoom(int min, bool)
{
    if (jobLocked()) return;
    if (min == minGlobalZoom_) return;
    // A minimum above the maximum is lowered to it: with 3 to 5 stored, asking for 7 gives 5. If
    // both are already 5, nothing would change, so the stored 5 is signalled again to correct the
    // view that asked for 7.
    if (min > maxGlobalZoom_) {
        if (minGlobalZoom_ == maxGlobalZoom_) {
            emit minGlobalZoomChanged(minGlobalZoom_);
            return;
        }
        min = maxGlobalZoom_;
    }
    minGlobalZoom_ = min;
    applyGlobalZoom();
    emit minGlobalZoomChanged(min);
}

// Reads the figures held by the inputs and prepares nothing. The result is -1 for a job without
// inputs, which `setMaxGlobalZoom` takes as unknown.
int TilerService::highestNativeMaxZoom() const
{
    int highest = -1;
    for (int i = 0; i < job_->inputCount(); ++i) highest = std::max(highest, job_->input(i)->prepared().nativeMaxZoom);
    return highest;
}

void TilerService::setMaxGlobalZoom(int max, bool)
{
    if (jobLocked()) return;
    if (max > 27) return;
    // Outside Garmin a maximum below the minimum is raised to it: with 3 to 5 stored, asking for 1
    // gives 3. Under Garmin the maximum may go lower, because the minimum follows it further down.
    if (max < minGlobalZoom_ && !garmin_) max = minGlobalZoom_;
    if (max == maxGlobalZoom_) return;
    maxGlobalZoom_ = max;
    const int native = highestNativeMaxZoom();
    // Only a warning: the value is kept. With a native zoom of 12, a maximum of 16 passes silently
    // and 17 brings the message. A native zoom of 0 or below gives nothing to compare with.
    if (native > 0 && max > native + 4) {
        message(ErrorService::MessageWarning,
                tr("You set a max zoom too high!\nZoom over input data resolution will make no effect and output "
                   "will grow unnecessarily.\n\nLower levels are over zoomed in a web client."));
    }
    // Garmin keeps the range to one level, so the minimum takes the value of the new maximum. Both
    // members and the job are set before either signal goes out; otherwise a listener could see a
    // minimum above the maximum.
    const bool minFollows = garmin_ && max != minGlobalZoom_;
    if (minFollows) minGlobalZoom_ = max;
    applyGlobalZoom();
    if (minFollows) emit minGlobalZoomChanged(minGlobalZoom_);
    emit maxGlobalZoomChanged(max);
}

void TilerService::unsetGlobalZoom()
{
    if (jobLocked()) return;
    job_->unsetZoomRange();
}

// Shared by plain members that live only in this service. The job is not written, so there is no
// lock check and these may change while the task renders. `notify` is a signal, called through its
// member pointer.
void TilerService::setIntMember(int value, int& member, void (TilerService::*notify)(int))
{
    if (value == member) return;
    member = value;
    emit(this->*notify)(value);
}

void TilerService::setMinZoomLimit(int limit) { setIntMember(limit, minZoomLimit_, &TilerService::minZoomLimitChanged); }
void TilerService::setMaxZoomLimit(int limit) { setIntMember(limit, maxZoomLimit_, &TilerService::maxZoomLimitChanged); }
void TilerService::setPublishType(int type) { setIntMember(type, publishType_, &TilerService::publishTypeChanged); }

void TilerService::setTransparencyType(int type)
{
    setIntMember(type, transparencyType_, &TilerService::transparencyTypeChanged);
}

void TilerService::setWasRendering(bool rendering)
{
    if (rendering == wasRendering_) return;
    wasRendering_ = rendering;
    emit wasRenderingChanged(rendering);
}

// ---- retina -------------------------------------------------------------------------------------

QSize TilerService::tileSize() const
{
    // The first size found wins: the job's explicit one, then that of the preset's tile matrix
    // under the custom profile, then 256 by 256.
    TileSize size;
    if (job_->explicitTileSize(&size) == 0) return QSize(size.width, size.height);
    const TileMatrix* matrix = nullptr;
    if (job_->profile() == ProfileCustom && job_->presetMatrixSet(&matrix) == 0 && matrix)
        return QSize(matrix->tileWidth, matrix->tileHeight);
    return QSize(256, 256);
}

bool TilerService::validateRetinaScale(double scale) const
{
    const QSize size = tileSize();
    const double width = size.width() * scale;
    const double height = size.height() * scale;
    return std::fmod(width, 2.0) == 0.0 && !qFuzzyCompare(scale, 1.0) &&
           isValidTileSize(static_cast<int>(width), static_cast<int>(height));
}

void TilerService::setRetinaScale(double scale)
{
    if (jobLocked()) return;
    if (qFuzzyCompare(scale, retinaScale_)) return;
    if (validateRetinaScale(scale)) {
        retinaScale_ = scale;
        // With retina off the scale is only remembered; `setRetina` writes it to the job when
        // retina is switched on.
        if (retina_) job_->setScale(scale);
    }
    // Sent for a refused scale as well, carrying the old value, so that an input field returns to
    // the scale in force.
    emit retinaScaleChanged(retinaScale_);
}

void TilerService::setRetina(bool on)
{
    if (jobLocked()) return;
    if (on == retina_) return;
    if (on)
        job_->setScale(retinaScale_);
    else
        job_->unsetScale();
    retina_ = on;
    emit retinaChanged(on);
}

// ---- options read from the job at each read --------------------------------------------------

void TilerService::setWorkingDir(const QString& path)
{
    // This setter and the ones after it, down to the getters, write straight through: no member is
    // kept, nothing is compared and no signal is sent. Only the lock check stands before the job.
    if (jobLocked()) return;
    job_->setWorkDirectory(path.toStdString());
}
void TilerService::setGoogleMapsAPIKey(const QString& key)
{
    if (jobLocked()) return;
    job_->setGoogleMapsApiKey(key.toStdString());
}
void TilerService::setThreads(int threads)
{
    if (jobLocked()) return;
    job_->setThreadCount(threads);
}
void TilerService::unsetThreads()
{
    if (jobLocked()) return;
    job_->unsetThreadCount();
}
void TilerService::setVisibilityOrder(int index, int order)
{
    if (jobLocked()) return;
    job_->setDrawingPosition(index, order);
}

void TilerService::setResampling(int code)
{
    if (jobLocked()) return;
    // A code that is not supported is replaced by 1, `ResamplingBilinear`, which is also the value
    // `resampling` starts from.
    job_->setResampling(isResamplingSupported(code) ? code : 1);
}
void TilerService::setOverviewsResampling(int code)
{
    if (jobLocked()) return;
    job_->setOverviewResampling(code);
}
void TilerService::setTilingScheme(int scheme)
{
    if (jobLocked()) return;
    job_->setTileNaming(scheme);
}

// Three states go into two job calls: the default removes the setting, the other two write 1 or 0.
// Any other number changes nothing.
void TilerService::setSparse(int sparse)
{
    if (jobLocked()) return;
    if (sparse == SparseDefault)
        job_->unsetSparse();
    else if (sparse == Sparse)
        job_->setSparse(1);
    else if (sparse == NoSparse)
        job_->setSparse(0);
}

void TilerService::setMBTilesCompatibility(bool flag)
{
    if (jobLocked()) return;
    job_->setMbtilesCompatible(flag ? 1 : 0);
}
void TilerService::setSrsSaveEpsg(bool flag)
{
    if (jobLocked()) return;
    job_->setSrsEpsg(flag ? 1 : 0);
}
void TilerService::unsetOverviewsResampling()
{
    if (jobLocked()) return;
    job_->unsetOverviewResampling();
}
void TilerService::unsetTilingScheme()
{
    if (jobLocked()) return;
    job_->unsetTileNaming();
}
void TilerService::unsetSparseOutput()
{
    if (jobLocked()) return;
    job_->unsetSparse();
}
void TilerService::unsetSrsSaveEpsg()
{
    if (jobLocked()) return;
    job_->unsetSrsEpsg();
}

int TilerService::resampling() const
{
    // A job without its own resampling uses bilinear.
    int code = ResamplingBilinear;
    job_->resampling(&code);
    return code;
}

int TilerService::overviewsResampling() const { return job_->overviewResampling(); }
int TilerService::tilingScheme() const { return job_->tileNaming(); }

TilerService::SparseOutput TilerService::sparse() const
{
    int flag = 0;
    // A non-zero return means that the job has no explicit setting. That is reported as the
    // default and kept apart from an explicit 0.
    if (job_->sparseSetting(&flag) != 0) return SparseDefault;
    return flag != 0 ? Sparse : NoSparse;
}

bool TilerService::MBTilesCompatibility() const { return job_->mbtilesCompatible() != 0; }
bool TilerService::srsSaveEpsg() const { return job_->srsEpsg() != 0; }

// ---- drawing order ------------------------------------------------------------------------------

QList<int> TilerService::drawingOrder() const
{
    QList<int> order;
    // The order needs no preparation; a job whose last one failed has none.
    const bool failed = preparation_ && preparation_->made && preparation_->result != 0;
    // The sorting below changes the job although this method is const, so it must not run while
    // the render thread holds the job. Callers get an empty list then, and also after a failed
    // preparation.
    if (!jobIsFree() || failed) return order;
    job_->sortInputsByVisibility();
    // Turns drawing positions into input indexes by comparing pointers. If inputs A, B and C are
    // drawn as C, A, B, the list is 2, 0, 1.
    for (int position = 0; position < job_->inputCount(); ++position) {
        const Input* input = job_->inputAtDrawingPosition(position);
        for (int index = 0; index < job_->inputCount(); ++index) {
            if (job_->input(index) == input) order.append(index);
        }
    }
    return order;
}

QString TilerService::outputCoordinatesLabel() const
{
    switch (profile_) {
    case ProfileMercator: return tr("Global Mercator");
    case ProfileGearth: return tr("Google Earth");
    case ProfileRaster: return tr("Pixels (raster without geolocation)");
    case ProfileCustom: break;
    default: return tr("Invalid profile");
    }
    // Only the custom profile gets this far, and its label depends on the preset: 10 is the user's
    // own grid, and numbers outside 0 to 9 are invalid. A number within that range still needs a
    // row in the job's table.
    if (tilingPreset_ == CustomPreset) return tr("Custom");
    if (tilingPreset_ < 0 || tilingPreset_ > 9) return tr("Invalid profile");
    const TilingPreset* row = nullptr;
    for (const TilingPreset& preset : job_->presetTable()) {
        if (preset.id == tilingPreset_) row = &preset;
    }
    if (!row) return tr("Invalid profile");
    // The geodetic preset shows its own title; the others are named by their region, as in
    // "National" followed by the region's name.
    if (tilingPreset_ == PresetGeodetic) return fromUtf8(row->title);
    return tr("National %1").arg(fromUtf8(row->region));
}
