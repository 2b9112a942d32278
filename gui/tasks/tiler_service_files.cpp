// Task files, resetting a task and the application settings copied into the
// task's job.

#include <QFileInfo>
#include <QThread>

#include <memory>
#include <string>

#include "app/framework/detached_work.h"
#include "app/framework/file_chooser.h"
#include "app/messages/error_service.h"
#include "app/settings/settings_keys.h"
#include "app/settings/settings_service.h"
#include "job/base/atomic_file.h"
#include "job/tasks/task_file.h"
#include "job/validators.h"
#include "sources/inputs/loading/loading_thread_service.h"
#include "sources/inputs/list/source_service.h"
#include "tasks/task.h"
#include "tasks/tiler_service.h"

// What writing a task file on a worker hands back.
struct TilerService::TaskFileWrite {
    // Starts as a failure, so a record that was never filled in can't pass for a written file; 0
    // means success.
    int result = -1;
    // Filled on the worker and later swapped into the error service's own record, so the worker
    // never touches the shared one.
    ErrorInfo error;
};

namespace {

// Action codes given to the loading service; they have to be set before the load is started.
constexpr int kActionLoadTask = 2;
constexpr int kActionReset = 6;

// A function and not a constant, so that the text is translated at each call and follows the
// translator installed by then.
QString taskFileFilter() { return QObject::tr("Velmora Engine task (*.vlp)"); }

}  // namespace

// Without an error service the message is dropped silently, so callers needn't test for one.
void TilerService::message(int type, const QString& text, const QString& title) const
{
    if (ErrorService* errors = errorService()) errors->requestShowMessage(type, text, title);
}

// ---- saving --------------------------------------------------------------------------

QString TilerService::proposedBaseName() const
{
    // Tries the output, then the task's name, then the first input. An output of
    // "/maps/city.mbtiles" gives "city.mbtiles", while "/maps/city/" has an empty file name
    // because of its closing slash and falls through to the name.
    QString base = QFileInfo(output_).fileName();
    if (base.isEmpty()) base = name_;
    // The count is tested first, as input(0) needs at least one input. With no inputs either, the
    // result stays empty.
    if (base.isEmpty() && job_->inputCount() > 0)
        base = QFileInfo(QString::fromStdString(job_->input(0)->path())).fileName();
    return base;
}

// Asks for a path, turns the job into text and passes both to writeTaskText. It returns before the
// file is written; the outcome comes with taskFileWritten, which isn't emitted when the dialog is
// cancelled or a check here fails.
void TilerService::saveTask()
{
    SettingsService* settings = settingsService();
    ErrorService* errors = errorService();
    if (!settings || !errors || !task_) return;
    FileRequest request;
    request.mode = FileRequest::Mode::SaveFile;
    // What an existing file means is decided below, not by the dialog.
    request.confirmOverwrite = false;
    request.caption = tr("Save Velmora Engine task");
    request.startFolder = task_->sources()->uniqueFilePath(settings->tasksPath(), proposedBaseName(),
                                                           QStringLiteral("vlp"));
    request.nameFilter = taskFileFilter();
    const QStringList chosen = FileChooser::current().chooseModal(request);
    if (chosen.isEmpty() || chosen.first().isEmpty()) return;

    QString path = chosen.first();
    // Done before the test for an existing file, so that the test sees the final name: "roads"
    // becomes "roads.vlp" and "roads.v2" becomes "roads.v2.vlp".
    if (QFileInfo(path).suffix() != QLatin1String("vlp")) path += QStringLiteral(".vlp");
    // An existing task file is never overwritten.
    if (QFileInfo::exists(path)) {
        emit errors->showErrorMessage(ErrorService::MessageError, tr("File already exists"),
                                      tr("Please select a unique file"), QString());
        return;
    }
    // The text is made here, from the job as it is now (in memory only, the
    // numbers under the C locale of this thread); the file is written on a
    // worker, as a stalled share may hold the write.
    ErrorInfo* error = errors->coreError(false);
    std::string text;
    // Nonzero is a failure. The details were put into the service's core error, which is where
    // showCoreError finds them.
    if (TaskFile::toText(*job_, &text, error) != 0) {
        errors->showCoreError(QString(), ErrorService::ContextTaskSave);
        return;
    }
    // Remembered before the write has ended, so the folder is kept even if the write fails.
    settings->setLastTasksPath(QFileInfo(path).absolutePath());
    writeTaskText(path, std::move(text));
}

// The first function does the write and the second handles its result. The first captures copies
// of the path and text and no pointer to the service, so edits made to the job meanwhile can't
// reach the file.
void TilerService::writeTaskText(const QString& path, std::string text)
{
    runDetached(
        this,
        [file = path.toUtf8().toStdString(), text = std::move(text)] {
            auto written = std::make_shared<TaskFileWrite>();
            // The record has to be initialised before replaceFileContents may report into it.
            initError(&written->error);
            written->result = replaceFileContents(file, text, &written->error);
            return written;
        },
        [this, path](const std::shared_ptr<TaskFileWrite>& written) {
            // Looked up again when the result arrives, not carried over from saveTask, and tested
            // because it may be null.
            ErrorService* errors = errorService();
            if (written->result != 0 && errors) {
                // Puts the worker's error where showCoreError reads it; it must come before that
                // call.
                swapError(errors->coreError(false), &written->error);
                errors->showCoreError(QString(), ErrorService::ContextTaskSave);
            }
            // Emitted on success and failure alike, even with no error service to show the error.
            emit taskFileWritten(path, written->result == 0);
        });
}

bool TilerService::saveTaskAsk() { return true; }

// ---- loading and resetting ----------------------------------------------------------------

bool TilerService::loadTask(const QString& path)
{
    // The result tells only whether a load was handed to the loading service: false means no task
    // or a cancelled dialog. A file that turns out to be unreadable doesn't change a true already
    // returned.
    if (!task_) return false;
    QString file = path;
    // An empty path asks the user; a given path skips the dialog.
    if (file.isEmpty()) {
        FileRequest request;
        request.mode = FileRequest::Mode::ExistingFile;
        request.caption = tr("Load Velmora Engine task");
        if (SettingsService* settings = settingsService()) request.startFolder = settings->tasksPath();
        request.nameFilter = taskFileFilter() + QStringLiteral(";;") + tr("All files (*.*)");
        const QStringList chosen = FileChooser::current().chooseModal(request);
        if (chosen.isEmpty() || chosen.first().isEmpty()) return false;
        file = chosen.first();
    }
    LoadingThreadService* loading = task_->loading();
    // Action and path must both be in place before either call below, since neither call takes
    // them as arguments.
    loading->setAction(kActionLoadTask);
    loading->setProjectPath(file);
    // On the thread this object lives in, the loading service is started; a caller on another
    // thread runs loadTaskFile directly on its own thread.
    if (QThread::currentThread() == QObject::thread())
        loading->startLoading();
    else
        loading->loadTaskFile();
    return true;
}

void TilerService::reset()
{
    // Only starts the loading service with the reset action. The job itself is cleared in
    // resetFinalize.
    if (!task_) return;
    task_->loading()->setAction(kActionReset);
    task_->loading()->startLoading();
}

void TilerService::resetFinalize()
{
    // Leaves before resetting_ is raised, so a locked job can't leave the flag standing.
    if (jobLocked()) return;
    // Stays up while the job is cleared and initialised again, and has to be lowered on every path
    // added in between.
    resetting_ = true;
    job_->clear();
    forgetPreparation();
    init(false);
    resetting_ = false;
    // Written directly, so no retinaChanged goes out from here; updateRetinaCheckbox below brings
    // the page into line.
    retina_ = false;
    emit updateRetinaCheckbox(false);
    emit projectChanged();
}

void TilerService::listInvalidPaths()
{
    std::vector<std::string> paths;
    // Only a result of 1 leads to the message; any other value ends here without a word.
    if (job_->invalidInputPaths(&paths) != 1) return;
    QStringList lines;
    for (const std::string& path : paths) lines.append(QString::fromStdString(path));
    if (ErrorService* errors = errorService()) {
        errors->requestShowMessage(ErrorService::MessageWarning,
                                   tr("This task contains input file(s) with invalid paths, which were not "
                                      "loaded. You can fix these manually in the task file and load it again."),
                                   tr("Some files were not loaded"), lines.join(QLatin1Char('\n')));
    }
}

// The order matters: the application settings are copied into the job before its change count is
// taken as the saved one, so the copying doesn't make a freshly loaded task look edited.
// taskLoaded goes out last, when the loaded flag is already set.
void TilerService::finishTaskLoad()
{
    init(false);
    loadAppSettings(true);
    emit projectChanged();
    if (TilingJob* job = tiler()) setSavedChangeCount(job->changeCountSum());
    setTaskLoaded(true);
    emit taskLoaded();
}

// ---- application settings ---------------------------------------------------------------------

void TilerService::loadAppDefaults()
{
    // Each setting is compared first and written only where the job differs.
    SettingsService* settings = settingsService();
    if (!settings) return;
    int current = 0;
    const int wanted = settings->resampling();
    // A failed read counts as different. An unsupported choice falls back to bilinear; the job
    // then never equals the wanted code, so bilinear is simply written again at the next call.
    if (job_->resampling(&current) != 0 || current != wanted)
        job_->setResampling(isResamplingSupported(wanted) ? wanted : ResamplingBilinear);
    if (job_->overviewResampling() != settings->resamplingOverviews())
        job_->setOverviewResampling(settings->resamplingOverviews());
    if (job_->tileNaming() != settings->tilingScheme()) job_->setTileNaming(settings->tilingScheme());
    if (sparse() != settings->sparseOutput()) setSparse(settings->sparseOutput());
    // The job keeps an int and the settings a bool, so the int is reduced to zero or nonzero
    // before comparing.
    if ((job_->mbtilesCompatible() != 0) != settings->MBTilesCompatibility())
        job_->setMbtilesCompatible(settings->MBTilesCompatibility() ? 1 : 0);
    if ((job_->srsEpsg() != 0) != settings->srsSaveEpsg()) job_->setSrsEpsg(settings->srsSaveEpsg() ? 1 : 0);
}

void TilerService::copyEcwAndJpegSettings()
{
    // Not tested for null here: loadAppSettings and applyAppSettings check both the lock and the
    // service before calling.
    SettingsService* settings = settingsService();
    if (job_->ecwMaxMemoryPercent() != settings->ecwRamUsage()) job_->setEcwMaxMemoryPercent(settings->ecwRamUsage());
    if ((job_->jpegAllowLarge() != 0) != settings->jpegAllowLarge())
        job_->setJpegAllowLarge(settings->jpegAllowLarge() ? 1 : 0);
}

void TilerService::dropJobWatermark()
{
    // Testing the image covers text watermarks too, as setCustomWatermarkText stores its record as
    // the image as well.
    if (!job_->watermarkImage()) return;
    job_->unsetWatermarkImage();
    job_->unsetWatermarkOpacity();
    job_->unsetWatermarkText();
}

// Brings the job in line with the current settings, whether or not they changed; applyAppSettings
// copies only what changed. With force, the temporary folder is copied even when the system's one
// is in use.
void TilerService::loadAppSettings(bool force)
{
    if (jobLocked()) return;
    SettingsService* settings = settingsService();
    if (!settings) return;
    const QString key = settings->googleMapsAPIKey();
    // An empty key leaves the job's own key alone, unlike applyAppSettings, where a key changed to
    // empty is copied.
    if (!key.isEmpty()) job_->setGoogleMapsApiKey(key.toStdString());
    const std::string temp = settings->tempPath().toStdString();
    if ((!settings->useSystemTemp() || force) && job_->workDirectory() != temp) job_->setWorkDirectory(temp);
    copyEcwAndJpegSettings();
    // Dropped before the choice is read, so that with NoWatermark the job ends up without the
    // image it had.
    dropJobWatermark();
    const int use = settings->useWatermark();
    if (use == SettingsService::NoWatermark) return;
    // Both kinds come from the same record; for text, the setter also takes the words out of it.
    if (use == SettingsService::WatermarkImage)
        setCustomWatermarkImage(settings->watermarkImage());
    else
        setCustomWatermarkText(settings->watermarkImage());
    // Comes after dropJobWatermark, which may have unset the opacity.
    if (job_->watermarkOpacity() != settings->watermarkOpacity()) job_->setWatermarkOpacity(settings->watermarkOpacity());
}

void TilerService::applyAppSettings()
{
    if (jobLocked()) return;
    SettingsService* settings = settingsService();
    if (!settings) return;
    // Only settings whose keys are listed here are copied, so the job's other values stay as they
    // are.
    const QStringList changed = settings->changedKeys();
    const auto has = [&changed](const QString& key) { return changed.contains(key); };
    if (has(SettingsKeys::ecwRamUsage) || has(SettingsKeys::jpegAllowLarge)) copyEcwAndJpegSettings();
    if (has(SettingsKeys::googleMapsApiKey)) job_->setGoogleMapsApiKey(settings->googleMapsAPIKey().toStdString());
    // Either key can change the folder that tempPath gives, so both lead to the same copy.
    if (has(SettingsKeys::systemTemp) || has(SettingsKeys::tempPath)) job_->setWorkDirectory(settings->tempPath().toStdString());
    if (!settings->watermarkChanged()) return;
    const int use = settings->useWatermark();
    if (use == SettingsService::NoWatermark) {
        unsetCustomWatermark();
        // Needed separately, as unsetCustomWatermark removes the text and image but not the
        // opacity.
        job_->unsetWatermarkOpacity();
        return;
    }
    if (use == SettingsService::WatermarkText)
        setCustomWatermarkText(settings->watermarkImage());
    else
        setCustomWatermarkImage(settings->watermarkImage());
    if (has(SettingsKeys::watermarkOpacity)) job_->setWatermarkOpacity(settings->watermarkOpacity());
}

void TilerService::settingsUnsetAppLevel()
{
    // Takes back the values that loadAppSettings copies in, apart from the watermark, which has
    // its own unset calls.
    if (jobLocked()) return;
    job_->unsetEcwMaxMemoryPercent();
    job_->unsetJpegAllowLarge();
    job_->unsetGoogleMapsApiKey();
    job_->unsetWorkDirectory();
}

void TilerService::setCustomWatermarkText(std::shared_ptr<const WatermarkImage> record)
{
    if (jobLocked()) return;
    // The text must be read before the record is moved away below; after the move the pointer is
    // null and the text would come out empty. A null record gives an empty text.
    job_->setWatermarkText(record ? record->text : std::string());
    job_->setWatermarkImage(std::move(record));
}

void TilerService::setCustomWatermarkImage(std::shared_ptr<const WatermarkImage> record)
{
    if (jobLocked()) return;
    // Removes the text left by an earlier text watermark, so that the job holds only the image.
    job_->unsetWatermarkText();
    job_->setWatermarkImage(std::move(record));
}

void TilerService::unsetCustomWatermark()
{
    // The opacity is left alone; callers that want it gone call unsetWatermarkOpacity too.
    if (jobLocked()) return;
    job_->unsetWatermarkText();
    job_->unsetWatermarkImage();
}

void TilerService::setWatermarkOpacity(int percent)
{
    if (jobLocked()) return;
    job_->setWatermarkOpacity(percent);
}
void TilerService::unsetWatermarkOpacity()
{
    if (jobLocked()) return;
    job_->unsetWatermarkOpacity();
}
