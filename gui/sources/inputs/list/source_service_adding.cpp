// Turning files into inputs of the task: the checks before a file becomes a
// row and the offers made while adding. A loading
// thread may call insertInputSource: the file is opened on that thread and
// everything that touches the list, the questions included, is handed to
// the interface thread, the caller waiting for each hand-off.

#include <QDir>
#include <QFileInfo>

#include "app/framework/rich_text.h"
#include "app/messages/error_service.h"
#include "app/registry/service_manager.h"
#include "app/settings/settings_service.h"
#include "job/inputs/input.h"
#include "preview/sources/raster/gdal_source.h"
#include "preview/server/tile_server.h"
#include "preview/sources/base/viewer_source.h"
#include "sources/georef/georeferencer_service.h"
#include "sources/inputs/loading/interface_thread.h"
#include "sources/inputs/list/search_source_service.h"
#include "sources/inputs/list/source_service.h"
#include "sources/inputs/source/vector_source.h"
#include "sources/task/source_task.h"

namespace {

// An image of 4000 by 2750 has exactly this many pixels and brings no offer; one more pixel row
// does.
constexpr qint64 largeJpegPixels = 11000000;

}  // namespace

Source* SourceService::makeSource(const QString& filename, bool noTiler, bool quietMode, Input* input)
{
    auto* source = new Source();
    // openFile may run on a loading thread, but the Source has to live on the model's thread. The
    // move comes before setParent because Qt allows no parent on another thread, and an object
    // with a parent cannot be moved.
    source->moveToThread(thread());
    runOnThreadOf(this, [this, source] { source->setParent(this); });
    if (!source->openFile(filename, noTiler, quietMode, input)) {
        source->deleteLater();
        return nullptr;
    }
    // The maps belong to the interface thread. From here on the Source is registered though it is
    // not a row yet, so a caller that gives it up must go through removeSource.
    runOnThreadOf(this, [this, source] {
        byUid_.insert(source->uid(), source);
        byPath_.insert(source->fileInfo().canonicalFilePath(), source);
    });
    return source;
}

Source* SourceService::makeOpenedSource(const QString& filename, std::unique_ptr<Input> opened)
{
    auto* source = new Source(this);
    if (!source->openOpenedFile(filename, std::move(opened), false)) {
        source->deleteLater();
        return nullptr;
    }
    byUid_.insert(source->uid(), source);
    byPath_.insert(source->fileInfo().canonicalFilePath(), source);
    return source;
}

ViewerSource* SourceService::makeViewerSource(Source* source)
{
    if (!tileServer()) return nullptr;
    ViewerSource* preview = tileServer()->addSource(source, QString());
    if (auto* gdal = qobject_cast<GDALSource*>(preview); gdal && source->isRaster()) gdal->setSource(source);
    return preview;
}

bool SourceService::alreadyListed(const QString& filename, bool quietMode)
{
    // Canonical, so a link or a relative path to a listed file counts as the same file. The path
    // is resolved before the hand-off, and the lambda may hold references because the caller
    // waits.
    const QString canonical = QFileInfo(filename).canonicalFilePath();
    return runOnThreadOf(this, [&] {
        if (!byPath_.contains(canonical)) return false;
        if (!quietMode && errors())
            errors()->requestShowMessage(ErrorService::MessageWarning,
                                         tr("File '%1' is already added into the sources.").arg(plainToRichText(filename)),
                                         tr("File inserted"));
        return true;
    });
}

void SourceService::refuseInputSource(const QString& filename, bool quietMode, ErrorInfo& why)
{
    expectModelThread(this, "SourceService::refuseInputSource");
    if (filename.isEmpty() || !QFileInfo::exists(filename) || alreadyListed(filename, quietMode)) return;
    // What the loader's open said is swapped into the error service first, so that reportUnopened
    // can show the message as if the open had failed here.
    if (errors()) swapError(errors()->coreError(quietMode), &why);
    Source::reportUnopened(errors(), filename, quietMode);
}

bool SourceService::insertInputSource(const QString& filename, bool quietMode, Input* input)
{
    if (filename.isEmpty() || !QFileInfo::exists(filename)) return false;
    // Tested before makeSource, so a file found here is not opened or registered a second time.
    if (alreadyListed(filename, quietMode)) return false;
    Source* source = makeSource(filename, false, quietMode, input);
    if (!source) return false;
    const QString suffix = QFileInfo(filename).completeSuffix();
    if (suffix == QLatin1String("pdf")) source->setIsThreadSafe(false);
    if (suffix == QLatin1String("jpeg") || suffix == QLatin1String("jpg"))
        runOnThreadOf(this, [this, source, quietMode] { offerLargeJpeg(source, quietMode); });
    // The row comes at once; its preview follows from a worker.
    return runOnThreadOf(this, [this, source, quietMode] {
        // Without a tile server a raster can have no preview, so it is refused; other inputs still
        // become rows. The copy is needed because removeSource nulls its argument and the captured
        // pointer is const in this lambda.
        if (!tileServer() && source->isRaster()) {
            Source* dropped = source;
            removeSource(dropped);
            return false;
        }
        appendRow(source, nullptr);
        if (tileServer()) startPreview(source);
        // Asked before the dialogs: a loaded georeference can make correctGeoreference true and
        // spare the user the geolocation dialog.
        offerSavedGeoreference(source, quietMode);
        openGuidedDialogs(source, quietMode);
        return true;
    });
}

void SourceService::offerLargeJpeg(Source* source, bool quietMode)
{
    // Widened before multiplying: 50000 by 50000 is 2500000000, beyond the 2147483647 of a 32-bit
    // int.
    const qint64 pixels = qint64(source->width()) * qint64(source->height());
    if (quietMode || pixels <= largeJpegPixels || !settings() || !errors()) return;
    const QString title = tr("Large JPEG file detected");
    // While other settings changes are pending the user only gets advice, so the save() below does
    // not store them along.
    if (!settings()->changedKeys().isEmpty()) {
        errors()->requestShowMessage(ErrorService::MessageInfo,
                                    tr("We recommend enabling the 'Allow large JPEG' setting in global "
                                       "settings to optimize Velmora Engine for rendering large files."),
                                    title);
        return;
    }
    if (settings()->jpegAllowLarge()) return;
    const auto answer = errors()->raiseQuestion(
        tr("Enable the 'Allow large JPEG' setting to optimize Velmora Engine for rendering large files?"),
        title);
    if (answer != ErrorService::Yes) return;
    settings()->setJpegAllowLarge(true);
    settings()->save();
}

void SourceService::connectInput(Source* source, ViewerSource* preview)
{
    if (tilerService_) tilerService_->connectModelChanged(source);
    connect(source, &Source::georeferenceChanged, this, &SourceService::updateDetails);
    connect(source, &Source::epsgChanged, this, &SourceService::updateDetails);
    connect(source, &Source::bandsChanged, this, &SourceService::updateDetails);
    connect(source, &Source::transparencyChanged, this, &SourceService::updateDetails);
    connect(source, &Source::liveBoundsChanged, this, &SourceService::liveBoundsChanged);
    connect(source, &Source::nodataChanged, this, &SourceService::updateNoData);
    // insertInputSource passes null because the preview is made later; the overview checks are
    // then not connected here.
    if (preview) {
        connect(preview, &ViewerSource::needsOverviewChanged, this, &SourceService::checkCanShowImage);
        connect(preview, &ViewerSource::needsOverviewChanged, this, &SourceService::checkCanBuildImage);
    }
    connect(source, &Source::previewChanged, this, &SourceService::checkCanShowFootprint);
}

void SourceService::appendRow(Source* source, ViewerSource* preview)
{
    expectModelThread(this, "SourceService::insertInputSource");
    SearchSourceService* search = task_ ? task_->search() : nullptr;
    if (search) search->cancelSearch();
    beginInsertRows(QModelIndex(), 0, 0);
    connectInput(source, preview);
    // The list, the stale flag and both selection containers have to be complete before
    // endInsertRows, whose signal runs onRowsInserted at once. Without the stale flag rowOf would
    // answer one row too low: the input that was row 0 is now row 1. New inputs start selected,
    // and selected_ and selectedSet_ must hold the same inputs.
    sources_.prepend(source);
    rowTableStale_ = true;
    selected_.append(source);
    selectedSet_.insert(source);
    endInsertRows();
    if (sources_.size() == 1) setFirstSource(source);
}

void SourceService::insertOpenedSource(Source* source)
{
    source->setParent(this);
    byUid_.insert(source->uid(), source);
    byPath_.insert(source->fileInfo().canonicalFilePath(), source);
    appendRow(source, nullptr);
}

void SourceService::offerSavedGeoreference(Source* source, bool quietMode)
{
    auto* georeferencer = ServiceManager::instance()->get<GeoreferencerService>();
    if (!georeferencer || quietMode || !settings() || !settings()->offerGeoreferences() || !errors()) return;
    const int index = georeferencer->getAutosaveIndex(source);
    if (index == -1) return;
    const auto answer = errors()->raiseQuestion(
        tr("Would you like to load previously saved georeference data for file %1?").arg(plainToRichText(source->filename())));
    if (answer != ErrorService::Yes) return;
    // The georeferencer switches to this input only after a Yes, and has to know it before
    // loadAutosave.
    georeferencer->setSource(source);
    georeferencer->loadAutosave(index);
}

void SourceService::openGuidedDialogs(Source* source, bool quietMode)
{
    // Stays true when a dialog is asked for and is lowered at once otherwise. At most one dialog
    // is asked for: a missing georeference comes before a missing coordinate system.
    setLoadingSrcGeoData(true);
    if (quietMode)
        setLoadingSrcGeoData(false);
    else if (!source->correctGeoreference())
        emit openGeolocationDialog(source);
    else if (!source->correctSRS())
        emit openCoordinatesDialog(source);
    else
        setLoadingSrcGeoData(false);
}

bool SourceService::dropOutputFile(const QString& canonicalPath)
{
    if (!outputFile_) return false;
    // True means the file is the output file already and needs no opening; false means the place
    // is free, the old output file having been dropped if there was one.
    if (outputFile_->fileInfo().canonicalFilePath() == canonicalPath) return true;
    removeSource(outputFile_);
    emit outputFileChanged(nullptr);
    return false;
}
