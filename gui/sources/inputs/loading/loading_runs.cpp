// The runs of the loader, on its own thread. Every change of an
// interface-thread object goes through onUi, which waits for it.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "app/framework/rich_text.h"
#include "app/framework/special_file.h"
#include "app/framework/waiting_work.h"
#include "app/messages/error_service.h"
#include "app/utils/gdal_utils.h"
#include "app/utils/ogr_utils.h"
#include "job/base/waiting_files.h"
#include "job/inputs/dataset_files.h"
#include "job/tasks/task_file.h"
#include "job/tiling_job.h"
#include "render/sqlite/named_store_bound.h"
#include "preview/sources/base/viewer_source.h"
#include "sources/inputs/loading/loading_peers.h"
#include "sources/inputs/loading/loading_thread_service.h"

namespace {

bool holds(const TilingJob& job, const Input* input)
{
    for (int i = 0; i < job.inputCount(); ++i) {
        if (job.input(i) == input) return true;
    }
    return false;
}

}  // namespace

void LoadingThreadService::run()
{
    // A run may wait in the open of a file for good, and reach the services
    // when it ends: the program ends without freeing them under it.
    const WaitingWorkScope counted;
    switch (current_.action) {
    case AddFiles:
        addFiles(current_.urlList, false);
        break;
    case AddTilesets:
        addTilesets(current_.urlList, false);
        break;
    case ReadTaskFile:
        onUi([this] { peers().removeAllTilesetsFinish(); });
        readTaskFile();
        break;
    case RemoveSelected:
        onUi([this] { peers().removeSelectedInputs(); });
        break;
    case ClearMergeList:
        onUi([this] { peers().removeAllTilesetsFinish(); });
        break;
    case RemoveAll:
        onUi([this] { peers().removeAllInputs(false); });
        break;
    case Reset:
        onUi([this] {
            peers().removeAllTilesetsFinish();
            peers().removeAllInputs(true);
            peers().resetFinalize();
        });
        break;
    default:
        break;
    }
}

bool LoadingThreadService::addFiles(const QList<QUrl>& urls, bool inFolder)
{
    if (urls.isEmpty()) return false;
    onUi([this] { peers().clearSelection(); });
    const bool single = !inFolder && urls.size() == 1;
    const bool multiple = !inFolder && urls.size() > 1;
    const int initialRows = inFolder ? 0 : inputRows();
    bool folderMet = false;

    for (const QUrl& url : urls) {
        if (interrupted()) {
            if (!quitApp_ && !inFolder) rollBack(initialRows);
            return false;
        }
        const QString path = url.toLocalFile();
        const QFileInfo info(path);
        if (!info.exists()) continue;
        if (info.isDir()) {
            if (current_.appStart) continue;
            folderMet = true;
            const QList<QUrl> entries = walkFolder(path);
            if (!entries.isEmpty() && !addFiles(entries, true) && interrupted()) {
                if (!quitApp_ && !inFolder) rollBack(initialRows);
                return false;
            }
            continue;
        }
        if (info.suffix() == QLatin1String("vlp")) {
            if (!single) continue;
            if (!current_.appStart) {
                onUi([this] {
                    peers().showMessage(ErrorService::MessageInfo,
                                        QStringLiteral("To open a saved task, click the Options button (...) in "
                                                       "the top-right corner and select \"Open saved task\"."),
                                        QStringLiteral("Loading a task"), QString());
                });
                return false;
            }
            int workflow = -1;
            onUi([&] { workflow = peers().workflow(); });
            if (workflow != 0) return false;
            // A task file given at start-up: this run becomes a task-file run.
            current_.action = ReadTaskFile;
            current_.projectPath = info.absoluteFilePath();
            return readTaskFile();
        }
        // GDAL would wait for good in the open of a FIFO, named or beside the
        // file (a GeoTIFF's ".aux.xml"), and the loading could not end.
        const QString waiting = QString::fromStdString(waitingFileOf(path.toStdString()));
        const bool special = !waiting.isEmpty();
        // GDAL reads a tile set's description whole, in every open, and a
        // VRT's open may open its sources: before the file is tried, it and
        // the files it reads get the input's checks (a tile set past the
        // bound, a FIFO among a VRT's sources), and one refused is not
        // opened but refused, naming what refused it.
        ErrorInfo refusal;
        initError(&refusal);
        static const InputCheck bound = checkNamedStoreDescriptionBound;
        const bool refused = !special && refuseFilesBeforeOpening(path.toStdString(), bound, &refusal) != 0;
        if (!special && (refused || GDALUtils::canOpen(path) || OGRUtils::canOpen(path))) {
            insertFile(path, !single, refused ? &refusal : nullptr);
        } else if (!current_.appStart) {
            if (multiple || inFolder || folderMet) {
                failures_.append(special ? notRegularFileText(waiting) : path);
            } else {
                const QString message =
                    special ? notRegularFileRichText(waiting)
                            : tr("Could not open %1.\nPlease make sure you're trying to open a supported file format.")
                                  .arg(plainToRichText(path));
                onUi([this, message] { peers().showMessage(ErrorService::MessageError, message, QString(), QString()); });
            }
        }
    }

    onUi([this] { peers().refreshFirstSelected(); });
    const int added = inputRows() - initialRows;
    summarize(inFolder, folderMet, multiple, added);
    reportFailures(added);
    onUi([this] { peers().setWorkflow(1); });
    return true;
}

void LoadingThreadService::summarize(bool inFolder, bool folderMet, bool multiple, int added)
{
    if (inFolder || !(multiple || folderMet) || added <= 5) return;
    summaryTitle_ = tr("%1 files loaded.").arg(added);
    summaryMessage_ = tr("Loaded multiple files");
}

void LoadingThreadService::reportFailures(int added)
{
    if (current_.appStart || failures_.isEmpty()) return;
    const QString details = failures_.join(QLatin1Char('\n'));
    failures_.clear();
    onUi([this, added, details] {
        peers().showMessage(added == 0 ? ErrorService::MessageError : ErrorService::MessageWarning,
                            tr("Please make sure you're trying to open a supported format.\nThe following "
                               "files could not be opened:"),
                            QString(), details);
    });
}

void LoadingThreadService::insertFile(const QString& path, bool quietMode, ErrorInfo* refusal)
{
    TilingJob* job = nullptr;
    onUi([&] { job = peers().job(); });
    // Every open runs here, rasters and vector data alike, with a record of
    // its own; the job changes only on the interface thread, when the input
    // is appended. A file that does not open is refused there with what its
    // open said: the interface thread opens nothing.
    ErrorInfo opening;
    initError(&opening);
    if (refusal) swapError(&opening, refusal);
    std::unique_ptr<Input> opened = job && !refusal ? job->openInput(path.toStdString(), &opening) : nullptr;
    onUi([&] {
        if (!opened) {
            peers().refuseInputSource(path, quietMode, opening);
            return;
        }
        Input* input = job->appendInput(std::move(opened));
        if (!peers().insertInputSource(path, quietMode, input) && holds(*job, input)) job->removeInput(input);
    });
}

QList<QUrl> LoadingThreadService::walkFolder(const QString& path)
{
    QList<QUrl> entries;
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // A link back to a folder already listed would recurse without end.
    if (canonical.isEmpty() || walked_.contains(canonical)) return entries;
    walked_.insert(canonical);
    const QFileInfoList found =
        QDir(canonical).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : found) {
        const QString target = entry.canonicalFilePath();
        if (!target.isEmpty()) entries.append(QUrl::fromLocalFile(target));
    }
    return entries;
}

void LoadingThreadService::rollBack(int initialRows)
{
    onUi([this, initialRows] { peers().rollBackInputs(peers().inputRows() - initialRows); });
}

void LoadingThreadService::addTilesets(const QList<QUrl>& urls, bool inFolder)
{
    if (urls.isEmpty()) return;
    const bool quiet = inFolder || urls.size() > 1;
    onUi([this] { peers().unselectAllTilesets(); });
    for (const QUrl& url : urls) {
        const QString path = url.toLocalFile();
        const QFileInfo info(path);
        // A FIFO or device goes on too: the merge list refuses it, naming it.
        const bool special = isSpecialFile(path);
        if (info.isFile() || special) {
            // Opened here: SQLite may wait on a file beside it. The preview
            // reads the description: one past the bound is refused unopened.
            const QString refusal = special ? QString() : tileSetBoundText(path);
            ViewerSource* opened = special || !refusal.isEmpty() ? nullptr : peers().openTileset(path);
            bool added = false;
            if (!onUi([&] { added = peers().addTileset(path, quiet, opened, refusal); }) && opened)
                opened->deleteLater();
            const QString why = added || !refusal.isEmpty() ? refusal : waitingTileSetText(path);
            if (!added) failures_.append(why.isEmpty() ? path : why);
        } else if (info.isDir()) {
            addTilesets(walkFolder(path), true);
        }
    }
    if (!failures_.isEmpty() && urls.size() > 1) {
        const QString details = failures_.join(QLatin1Char('\n'));
        onUi([this, details] {
            peers().showMessage(peers().mergeRows() > 0 ? ErrorService::MessageWarning : ErrorService::MessageError,
                                tr("Please make sure you're trying to open a supported format. The merging "
                                   "utility currently supports only raster MBTiles tilesets.\nThe following "
                                   "tilesets could not be opened:"),
                                QString(), details);
        });
    }
    failures_.clear();
    onUi([this] { peers().setWorkflow(2); });
}

bool LoadingThreadService::loadTaskFile()
{
    return readTaskFile();
}

bool LoadingThreadService::readTaskFile()
{
    const QString path = current_.projectPath;
    // A FIFO, a device or a huge file is refused before it is opened; the
    // task starts over as after any file that cannot be read.
    ErrorInfo refusal;
    initError(&refusal);
    if (TaskFile::checkTaskFile(path.toStdString(), &refusal) != 0) {
        onUi([&] { peers().showTaskFileError(refusal); });
        current_.action = Reset;
        resetAfterTaskFile(false);
        return false;
    }
    onUi([this, path] {
        peers().setTaskLoaded(false);
        peers().setLastTasksPath(QFileInfo(path).absolutePath());
        peers().removeAllInputs(true);
    });

    // The file is read into a fresh job, here; the task's job is untouched
    // until the output settings take the new one on the interface thread.
    std::unique_ptr<TilingJob> fresh = TilingJob::create();
    onUi([&] {
        if (TilingJob* current = peers().job()) fresh->copyApplicationOptions(*current);
    });
    fresh->setLoadingInterruptCallback([this] { return interrupted() ? 1 : 0; });
    // GDAL reads a tile set's description whole: one the task names past the
    // bound is refused, named, before it is opened.
    fresh->setInputCheck(checkNamedStoreDescriptionBound);
    ErrorInfo error;
    initError(&error);
    if (::readTaskFile(*fresh, path.toStdString(), &error) != 0) {
        if (interrupted()) {
            if (!quitApp_) resetAfterTaskFile(false);
            return false;
        }
        onUi([&] { peers().showTaskFileError(error); });
        current_.action = Reset;
        resetAfterTaskFile(false);
        return false;
    }
    TilingJob* job = fresh.get();
    onUi([&] { peers().adoptJob(std::move(fresh)); });
    return insertTaskInputs(job);
}

bool LoadingThreadService::insertTaskInputs(TilingJob* job)
{
    std::vector<Input*> records;
    for (int i = 0; i < job->inputCount(); ++i) records.push_back(job->input(i));
    for (Input* record : records) {
        if (interrupted()) {
            if (!quitApp_) resetAfterTaskFile(true);
            return false;
        }
        const QString path = QString::fromStdString(record->path());
        onUi([&] {
            // A record that becomes no row (a file named twice) leaves the
            // job and is reported with the paths that failed to open.
            if (!peers().insertInputSource(path, true, record) && holds(*job, record)) {
                job->addInvalidInputPath(record->path());
                job->removeInput(record);
            }
        });
    }
    onUi([this] { peers().refreshFirstSelected(); });
    for (int i = 0; i < job->outputLayerCount(); ++i) {
        if (interrupted()) {
            if (!quitApp_) resetAfterTaskFile(false);
            return false;
        }
        onUi([&] { peers().loadOutputLayer(job->outputLayer(i)); });
    }
    onUi([this] {
        peers().setWorkflow(1);
        peers().finishTaskLoad();
    });
    return true;
}

void LoadingThreadService::resetAfterTaskFile(bool refreshSelection)
{
    onUi([this, refreshSelection] {
        peers().removeAllInputs(true);
        if (refreshSelection) peers().refreshFirstSelected();
        peers().resetFinalize();
    });
}
