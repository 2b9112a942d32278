/*
 * Runs the queued tasks one at a time and shows them as a list model. Tasks enter at row 0, so the
 * queue works upwards from the bottom, and the rows above lastStarted_ are still waiting. resume()
 * picks the next task, startProcessing() or startUpload() hands it to the render, merge or push
 * service, and the handlers of the stage's end fill the report and call endTask(), which frees the
 * running place and schedules resume() again. The pointers active_, options_, running_ and
 * lastStarted_ may all refer to listed tasks, so an insertion or removal has to keep them and
 * runningRow_ in step.
 */
#include "tasks/tasks_service.h"

#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include "app/framework/detached_work.h"
#include "app/framework/rich_text.h"
#include "app/framework/special_file.h"
#include "app/messages/error_service.h"
#include "app/pages/page_history_service.h"
#include "app/registry/service_manager.h"
#include "cloud/cloud_push_service.h"
#include "job/tiling_job.h"
#include "preview/sources/packages/tile_set_check.h"
#include "sources/georef/georeferencer_service.h"
#include "tasks/render_service.h"
#include "tasks/task_report.h"
#include "tasks/tiler_service.h"

namespace {

// The texts are filled in two steps: withError() puts in the error description, which
// TaskReport::fillSection() doesn't know, and fillSection() then replaces the times, the file name
// and the cloud.
const char* const kProcessingSucceeded =
    "- processing successful<br>- started: <start_time><br>- finished: <end_time><br>"
    "- output file name: <output_filename>";
const char* const kProcessingFailed =
    "- processing not successful<br>- error description: <error_msg><br>- started: <start_time><br>"
    "- finished: <end_time><br>- output file name: <output_filename>";
const char* const kUploadSucceeded =
    "- destination: <cloud_type><br>- upload successful<br>- started: <start_time><br>"
    "- finished: <end_time><br>- file name: <output_filename>";
const char* const kUploadFailed =
    "- destination: <cloud_type><br>- upload not successful<br>- error description: <error_msg><br>"
    "- started: <start_time><br>- finished: <end_time><br>- file name: <output_filename>";

// The message goes in as it is and the result is rich text, so a caller has to escape outside text
// with plainToRichText() beforehand.
QString withError(const char* pattern, const QString& message)
{
    return QString::fromLatin1(pattern).replace(QStringLiteral("<error_msg>"), message);
}

QString timestampNow() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); }

// The path an output will have, with links and ".." resolved as far as the
// folders exist, so that two spellings of one file compare equal.
QString canonicalOutput(const QString& path)
{
    if (path.isEmpty()) return QString();
    const QFileInfo info(path);
    if (info.exists()) return info.canonicalFilePath();
    // canonicalFilePath() gives nothing for a file not written yet, so the folder is resolved and
    // the name put back. If "/link" leads to "/data", then "/link/a.mbtiles" becomes
    // "/data/a.mbtiles". When the folder is missing too, the path is only tidied as text.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : QDir(folder).filePath(info.fileName());
}

bool defaultOpener(const QUrl& url) { return QDesktopServices::openUrl(url); }

}  // namespace

TasksService::TasksService(QObject* parent) : QAbstractListModel(parent), urlOpener_(defaultOpener) {}

TasksService::~TasksService() = default;

// --- model -----------------------------------------------------------------

int TasksService::rowCount(const QModelIndex&) const { return static_cast<int>(tasks_.size()); }

QHash<int, QByteArray> TasksService::roleNames() const
{
    return {{Qt::DisplayRole, "display"},     {TypeRole, "type"},
            {StatusRole, "status"},           {StatusCodeRole, "statuscode"},
            {ProcessingRole, "processing"},   {UploadRole, "upload"},
            {OptionsRole, "options"}};
}

QVariant TasksService::displayText(const Task* task) const
{
    switch (task->workflow()) {
    case Task::Rendering: return QFileInfo(task->tiler()->output()).fileName();
    case Task::Merging: return task->merger()->outputFilename();
    case Task::Uploading: return task->tilesetTitle();
    case Task::None: return QStringLiteral("N/A");
    default: return QVariant();
    }
}

QVariant TasksService::typeText(const Task* task) const
{
    switch (task->workflow()) {
    case Task::Rendering:
        return tr("%1 tiles").arg(task->tiler()->vectorConversion() ? QStringLiteral("Vector")
                                                                     : QStringLiteral("Raster"));
    case Task::Merging: return QStringLiteral("Merge tilesets");
    case Task::Uploading: return QStringLiteral("Upload tileset");
    case Task::None: return QStringLiteral("N/A");
    default: return QVariant();
    }
}

QVariant TasksService::processingText(const Task* task) const
{
    switch (task->workflow()) {
    case Task::None: return QStringLiteral("N/A");
    case Task::Rendering:
    // A negative percentage is shown as 0.
    case Task::Merging: return tr("%1%").arg(std::max(0, task->processingProgress()));
    case Task::Uploading: return QStringLiteral("-");
    default: return QVariant();
    }
}

QVariant TasksService::uploadText(const Task* task) const
{
    switch (task->workflow()) {
    case Task::None: return QStringLiteral("N/A");
    case Task::Rendering:
    case Task::Merging:
        // A dash means that no upload is wanted, as opposed to 0%, which is an upload that has not
        // moved yet.
        if (!task->uploadPending()) return QStringLiteral("-");
        return tr("%1%").arg(task->uploadingProgress());
    case Task::Uploading: return tr("%1%").arg(task->uploadingProgress());
    default: return QVariant();
    }
}

QVariant TasksService::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return QVariant();
    const Task* task = tasks_.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return displayText(task);
    case TypeRole: return typeText(task);
    case StatusRole: {
        const QString text = Task::statusText(task->status());
        // An unknown status gives an invalid value rather than an empty text, so the view sees no
        // data for the role.
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    case StatusCodeRole: return static_cast<uint>(task->status());
    case ProcessingRole: return processingText(task);
    case UploadRole: return uploadText(task);
    case OptionsRole: return task == options_;
    default: return QVariant();
    }
}

bool TasksService::setData(const QModelIndex& index, const QVariant&, int role)
{
    // The value written is ignored: writing OptionsRole to a row makes that row's task the options
    // task. It can't be cleared this way, only moved to another row.
    if (role != OptionsRole || !index.isValid() || index.row() >= rowCount()) return false;
    setOptions(tasks_.at(index.row()));
    return true;
}

int TasksService::rowOf(const Task* task) const
{
    // Null and a task outside the list both give -1, which the callers use as the test for being
    // listed. The const_cast is there because the list holds non-const pointers; nothing is
    // changed through it.
    return task ? static_cast<int>(tasks_.indexOf(const_cast<Task*>(task))) : -1;
}

void TasksService::emitRowChanged(const Task* task, const QList<int>& roles)
{
    const int row = rowOf(task);
    // A task reports changes from its creation on, before it is queued; such a task has no row,
    // and nothing is announced.
    if (row < 0) return;
    emit dataChanged(index(row), index(row), roles);
}

// --- services and queries --------------------------------------------------

Task* TasksService::active() const { return active_; }

int TasksService::maxThreads() const { return availableThreadCount(); }

// Looks the services up once, so they have to be registered before this is called. A service not
// found stays null, and the code using it tests for that.
void TasksService::initServices()
{
    const ServiceManager* registry = ServiceManager::instance();
    renderService_ = registry->get<RenderService>();
    cloudPushService_ = registry->get<CloudPushService>();
    errorService_ = registry->get<ErrorService>();
    georeferencerService_ = registry->get<GeoreferencerService>();
    if (renderService_) {
        // setRunning() announces the task before resume() starts it, so the render service holds
        // the right task when startRender() is called. It is told null when the task ends.
        connect(this, &TasksService::runningChanged, renderService_, &RenderService::setTask);
        connect(renderService_, &RenderService::renderingFinished, this, &TasksService::onProcessingFinished);
        connect(renderService_, &RenderService::renderingFailed, this, &TasksService::onProcessingFailed);
    }
    threads_ = availableThreadCount();
}

// An empty opener brings back the default one, so urlOpener_ can be called without a test.
void TasksService::setUrlOpener(UrlOpener opener) { urlOpener_ = opener ? std::move(opener) : defaultOpener; }

bool TasksService::canEnqueue()
{
    // Waiting tasks stand above the running one, so the running row equals their number. Running
    // at row 2 means that rows 0 and 1 wait, and a third is refused. While nothing runs there is
    // no limit.
    if (!running_ || std::max(runningRow_, 0) < 2) return true;
    if (errorService_)
        errorService_->requestShowMessage(
            ErrorService::MessageWarning,
            tr("You have reached the limit of queued tasks. Once the task that is being processed is "
               "finished, you will be able to create a new one."),
            tr("Queued tasks limit reached"));
    return false;
}

bool TasksService::newTask(bool notify)
{
    if (!canEnqueue()) return false;
    auto* task = new Task(this);
    // The task is the context object of both connections, so they end with it and the captured
    // pointer isn't used after its deletion.
    connect(task, &Task::statusChanged, task,
            [this, task] { emitRowChanged(task, {StatusRole, StatusCodeRole}); });
    connect(task, &Task::workflowChanged, task, [this, task] { emitRowChanged(task, {TypeRole}); });
    if (threads_ != availableThreadCount()) task->tiler()->setThreads(threads_);
    setActive(task);
    if (notify) emit taskCreated();
    return true;
}

void TasksService::setActive(Task* task)
{
    if (task == active_) return;
    GeoreferencerService* georeferencer = georeferencerService_;
    // Null for the signal and the slot cuts whatever links these sources to the georeferencer.
    // Otherwise a selection in the task just left would still change the georeferencer's input.
    if (active_ && georeferencer) disconnect(active_->sources(), nullptr, georeferencer, nullptr);
    active_ = task;
    // The georeferencer works on the first selected input of the task being edited.
    if (task && georeferencer)
        connect(task->sources(), &SourceServiceInterface::firstSelectedChanged, georeferencer,
                &GeoreferencerService::setSource);
    emit activeChanged(task);
}

void TasksService::setOptions(Task* task)
{
    if (task == options_) return;
    Task* previous = options_;
    options_ = task;
    // Both rows are announced after options_ has changed, so a view reading them again finds false
    // in the old row and true in the new one.
    emitRowChanged(previous, {OptionsRole});
    emitRowChanged(task, {OptionsRole});
    emit optionsChanged(task);
}

void TasksService::enqueueActiveTask()
{
    if (!active_) return;
    // A task queued again after editing may carry results of its earlier run, which are cleared
    // before it waits anew.
    if (active_->edited()) active_->resetProcessing();
    // Once queued, the task has a new place, and the one noted when editing began must not be used
    // to bring it back.
    if (editedPlace_.task == active_) editedPlace_ = EditedPlace();
    beginInsertRows(QModelIndex(), 0, 0);
    tasks_.prepend(active_);
    // The new row 0 pushes the running task down, for example from row 1 to row 2. This happens
    // before endInsertRows(), so views reading the model then find the number right.
    if (runningRow_ >= 0) ++runningRow_;
    endInsertRows();
    emit rowsChanged();
    scheduleResume();
}

void TasksService::removeTask(Task* task)
{
    if (!task) return;
    // The running task belongs to the service working on it, so it can't be removed; it has to be
    // cancelled and ended first.
    if (task == running_) return;
    const int row = rowOf(task);
    if (row >= 0) {
        // The mark moves to the next older row so that the waiting tasks stay the ones above it.
        // With rows C, B, A and B started last, removing B marks A, and C is still next. If the
        // marked row was the last one, null makes resume() begin at the bottom.
        if (task == lastStarted_) lastStarted_ = row + 1 < tasks_.size() ? tasks_.at(row + 1) : nullptr;
        beginRemoveRows(QModelIndex(), row, row);
        // An edited task only leaves the list: it stays the active one and is not deleted below,
        // since the pages are working on it.
        if (task == active_ && !task->edited()) setActive(nullptr);
        if (task == options_) setOptions(nullptr);
        tasks_.removeAt(row);
        // Rows below the removed one move up, so the running row is lowered if it was among them.
        if (row < runningRow_) --runningRow_;
        endRemoveRows();
        emit rowsChanged();
    } else if (task == active_ && !task->edited()) {
        setActive(nullptr);
    }
    // Deletion waits for the event loop, so a signal handler of the task that is still on the
    // stack can finish.
    if (!task->edited()) task->deleteLater();
}

void TasksService::removeActiveTask()
{
    if (!active_) return;
    // A task taken back from the list returns there when its editing is given up; a new one never
    // queued is removed for good.
    if (active_->edited() && editedPlace_.task == active_) {
        restoreEdited(active_);
        return;
    }
    removeTask(active_);
}

// A task taken back for editing and left without queueing returns to the
// list as it was: a pending task among the pending rows, a started one at
// its place among the started rows.
void TasksService::restoreEdited(Task* task)
{
    const EditedPlace place = editedPlace_;
    // The note is cleared first, so the signals sent below don't find a stale place for this task.
    editedPlace_ = EditedPlace();
    int row = static_cast<int>(tasks_.size());
    // The older tasks are noted nearest first, and the task goes directly above the first one
    // still listed. If none is left, it goes to the bottom.
    for (Task* older : place.olderTasks) {
        if (rowOf(older) >= 0) {
            row = rowOf(older);
            break;
        }
    }
    const int lastStartedRow = rowOf(lastStarted_);
    // A waiting task must not land below the task started last: resume() only moves upwards from
    // there and would never reach it.
    if (!place.started && lastStartedRow >= 0) row = std::min(row, lastStartedRow);
    beginInsertRows(QModelIndex(), row, row);
    tasks_.insert(row, task);
    if (runningRow_ >= 0 && row <= runningRow_) ++runningRow_;
    // Back at or above the last started row, a started task becomes the mark itself; otherwise
    // resume() would take it for a waiting one and run it again. With B edited out of C, B, A the
    // mark is on A, and B returning to row 1 takes it back.
    if (place.started && (!lastStarted_ || row <= lastStartedRow)) lastStarted_ = task;
    endInsertRows();
    emit rowsChanged();
    task->restoreId(place.id);
    task->setEdited(false);
    task->tiler()->setWasRendering(place.wasRendering);
    setActive(nullptr);
    // A waiting task that came back may be the next to run, while a started one gives the queue
    // nothing to do.
    if (!place.started) scheduleResume();
}

void TasksService::removeOptionsTask()
{
    if (!options_ || !errorService_) return;
    // The name is read before the question is asked, and options_ is tested again afterwards,
    // because the task chosen may have changed while the question was open.
    const QString name = displayText(options_).toString();
    const ErrorService::UserAnswer answer = errorService_->raiseQuestion(
        tr("Do you want to remove the task \"%1\" from the list? This won't affect any data on your drive.")
            .arg(plainToRichText(rowOf(options_) >= 0 ? name : QString())),
        tr("Remove task"), ErrorService::MessageQuestion, ErrorService::ButtonLeft, QStringLiteral("YES"),
        QStringLiteral("NO"), ErrorService::MessageDefault);
    // Closing the question is no consent: only Yes removes.
    if (answer == ErrorService::Yes && options_) removeTask(options_);
}

// The page history opens the input page of a workflow by its number.
static_assert(int(Task::Rendering) == PageHistoryService::RenderingWorkflow &&
              int(Task::Merging) == PageHistoryService::MergingWorkflow &&
              int(Task::Uploading) == PageHistoryService::UploadingWorkflow);

void TasksService::editOptionsTask()
{
    // Editing ends in a task queued again, so it is subject to the same limit as a new one. The
    // running task can't be edited.
    if (!options_ || options_ == running_ || !canEnqueue()) return;
    Task* task = options_;
    const int row = rowOf(task);
    // The place, the identifier and the rendering flag are noted before the calls below change
    // them; restoreEdited() needs the old values.
    EditedPlace place;
    place.task = task;
    const int lastStartedRow = rowOf(lastStarted_);
    // Rows at or below the last started one have been run. This is worked out before removeTask(),
    // which may move the mark.
    place.started = row >= 0 && lastStartedRow >= 0 && row >= lastStartedRow;
    for (int older = row + 1; row >= 0 && older < tasks_.size(); ++older) place.olderTasks.append(tasks_.at(older));
    place.id = task->id();
    place.wasRendering = task->tiler()->wasRendering();
    task->tiler()->loadAppSettings(false);
    setActive(task);
    // The edited flag has to be set before removeTask() at the end, or that call would clear the
    // active task and delete it.
    task->setEdited(true);
    task->renewId();
    if (auto* pages = ServiceManager::instance()->get<PageHistoryService>()) pages->edit(task->workflow());
    task->tiler()->setWasRendering(false);
    // A task that was not in the list has no place to return to, so an empty note is kept for it.
    editedPlace_ = row >= 0 ? place : EditedPlace();
    removeTask(task);
}

void TasksService::loadTask()
{
    // Loading is for a task that has no workflow yet; one with a kind already chosen is left as it
    // is.
    if (active_ && active_->workflow() == Task::None) active_->tiler()->loadTask(QString());
}

QString TasksService::optionsTaskReport() const { return options_ ? options_->reportText() : QString(); }

void TasksService::openOutputFolder()
{
    if (!options_ || options_->workflow() == Task::None) return;
    QString folder;
    switch (options_->workflow()) {
    case Task::Rendering: folder = options_->tiler()->outputDestination(); break;
    case Task::Merging: folder = options_->merger()->outputDestination(); break;
    case Task::Uploading: folder = options_->sources()->outputDir(); break;
    default: break;
    }
    // An empty path takes the same way as a folder deleted since the task was set up: a message
    // instead of an attempt to open it.
    if (folder.isEmpty() || !QFileInfo::exists(folder)) {
        if (errorService_)
            errorService_->requestShowMessage(
                ErrorService::MessageError,
                tr("The folder <i>%1</i> can't be opened. It no longer exists.").arg(plainToRichText(folder)));
        return;
    }
    urlOpener_(QUrl::fromLocalFile(folder));
}

int TasksService::checkOutput(const QString& path)
{
    struct Answer {
        bool missing = true;
        bool holdsTiles = false;
        QString refusal;
    };
    // The caller gets the number at once and the answer later through outputChecked() with the
    // same number. A new check doesn't cancel an older one, so a listener compares numbers to drop
    // late answers.
    const int ticket = ++lastOutputCheck_;
    runDetached(
        this,
        [path] {
            Answer answer;
            answer.missing = path.isEmpty() || !QFileInfo::exists(path);
            if (answer.missing) return answer;
            // A FIFO in the output's place is an output replaced, as before;
            // one beside it (its journal) is named.
            if (!isSpecialFile(path)) answer.refusal = waitingTileSetText(path);
            // Tiles are looked for only when nothing speaks against the path; with a refusal the
            // answer says that it holds none.
            answer.holdsTiles = answer.refusal.isEmpty() && holdsPreviewTiles(path);
            return answer;
        },
        [this, ticket](Answer answer) { emit outputChecked(ticket, answer.missing, answer.holdsTiles, answer.refusal); });
    return ticket;
}

bool TasksService::hasUploadToCloud(int cloud) const
{
    return std::any_of(tasks_.cbegin(), tasks_.cend(),
                       [cloud](const Task* task) { return task->uploadPending() && task->cloud() == cloud; });
}

// The rows above the running task are the waiting ones. While nothing runs the row is -1, and the
// answer is false even if the list has tasks.
bool TasksService::hasPendingTasks() const { return runningRow_ > 0; }

void TasksService::setThreads(int threads)
{
    if (threads == threads_) return;
    // While a task runs, the change is not taken. The signal below is sent all the same with the
    // old number, so a control showing the new one can go back.
    if (!running_) {
        for (Task* task : tasks(ListedTasks)) task->tiler()->setThreads(threads);
        threads_ = threads;
    }
    emit threadsChanged(threads_);
}

void TasksService::setQueueMessage(const QString& queueMessage)
{
    if (queueMessage == queueMessage_) return;
    queueMessage_ = queueMessage;
    emit queueMessageChanged(queueMessage);
}

QList<Task*> TasksService::tasks(int flags) const
{
    QList<Task*> selected;
    // The list as a whole takes precedence over its waiting part when both flags are given. The
    // waiting part is rows 0 to just above the running one, so with the running task at row 2 it
    // holds two tasks.
    if (flags & ListedTasks) {
        selected = tasks_;
    } else if ((flags & PendingTasks) && runningRow_ > 0) {
        selected = tasks_.mid(0, runningRow_);
    }
    // The running task's job belongs to its render: settings never reach it.
    if ((flags & (ListedTasks | ActiveTask)) && active_ && active_ != running_) selected.append(active_);
    return selected;
}

// A failed task comes before a finished one, and within each group the newest wins because the
// list starts with it. With neither, the running task is taken, then the one being edited.
Task* TasksService::taskForReport() const
{
    for (Task* task : tasks_) {
        if (task->status() == Task::StateProcessingError || task->status() == Task::StateUploadingError)
            return task;
    }
    for (Task* task : tasks_) {
        if (task->status() == Task::StateFinished) return task;
    }
    return running_ ? running_ : active_;
}

// --- running the queue -----------------------------------------------------

void TasksService::scheduleResume() { QTimer::singleShot(0, this, &TasksService::resume); }

void TasksService::connectRunning(Task* task)
{
    // The services are shared by the tasks, so just the running one may listen to them. The
    // connections are collected here for disconnectRunning() to cut when the task gives up its
    // place.
    auto& c = runningConnections_;
    if (renderService_) {
        c.append(connect(renderService_, &RenderService::doneChanged, task, &Task::setProcessingDone));
        c.append(connect(renderService_, &RenderService::totalChanged, task, &Task::setProcessingTotal));
    }
    c.append(connect(task, &Task::processingProgressChanged, this, &TasksService::updateRunningProgress));
    // A merge ends for the queue once its result's preview is taken.
    c.append(connect(task->merger(), &MergeTilesService::resultReady, this, &TasksService::onProcessingFinished));
    c.append(connect(task->merger(), &MergeTilesService::mergeFailed, this, &TasksService::onProcessingFailed));
    if (cloudPushService_) {
        c.append(connect(cloudPushService_, &CloudPushService::progressValueChanged, task, &Task::setUploadingDone));
        c.append(connect(cloudPushService_, &CloudPushService::progressToChanged, task, &Task::setUploadingTotal));
    }
    c.append(connect(task, &Task::uploadingProgressChanged, this, &TasksService::updateRunningProgress));
}

void TasksService::disconnectRunning(Task*)
{
    for (const QMetaObject::Connection& connection : runningConnections_) disconnect(connection);
    runningConnections_.clear();
}

void TasksService::setRunning(Task* task)
{
    if (task == running_) return;
    // The old task's connections go before the new ones are made, so one progress signal can't
    // reach two tasks. The signal comes last, when running_ and its row already agree.
    if (running_) disconnectRunning(running_);
    running_ = task;
    runningRow_ = task ? rowOf(task) : -1;
    if (task) connectRunning(task);
    emit runningChanged(task);
}

// The other listed task that writes the output this render would write.
QString TasksService::otherTaskWithOutput(const Task* task) const
{
    const QString output = canonicalOutput(task->tiler()->output());
    if (output.isEmpty()) return QString();
    for (const Task* other : tasks_) {
        if (other == task) continue;
        // An upload only reads its file and can't collide. Finished tasks are compared as well, as
        // long as they are in the list, so their results aren't overwritten.
        const QString path = other->workflow() == Task::Rendering || other->workflow() == Task::Merging
                                 ? TaskReport(*other).outputFilePath()
                                 : QString();
        if (!path.isEmpty() && canonicalOutput(path) == output) return displayText(other).toString();
    }
    return QString();
}

// False means that the task ended before any work began, with its report and status already set;
// the caller then has to call endTask(), since no service will signal an end.
bool TasksService::startProcessing(Task* task)
{
    task->setProcessingStart(timestampNow());
    if (task->workflow() == Task::Rendering) {
        const QString other = otherTaskWithOutput(task);
        if (!other.isEmpty()) {
            task->setProcessingEnd(timestampNow());
            task->setReportSection(Task::SectionProcessingStatus,
                                   withError(kProcessingFailed,
                                             tr("The output %1 is the output of the task %2 in the list.")
                                                 .arg(plainToRichText(task->tiler()->output()),
                                                      plainToRichText(other))));
            task->setStatus(Task::StateProcessingError);
            return false;
        }
    }
    // The status is set before the service starts, so progress arriving during the start already
    // finds the processing state in updateRunningProgress().
    task->setStatus(Task::StateProcessing);
    if (task->workflow() == Task::Rendering) {
        if (renderService_) renderService_->startRender();
    } else {
        task->merger()->startMerge();
    }
    return true;
}

void TasksService::resume()
{
    // Several calls may be waiting in the event loop, so an extra one has to do nothing while a
    // task runs. After a request to quit, no further task starts.
    if (running_ || tasks_.isEmpty() || appQuitRequested_) return;
    if (lastStarted_ == tasks_.first()) return;
    const int lastRow = rowOf(lastStarted_);
    // With rows D, C, B, A and B started last, row 2, the next is C in row 1. With nothing started
    // yet the oldest task, at the bottom, is taken.
    Task* next = lastRow > 0 ? tasks_.at(lastRow - 1) : tasks_.last();
    // The mark moves before the start, so a task that fails at once isn't picked again.
    lastStarted_ = next;
    setRunning(next);
    next->clearReport();
    next->makeReport();
    next->sendAnalyticsStart();
    switch (next->workflow()) {
    case Task::Rendering:
    case Task::Merging:
        if (!startProcessing(next)) endTask();
        break;
    case Task::Uploading:
        next->setStatus(Task::StateUploading);
        startUpload();
        break;
    default:
        // A task without a kind would hold the queue for ever: it ends at once.
        next->setReportSection(Task::SectionProcessingStatus, tr("No task type chosen"));
        next->setStatus(Task::StateProcessingError);
        endTask();
        break;
    }
}

// Reached from resume() for an upload task and from finishProcessing() for a render or merge with
// an upload pending, which is why the status is set here too.
void TasksService::startUpload()
{
    if (!running_) return;
    running_->setStatus(Task::StateUploading);
    if (cloudPushService_) {
        // The reset comes first, so that it can't undo the title and file handed over for this
        // upload.
        cloudPushService_->resetUpload();
        cloudPushService_->setTilesetTitle(running_->tilesetTitle());
        cloudPushService_->setOutputFile(running_->uploadOutputFile());
    }
    running_->setUploadingStart(timestampNow());
    running_->setUploadingDone(0);
    // Both values stay 0 until the push reports its own total, so percentages left from an earlier
    // run don't show.
    running_->setUploadingTotal(0);
    if (!cloudPushService_) return;
    if (running_->cloud() == CloudPushService::CloudVelmora)
        cloudPushService_->startUploadVelmora();
    else
        cloudPushService_->startUpload();
}

void TasksService::cancelProcessing(bool appQuit)
{
    // Noted before the early return below: even with nothing running, or a cancel already under
    // way, resume() must start no further task.
    if (appQuit) appQuitRequested_ = true;
    if (!running_ || running_->isCancelling()) return;
    quitting_ = appQuit;
    running_->setIsCancelling(true);
    // The task doesn't end here. The service is asked to stop, and its closing signal leads to a
    // handler that sees the cancelling flag and calls endTask().
    switch (running_->status()) {
    case Task::StateProcessing:
        if (running_->workflow() == Task::Rendering) {
            if (renderService_) renderService_->stopRender();
        } else if (running_->workflow() == Task::Merging) {
            running_->merger()->stopMerge();
        }
        break;
    case Task::StateUploading:
    case Task::StateCloudProcessing:
        if (cloudPushService_) cloudPushService_->cancelUpload();
        break;
    default: break;
    }
}

void TasksService::endTask()
{
    // The event reads the status and the running task, so it goes out after the final status is
    // set and before the place is freed.
    running_->sendAnalyticsResult(quitting_);
    setRunning(nullptr);
    // The next start waits for the event loop, so the handler that ended this task returns before
    // another one begins.
    scheduleResume();
}

void TasksService::onProcessingFinished()
{
    if (!running_) return;
    running_->setProcessingEnd(timestampNow());
    if (running_->workflow() != Task::Rendering) {
        finishProcessing();
        return;
    }
    // The output opens off the window's thread; the upload, which asks what
    // it holds, and the task's end follow once it is taken.
    running_->sources()->insertRenderedOutput(running_->tiler()->output(), [this, task = QPointer<Task>(running_)] {
        // While the output was opening, the task may have been deleted, which clears the QPointer,
        // or another may have taken its place. In both cases this late answer must not finish
        // anything.
        if (task && task == running_) finishProcessing();
    });
}

void TasksService::finishProcessing()
{
    running_->setReportSection(Task::SectionProcessingStatus, QString::fromLatin1(kProcessingSucceeded));
    // The processing section is stored by now. With an upload pending the task stays the running
    // one, and the upload handlers end it.
    if (running_->uploadPending()) {
        startUpload();
        return;
    }
    running_->setStatus(Task::StateFinished);
    endTask();
}

void TasksService::onProcessingFailed()
{
    if (!running_) return;
    running_->setProcessingEnd(timestampNow());
    // Replacing the placeholder with itself changes nothing, so for a workflow not handled below
    // the pattern stays as it is.
    QString message = QStringLiteral("<error_msg>");
    const bool cancelling = running_->isCancelling();
    if (running_->workflow() == Task::Rendering) {
        QStringList errors;
        if (renderService_) {
            for (const QString& error : renderService_->errorMessages()) errors.append(plainToRichText(error));
            // The errors are cleared after a cancel too, so they can't turn up in the report of
            // the next render.
            renderService_->clearErrors();
        }
        message = cancelling ? QStringLiteral("Processing cancelled by user") : errors.join(QStringLiteral("<br>"));
    } else if (running_->workflow() == Task::Merging) {
        message = cancelling ? QStringLiteral("Processing cancelled by user")
                             : plainToRichText(running_->merger()->stateMessage());
    }
    running_->setReportSection(Task::SectionProcessingStatus, withError(kProcessingFailed, message));
    if (cancelling) running_->setStatus(Task::StateCancelled);
    // A cancelled task keeps its status; anything else that arrives here is an error.
    if (running_->status() != Task::StateCancelled) running_->setStatus(Task::StateProcessingError);
    endTask();
}

void TasksService::onUploadingFinished()
{
    if (!running_) return;
    running_->setUploadingEnd(timestampNow());
    // An upload may complete before the request to cancel takes effect. The user's wish counts,
    // and the task is recorded as cancelled.
    if (running_->isCancelling()) {
        running_->setReportSection(Task::SectionUploadStatus,
                                   withError(kUploadFailed, QStringLiteral("Upload cancelled by user<br>")));
        running_->setStatus(Task::StateCancelled);
        endTask();
        return;
    }
    if (cloudPushService_) {
        running_->setBrowserUrl(cloudPushService_->browserUrl());
        if (running_->cloud() != CloudPushService::CloudVelmora)
            running_->setBrowserUrlBase(cloudPushService_->browserUrlBase());
    }
    running_->setReportSection(Task::SectionUploadStatus, QString::fromLatin1(kUploadSucceeded));
    running_->setStatus(Task::StateFinished);
    endTask();
}

void TasksService::onUploadingFailed()
{
    if (!running_) return;
    running_->setUploadingEnd(timestampNow());
    // The push service's error is rich text already (links, escaped outside texts).
    const QString error = cloudPushService_ ? cloudPushService_->errorMsg() : QString();
    running_->setReportSection(Task::SectionUploadStatus, withError(kUploadFailed, error));
    running_->setStatus(Task::StateUploadingError);
    endTask();
}

void TasksService::onUploadingCancelled()
{
    if (!running_) return;
    running_->setUploadingEnd(timestampNow());
    running_->setReportSection(Task::SectionUploadStatus,
                               withError(kUploadFailed, QStringLiteral("Upload cancelled by user<br>")));
    running_->setStatus(Task::StateCancelled);
    endTask();
}

void TasksService::setVLUplodProcessing(int progress)
{
    if (!running_) return;
    running_->setStatus(Task::StateCloudProcessing);
    // Progress comes as a percentage in this stage, so the total is set to 100 before the value:
    // 40 then reads as 40%.
    running_->setUploadingTotal(100);
    running_->setUploadingDone(progress);
}

void TasksService::updateRunningProgress()
{
    if (!running_ || runningRow_ < 0) return;
    // The status tells which of the two progress columns is moving, so just that cell of the row
    // is announced as changed.
    switch (running_->status()) {
    case Task::StateProcessing: emit dataChanged(index(runningRow_), index(runningRow_), {ProcessingRole}); break;
    case Task::StateUploading:
    case Task::StateCloudProcessing:
        emit dataChanged(index(runningRow_), index(runningRow_), {UploadRole});
        break;
    default: break;
    }
}

bool TasksService::waitForRunningTask(int timeoutMs)
{
    if (!running_) return true;
    const QString name = displayText(running_).toString();
    // The loop keeps events going while waiting; without it the service's closing signal could not
    // be handled and the task would never end.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The loop is the context object, so the connection ends with this function. A change to
    // another task is not an end; only null quits the loop.
    connect(this, &TasksService::runningChanged, &loop, [&loop](Task* task) {
        if (!task) loop.quit();
    });
    deadline.start(timeoutMs);
    loop.exec();
    // The loop ends the same way for the deadline and for the task, so running_ decides which of
    // them it was.
    if (!running_) return true;
    qWarning().noquote() << QStringLiteral("The task %1 did not stop in time; the program ends without "
                                           "releasing its tasks.")
                                .arg(name);
    return false;
}

void TasksService::stopLoading()
{
    // Covers the listed tasks; one being edited outside the list is not reached from here.
    for (Task* task : tasks_) task->loading()->stop();
}
