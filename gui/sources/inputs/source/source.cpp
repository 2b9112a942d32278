/*
 * Opens one raster or vector file and keeps a copy of its Input's state for the interface.
 * openFile and openOpenedFile differ in where the Input comes from (the caller, the task's job or
 * a private one) and meet in finishOpen, which reads the state and announces it. Zoom changes go
 * the other way, from the fields to the Input. input_ is the Input in use, while ownedInput_ is
 * set only for one held by this object, and the two decide how it is given up at the end. Changes
 * that affect the preview end in refreshImageStamp.
 */
#include "sources/inputs/source/source.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>

#include <utility>

#include "app/messages/error_service.h"
#include "app/registry/service_manager.h"
#include "app/settings/settings_service.h"
#include "app/framework/rich_text.h"
#include "job/inputs/input.h"
#include "job/tiling_job.h"
#include "job/vector/vector_input.h"
#include "render/sqlite/description_rows.h"
#include "sources/task/source_task.h"

namespace {

// A raster render into MBTiles at this zoom or deeper cannot be previewed as
// a tile set; opening it standalone then fails without a message.
constexpr int kDeepestPreviewedMBTilesZoom = 23;
constexpr int kStoreMBTiles = 2;

}  // namespace

Source::Source(QObject* parent) : QObject(parent)
{
    const ServiceManager* registry = ServiceManager::instance();
    settings_ = registry->get<SettingsService>();
    errors_ = registry->get<ErrorService>();

    // Slots run in the order they were connected, so the details of a new WKT are read before the
    // stamp is refreshed for it further down.
    connect(this, &Source::wktChanged, this, &Source::getWktDetails);
    // Ignoring alpha changes what transparency and the band label say, so their signals are sent
    // on from here.
    connect(this, &Source::ignoreAlphaChanged, this, [this] {
        emit transparencyChanged();
        emit bandsLabelChanged(bandsLabel());
        refreshImageStamp();
    });
    // The stamp is part of the preview address: every option the preview
    // reads must move it.
    connect(this, &Source::bandsChanged, this, &Source::refreshImageStamp);
    connect(this, &Source::transparencyChanged, this, &Source::refreshImageStamp);
    connect(this, &Source::nodataChanged, this, &Source::refreshImageStamp);
    connect(this, &Source::applyCutlineChanged, this, &Source::refreshImageStamp);
    connect(this, &Source::hasCutlineChanged, this, &Source::refreshImageStamp);
    connect(this, &Source::georeferenceChanged, this, &Source::refreshImageStamp);
    connect(this, &Source::wktChanged, this, &Source::refreshImageStamp);
}

// Once input_ is null the destructor no longer asks the job for this Input, so the job's record
// stays where it is.
void Source::detachInput() { input_ = nullptr; }

Source::~Source()
{
    // The preview reads through the input no more, and the input leaves
    // the job. A preview read that still runs (its file may never answer)
    // keeps the input, and the preview, until it ends: the window's thread
    // never waits for it.
    if (viewerSource_) viewerSource_->forgetInput();
    // Held in a local until the destructor ends, so the Input is still alive while the preview is
    // retired. Without a preview it is freed here if nothing else holds it.
    const std::shared_ptr<Input> input = takeInputAway();
    if (viewerSource_) viewerSource_->retireOrLeave(input);
}

std::shared_ptr<Input> Source::takeInputAway()
{
    // input_ is cleared first, so nothing reached from here on can use the Input through this
    // object.
    Input* input = std::exchange(input_, nullptr);
    // An Input that belongs to a job is taken out of that job. Otherwise the private one is given
    // up; the result is null when there is none, as after detachInput on a job's Input.
    if (input && input != ownedInput_.get() && input->job()) return input->job()->takeInput(input);
    return std::move(ownedInput_);
}

// --- opening ---------------------------------------------------------------------

bool Source::openFile(const QString& path, bool standalone, bool quiet, Input* existing,
                      bool useRunningTask)
{
    setFileFacts(path);
    ErrorInfo* error = errors_ ? errors_->coreError(quiet) : nullptr;
    // An Input given by the caller is used as it is: the file is not opened again and ownedInput_
    // does not take it.
    if (existing) input_ = existing;
    // GDAL reads a tile set's description whole: one past the bound is
    // refused, named, before it opens it.
    else if (checkStoreDescriptionBound(path.toUtf8().toStdString(), error) != 0) input_ = nullptr;
    else if (standalone) input_ = openStandalone(path, quiet);
    else if (SourceTaskOutput* tiler = this->tiler(); tiler && tiler->job()) {
        // The job keeps this Input, so ownedInput_ is left alone and takeInputAway later has to
        // ask the job for it.
        input_ = tiler->job()->addInput(path.toUtf8().toStdString(), error);
    }
    return finishOpen(path, standalone, quiet, useRunningTask);
}

bool Source::openOpenedFile(const QString& path, std::unique_ptr<Input> opened, bool quiet)
{
    setFileFacts(path);
    if (errors_) errors_->coreError(quiet);
    // Stored before input_ is set, because input_ only points into it. A null `opened` means the
    // open failed elsewhere, and it is refused like a failed standalone open.
    ownedInput_ = std::move(opened);
    input_ = ownedInput_ ? ownedInput_.get() : refuseStandalone(path, quiet);
    return finishOpen(path, true, quiet, false);
}

void Source::setFileFacts(const QString& path)
{
    fileInfo_ = QFileInfo(path);
    filedir_ = fileInfo_.absolutePath();
    // QFile gives a size of 0 for a file that does not exist, so this step cannot fail.
    fileSize_ = QFile(fileInfo_.absoluteFilePath()).size();
}

bool Source::finishOpen(const QString& path, bool standalone, bool quiet, bool useRunningTask)
{
    // Both ways of opening report failure here, after the file facts are set: a refused Source
    // still knows its name and folder.
    if (!input_) {
        reportUnopened(errors_, path, quiet);
        return false;
    }
    if (errors_) errors_->showCoreError(QString(), 0);
    // The state has to be read before the vector source, the uid and the stamp are made, so that
    // listeners to those signals find the fields up to date.
    readOpenedState();
    if (input_->isVector()) makeVectorSource(standalone, useRunningTask);

    uid_ = computeUid();
    emit uidChanged(uid_);
    refreshImageStamp();
    // Told last, when isVector() and the rest of this Source already answer for the new file.
    if (SourceTaskOutput* tiler = this->tiler()) tiler->updateVectorConversion();
    return true;
}

void Source::reportUnopened(ErrorService* errors, const QString& path, bool quiet)
{
    if (!errors) return;
    // The general message is a fallback for when the core recorded no error of its own; quiet mode
    // drops only this fallback.
    if (errors->showCoreError(QString(), 0) != ErrorService::NoError || quiet) return;
    errors->requestShowMessage(ErrorService::MessageError, QStringLiteral("Unknown error occured while loading a file"),
                               QStringLiteral("File was not loaded"), path);
}

std::unique_ptr<Input> Source::openStandaloneInput(const QString& path)
{
    const std::string filePath = path.toUtf8().toStdString();
    auto input = std::make_unique<Input>();
    // Why each attempt failed is not kept. The caller gets null and reports a single error through
    // refuseStandalone.
    ErrorInfo ignored;
    if (input->open(nullptr, filePath, &ignored) == 0) return input;
    // The vector attempt starts with a new Input, so nothing left by the failed raster open can
    // reach it.
    input = std::make_unique<Input>();
    if (input->openVector(nullptr, filePath, &ignored) == 0) return input;
    return nullptr;
}

Input* Source::openStandalone(const QString& path, bool quiet)
{
    ownedInput_ = openStandaloneInput(path);
    return ownedInput_ ? ownedInput_.get() : refuseStandalone(path, quiet);
}

Input* Source::refuseStandalone(const QString& path, bool quiet)
{
    // Always returns null, so that callers can use it as the failing branch of an expression that
    // sets input_.
    if (errors_) setError(errors_->coreError(quiet || quietForOutputTileSet()), 4, 1, path.toUtf8().toStdString());
    return nullptr;
}

bool Source::quietForOutputTileSet() const
{
    const SourceTask* owner = task();
    const SourceTaskOutput* tiler = owner ? owner->output() : nullptr;
    if (!tiler) return false;
    // All four conditions must hold: for example, a rendering task writing MBTiles with a deepest
    // zoom of 23 is quiet, and the same task at zoom 22 still shows its message.
    return !tiler->vectorConversion() && owner->workflow() == SourceTask::kRenderingWorkflow &&
           tiler->storeType() == kStoreMBTiles && tiler->maxGlobalZoom() >= kDeepestPreviewedMBTilesZoom;
}

void Source::readOpenedState()
{
    emit filenameChanged(filename());
    emit basenameChanged(basename());
    // The defaults go in before updateGeoreference and updateSrs run, so values from an earlier
    // open cannot remain.
    correctGeoreference_ = false;
    epsg_ = QStringLiteral("No coordinates");
    georeference_ = QStringLiteral("No geolocation");
    correctSRS_ = false;
    updateGeoreference();
    // The band descriptions are rebuilt only when the count changes.
    if (input_->bandCount() != bands_) {
        bands_ = input_->bandCount();
        emit bandsChanged(bands_);
        rebuildBandsDescription();
    }
    updateSrs();
    readCutlineState();
    emit transparencyChanged();
    // ignoreAlpha_ is set before its signal, and the connection made in the constructor then sends
    // transparencyChanged again, so listeners get a last update with the final value.
    ignoreAlpha_ = input_->ignoreAlpha() != 0;
    emit ignoreAlphaChanged(ignoreAlpha_);
    modelReinit();
}

void Source::readCutlineState()
{
    // A cutline can be present without being applied, so the two facts are kept apart.
    cutlineFound_ = input_->cutline() != nullptr;
    applyCutline_ = input_->usesCutline() == 1;
    emit hasCutlineChanged(hasCutline());
    emit applyCutlineChanged(applyCutline_);
}

void Source::makeVectorSource(bool standalone, bool useRunningTask)
{
    // Created without a parent because this may run on a loading thread: an object with a parent
    // cannot be moved, and a parent must live on the same thread. It is therefore moved first and
    // parented after.
    auto* vector = new VectorSource(nullptr, useRunningTask);
    vector->moveToThread(thread());
    vector->setParent(this);
    vector->setSource(this);
    // The layers of a standalone file are not registered.
    if (!standalone) vector->registerLayers();
    vectorSource_ = vector;
    emit vectorSourceChanged(vectorSource_);
}

QString Source::computeUid() const
{
    const QString stamp = fileInfo_.lastModified().toString(QStringLiteral("yyyMMdd-hhmm"));
    // The canonical path resolves links, so a file opened through a link gets the same uid as the
    // file itself. The modification time makes the uid change when the file is written again
    // later.
    const QByteArray key = (fileInfo_.canonicalFilePath() + stamp).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Md5).toHex());
}

void Source::refreshImageStamp()
{
    // Signals connected here can arrive with no Input open; the old stamp then stays.
    if (!input_) return;
    const qint64 count = input_->isVector() ? VectorInput::changeCount(input_->vectorInput())
                                            : input_->changeCountSum();
    const QString stamp = QString::number(count);
    // One change can reach this several times, as ignoreAlphaChanged does through
    // transparencyChanged. Only a new count is announced, so the preview address moves once.
    if (stamp == imageStamp_) return;
    imageStamp_ = stamp;
    emit imageStampChanged(imageStamp_);
}

// --- task ----------------------------------------------------------------------------

SourceTask* Source::task() const { return owningSourceTask(parent()); }

SourceTaskOutput* Source::tiler() const
{
    // Null without an owning task as well as without an output, so callers need a single check.
    const SourceTask* owner = task();
    return owner ? owner->output() : nullptr;
}

void Source::showMessage(int type, const QString& message, const QString& title, const QString& details)
{
    if (errors_) errors_->requestShowMessage(type, message, title, details);
}

// --- file facts ---------------------------------------------------------------------

QString Source::filename() const { return fileInfo_.fileName(); }

QString Source::basename() const { return fileInfo_.completeBaseName(); }

// Without an Input both this and isVector are false, so "not raster" does not mean vector.
bool Source::isRaster() const { return input_ && !input_->isVector(); }

bool Source::isVector() const { return input_ && input_->isVector(); }

int Source::width() const { return input_ ? input_->width() : 0; }

int Source::height() const { return input_ ? input_->height() : 0; }

QString Source::humanFilesize() const
{
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    // Divides by 1024 until the value is below 1024 or the units run out: 500 gives "500.00
    // bytes", 1536 gives "1.50 KB", and anything past terabytes stays in TB.
    float value = static_cast<float>(fileSize_);
    QString unit = QStringLiteral("bytes");
    for (const char* next : units) {
        if (value < 1024.0f) break;
        value *= 1.0f / 1024.0f;
        unit = QString::fromLatin1(next);
    }
    return QString::number(value, 'f', 2) + QLatin1Char(' ') + unit;
}

// --- zoom range -----------------------------------------------------------------------

bool Source::setMinZoom(int minZoom)
{
    if (minZoom == minZoom_) return true;
    minZoom_ = minZoom;
    // A minimum above the maximum is lowered to it: with a maximum of 6, asking for 8 stores 6 and
    // returns false. The signal is still sent, so a control showing 8 can go back to 6.
    const bool fits = minZoom_ <= maxZoom_;
    if (!fits) minZoom_ = maxZoom_;
    writeZoomRange();
    emit minZoomChanged(minZoom_);
    return fits;
}

int Source::setMaxZoom(int maxZoom, bool quietMode)
{
    // The result is 0 when the value is taken or unchanged, 1 when it is taken with a warning and
    // 2 when it was raised to the minimum.
    if (maxZoom == maxZoom_) return 0;
    maxZoom_ = maxZoom;
    if (maxZoom_ < minZoom_) {
        // With a minimum of 5, asking for 3 leaves 3 in maxZoom_ for a moment, so this call sees 5
        // as a change, writes it and sends the signal. It cannot recurse further, since the value
        // now equals the minimum.
        setMaxZoom(minZoom_, false);
        return 2;
    }
    int result = 0;
    // Up to three levels past the native zoom pass silently: with a native maximum of 10, 13 is
    // accepted and 14 warns. The value is written either way. An unknown native zoom, 0 or less,
    // skips the check.
    if (!quietMode && nativeMaxZoom_ > 0 && maxZoom_ > nativeMaxZoom_ + 3) {
        showMessage(ErrorService::MessageWarning,
                    QStringLiteral("You set a max zoom too high!\nZoom over input data resolution will make no "
                                   "effect and output will grow unnecessarily.\n\nLower levels are over "
                                   "zoomed in a web client."));
        result = 1;
    }
    writeZoomRange();
    emit maxZoomChanged(maxZoom_);
    return result;
}

int Source::setMaxZoom(int maxZoom) { return setMaxZoom(maxZoom, false); }

void Source::writeZoomRange()
{
    if (!input_) return;
    // Both bounds at -1 mean that this input has no range of its own, so the Input's range is
    // removed instead of being set to -1.
    if (minZoom_ == -1 && maxZoom_ == -1) input_->unsetZoomRange();
    else input_->setZoomRange(ZoomRange{{ZoomValue::Absolute, minZoom_}, {ZoomValue::Absolute, maxZoom_}});
    refreshImageStamp();
}

void Source::modelReinit()
{
    // Reads the range from the Input without writing it back, so the fields are set directly and
    // not through setMinZoom and setMaxZoom.
    if (!input_) return;
    const Input::Prepared& prepared = input_->prepared();
    ZoomRange own;
    const bool explicitRange = input_->explicitZoomRange(&own) == 0;
    // Each bound is chosen on its own: with an explicit absolute minimum of 3 and a maximum of
    // another kind, the minimum is 3 and the maximum comes from the prepared range.
    const int minZoom = explicitRange && own.min.kind == ZoomValue::Absolute ? own.min.value : prepared.minZoom;
    const int maxZoom = explicitRange && own.max.kind == ZoomValue::Absolute ? own.max.value : prepared.maxZoom;
    if (minZoom != minZoom_) {
        minZoom_ = minZoom;
        emit minZoomChanged(minZoom_);
    }
    if (maxZoom != maxZoom_) {
        maxZoom_ = maxZoom;
        emit maxZoomChanged(maxZoom_);
    }
    // Updated without a signal; setMaxZoom uses the native maximum for its warning.
    nativeMinZoom_ = prepared.nativeMinZoom;
    nativeMaxZoom_ = prepared.nativeMaxZoom;
}

// --- plain setters ---------------------------------------------------------------------

void Source::setPreviewLoading(bool loading)
{
    if (loading == previewLoading_) return;
    previewLoading_ = loading;
    emit previewLoadingChanged(loading);
}

void Source::setViewerSource(ViewerSource* viewerSource)
{
    if (viewerSource == viewerSource_) return;
    // Only the pointer is replaced: the previous viewer source is not retired here, as the
    // destructor does with the current one.
    viewerSource_ = viewerSource;
    emit viewerSourceChanged(viewerSource_);
}

void Source::setIsThreadSafe(bool isThreadSafe) { isThreadSafe_ = isThreadSafe; }

void Source::setVisibilityIndex(int visibilityIndex)
{
    if (visibilityIndex == visibilityIndex_) return;
    visibilityIndex_ = visibilityIndex;
    emit visibilityIndexChanged(visibilityIndex_);
}

void Source::deleteSourceLayers()
{
    // Removes the layers but keeps the vector source itself; a raster input has none and is left
    // as it is.
    if (vectorSource_) vectorSource_->removeLayers();
}
