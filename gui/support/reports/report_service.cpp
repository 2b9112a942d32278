/*
 * Holds the state of the report and feedback forms and mirrors the source list of one task as its
 * own rows. init picks the task, setTask follows its list, and each change there passes through a
 * begin and an end handler before the arguments and working directory are loaded again and a
 * waiting report is given another chance to go. The selection, the description cache and the
 * requests under way are shared by these paths, so a change of rows must keep all three in step.
 * The selected row is -1 while there are no rows.
 */
#include "support/reports/report_service.h"

#include <gdal.h>

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QQuickWebEngineProfile>

#include "app/identity/namespace.h"
#include "app/messages/error_service.h"
#include "app/pages/page_history_service.h"
#include "app/registry/service_manager.h"
#include "app/settings/settings_service.h"
#include "cloud/cloud_service.h"
#include "cloud/network/verified_network_access.h"
#include "job/base/utilities.h"
#include "render/describe/disk_volumes_report.h"
#include "render/platform/platform.h"
#include "sources/inputs/list/source_service.h"
#include "sources/inputs/source/source.h"
#include "support/reports/email_address.h"
#include "tasks/render_service.h"
#include "tasks/task.h"
#include "tasks/tasks_service.h"

namespace {

// Kept as a function and not called by the constructor, so the web engine's profile is not touched
// until the user agent is asked for.
QString defaultUserAgent() { return QQuickWebEngineProfile::defaultProfile()->httpUserAgent(); }

}  // namespace

ReportService::ReportService(QObject* parent)
    : QAbstractListModel(parent), network_(new VerifiedNetworkAccess(this)), userAgentSource_(defaultUserAgent)
{
    // The services are looked up once, here; one registered later would not be noticed.
    const ServiceManager* registry = ServiceManager::instance();
    errorService_ = registry->get<ErrorService>();
    namespace_ = registry->get<Namespace>();
    pageHistoryService_ = registry->get<PageHistoryService>();
    renderService_ = registry->get<RenderService>();
    cloudService_ = registry->get<CloudService>();
    tasksService_ = registry->get<TasksService>();
    settingsService_ = registry->get<SettingsService>();

    message_ = defaultMessage();
    // These machine facts are read once, which fits their CONSTANT properties: the disk report
    // does not follow later changes.
    os_ = QString::fromStdString(operatingSystemName());
    memory_ = QString::fromStdString(formatByteSize(static_cast<double>(physicalMemorySize())));
    gdalPackage_ = QString::fromUtf8(GDALVersionInfo("--version"));
    diskInfo_ = QString::fromStdString(diskVolumesReport());

    // Covers inserted and removed rows only; a model reset sends neither signal, so resetRows
    // emits rowsChanged itself.
    connect(this, &QAbstractItemModel::rowsInserted, this, &ReportService::rowsChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &ReportService::rowsChanged);
    // Descriptions still on their way are nobody's once the program quits:
    // their statistics stop early, so that they end within the quit's bound.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &ReportService::dropDescriptions);
}

ReportService::~ReportService()
{
    // Their results are dropped with the service: their statistics stop early.
    for (const StopFlag& stop : std::as_const(describing_)) stop->store(true);
    disconnectSources();
}

// Also the text setMessage compares with to tell whether the user wrote anything.
QString ReportService::defaultMessage()
{
    return QStringLiteral(
        "What steps will reproduce the problem?\n1. \n2. \n3. \n\nWhat is the expected output? What do you see "
        "instead?\n\n\nPlease provide any additional information below.");
}

// --- list model -------------------------------------------------------------

int ReportService::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    if (parent.isValid() || !task_) return 0;
    return task_->sources()->rowCount();
}

QVariant ReportService::data(const QModelIndex& index, int role) const
{
    // Without a task rowCount() is 0, so this check also guarantees a task_ for the lines below.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (role == Qt::DisplayRole) {
        const Source* source = task_->sources()->getSource(index.row());
        return source ? QVariant(source->filename()) : QVariant();
    }
    if (role == SelectedRole) return index.row() == selected_;
    return {};
}

// The value is not read: any write of SelectedRole to another row selects that row. A row loses
// the selection only when another takes it.
bool ReportService::setData(const QModelIndex& index, const QVariant&, int role)
{
    if (role != SelectedRole || !index.isValid() || index.row() >= rowCount() || index.row() == selected_)
        return false;
    setSelected(index.row());
    return true;
}

QHash<int, QByteArray> ReportService::roleNames() const
{
    return {{Qt::DisplayRole, QByteArrayLiteral("display")}, {SelectedRole, QByteArrayLiteral("selected")}};
}

QString ReportService::fileInfo() const
{
    // The cast is needed because asking for a text not cached yet starts its making and records
    // the request.
    return selected_ < 0 ? QString() : const_cast<ReportService*>(this)->description(selected_);
}

void ReportService::setSelected(int index)
{
    if (index == selected_) return;
    const int old = selected_;
    // Changed before the signals, so that a view reading the old row again already gets false for
    // SelectedRole.
    selected_ = index;
    if (old >= 0) emit dataChanged(this->index(old), this->index(old), {SelectedRole});
    announceSelection();
}

// Unlike setSelected it also speaks when the number is unchanged: if row 0 is selected and leaves,
// the next input becomes row 0, and the window must still read it again.
void ReportService::announceSelection()
{
    if (selected_ >= 0) emit dataChanged(index(selected_), index(selected_), {SelectedRole});
    emit selectedChanged();
    emit fileInfoChanged();
    emit describingChanged();
}

void ReportService::removeDescription(Source* source)
{
    if (!source) return;
    // Both steps are needed: the cached text goes, and a request under way is disowned so that its
    // late text cannot fill the cache again.
    descriptions_.remove(source->uid());
    dropDescription(source->uid());
}

// --- the task described -------------------------------------------------------

void ReportService::init()
{
    // setTask returns early for the same task, so the arguments and directory are loaded
    // separately to be fresh each time.
    setTask(tasksService_ ? tasksService_->taskForReport() : nullptr, true);
    loadArguments();
    loadWorkingDir();
}

void ReportService::setTask(Task* task) { setTask(task, true); }

// With disconnectOld false the old connections are only forgotten, not cut. task_ must be replaced
// before resetRows, which counts the rows through it.
void ReportService::setTask(Task* task, bool disconnectOld)
{
    if (task == task_) return;
    if (task_ && disconnectOld) disconnectSources();
    sourceConnections_.clear();
    task_ = task;
    if (task_) connectSources();
    resetRows();
}

void ReportService::connectSources()
{
    // When destroyed is emitted the Task part of the object is already gone; this call replaces
    // the pointer without using what it points to.
    sourceConnections_.append(connect(task_, &QObject::destroyed, this, [this] { setTask(nullptr, false); }));
    SourceService* list = task_->sources();
    sourceConnections_.append(
        connect(list, &QAbstractItemModel::rowsAboutToBeRemoved, this, &ReportService::removeSources));
    sourceConnections_.append(connect(list, &QAbstractItemModel::rowsRemoved, this, &ReportService::sourcesRemoved));
    sourceConnections_.append(
        connect(list, &QAbstractItemModel::rowsAboutToBeInserted, this, &ReportService::insertSources));
    sourceConnections_.append(connect(list, &QAbstractItemModel::rowsInserted, this, &ReportService::sourcesInserted));
}

void ReportService::disconnectSources()
{
    for (const QMetaObject::Connection& connection : std::as_const(sourceConnections_))
        disconnect(connection);
    sourceConnections_.clear();
}

void ReportService::resetModel() { resetRows(); }

void ReportService::resetRows()
{
    beginResetModel();
    descriptions_.clear();
    dropDescriptions();
    const int count = rowCount();
    if (count <= 0) emit goToFirstTab();
    // When row 0 was selected before and the new task has rows, this does nothing; the
    // fileInfoChanged below then makes the window read the new task's first input.
    setSelected(count > 0 ? 0 : -1);
    endResetModel();
    emit rowsChanged();
    emit fileInfoChanged();
    // A waiting report goes on with the new rows; with none left there is nothing to wait for and
    // it is sent at once, unless the question of CLOSE holds it.
    continueSubmission();
}

// The source list announces a change before it makes it, and the rows are
// this model's as they are the list's: the change begins here when the list
// announces it and ends when the list made it, so that the rows read then
// (the window's list and text, a report waiting for its inputs) are the
// list's new ones. The chosen input stays chosen while other rows come and
// go; the first row is chosen when the list had none, or when the chosen
// input leaves.
void ReportService::insertSources(const QModelIndex& parent, int first, int last)
{
    beginInsertRows(parent, first, last);
}

void ReportService::sourcesInserted(const QModelIndex&, int first, int last)
{
    // With row 2 selected and rows 1 to 3 inserted, the selection becomes 2 + 3 = 5. It is shifted
    // before endInsertRows, whose listeners then see the right row. A selection of -1 is never
    // shifted.
    const bool moved = selected_ >= first;
    if (moved) selected_ += last - first + 1;
    endInsertRows();
    if (selected_ < 0)
        setSelected(0);
    else if (moved)
        emit selectedChanged();
    sourcesChanged();
}

void ReportService::removeSources(const QModelIndex& parent, int first, int last)
{
    // Done while the rows are still in the list, since the inputs' uids are read from them.
    dropLeavingDescriptions(first, last);
    beginRemoveRows(parent, first, last);
}

void ReportService::sourcesRemoved(const QModelIndex&, int first, int last)
{
    // With row 4 selected and rows 1 to 2 removed, the selection becomes 4 - 2 = 2; with row 2
    // selected it left, and row 0 is taken, or -1 if the list is now empty.
    const bool left = selected_ >= first && selected_ <= last;
    const bool moved = selected_ > last;
    if (left)
        selected_ = rowCount() > 0 ? 0 : -1;
    else if (moved)
        selected_ -= last - first + 1;
    endRemoveRows();
    if (left)
        announceSelection();
    else if (moved)
        emit selectedChanged();
    sourcesChanged();
}

void ReportService::sourcesChanged()
{
    loadArguments();
    loadWorkingDir();
    // Queued so that a report is not assembled and sent from inside the list's own change signal.
    // Several queued calls do no harm: the first that sends clears assembling_, and the rest
    // return.
    QMetaObject::invokeMethod(this, &ReportService::continueSubmission, Qt::QueuedConnection);
}

// --- report form ----------------------------------------------------------------

void ReportService::setTitle(const QString& title)
{
    if (title == title_) return;
    titleModified_ = !title.isEmpty();  // the default title is empty
    title_ = title;
    emit titleChanged();
}

void ReportService::setMessage(const QString& message)
{
    if (message == message_) return;
    // An emptied message, or one put back to the template, counts as not modified.
    messageModified_ = !message.isEmpty() && message != defaultMessage();
    message_ = message;
    emit messageChanged();
}

void ReportService::setEmail(const QString& email)
{
    if (email == email_) return;
    email_ = email;
    emit emailChanged();
}

void ReportService::resetReportValues()
{
    // The fields are set directly, not through their setters, so that the signals come only after
    // the whole form is reset.
    title_.clear();
    message_ = defaultMessage();
    email_.clear();
    titleModified_ = false;
    messageModified_ = false;
    reportText_.clear();
    // A report waiting for its inputs is dropped with the form.
    dropSubmission();
    emit titleChanged();
    emit messageChanged();
    emit emailChanged();
}

bool ReportService::isValidEmail(const QString& email) { return EmailAddress::isValid(email); }

void ReportService::setTilerWorkingDir(const QString& directory)
{
    if (directory == tilerWorkingDir_) return;
    tilerWorkingDir_ = directory;
    emit tilerWorkingDirChanged();
}

void ReportService::setArguments(const QString& arguments)
{
    if (arguments == arguments_) return;
    arguments_ = arguments;
    emit argumentsChanged();
}

// --- feedback form --------------------------------------------------------------

void ReportService::setFeedbackName(const QString& name)
{
    // The early return in these setters also ends the round trip of a two-way binding, where the
    // window writes back the value it was just told.
    if (name == feedbackName_) return;
    feedbackName_ = name;
    emit feedbackNameChanged(name);
}

void ReportService::setFeedbackEmail(const QString& email)
{
    if (email == feedbackEmail_) return;
    feedbackEmail_ = email;
    emit feedbackEmailChanged(email);
}

void ReportService::setFeedbackMessage(const QString& message)
{
    if (message == feedbackMessage_) return;
    feedbackMessage_ = message;
    emit feedbackMessageChanged(message);
}

void ReportService::setSendingInProgress(bool inProgress)
{
    if (inProgress == sendingInProgress_) return;
    sendingInProgress_ = inProgress;
    emit sendingInProgressChanged(inProgress);
}
