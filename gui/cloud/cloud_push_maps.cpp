/*
 * Starts runs of a push thread and turns their results into model rows. prepareAndList, removeMap
 * and deleteAll start a run and return at once; when the thread ends, cloudPushFinished looks at
 * its action() and updates the model. An error or warning reaches onThreadFailed first, which sets
 * failed_ so that the finish of the same run is ignored. Removal works through removalQueue_ one
 * run at a time and leaves rows_ untouched until the queue is empty, because selection_ holds row
 * numbers.
 */
#include "cloud/cloud_push_maps.h"

#include <algorithm>

#include <QTimer>

#include "app/registry/service_manager.h"
#include "cloud/cloud_push_service.h"
#include "cloud/push/cloud_push_thread.h"
#include "cloud/upload_queue.h"

namespace {

enum Column { Name = 0, MinZoom = 1, MaxZoom = 2, Scale = 3, Format = 4, Profile = 5 };

QString orNotAvailable(const QString& text) { return text.isEmpty() ? QStringLiteral("N/A") : text; }

}  // namespace

CloudPushMaps::CloudPushMaps(QObject* parent) : QAbstractListModel(parent)
{
    thread_ = new CloudPushThread(this, true);
    queue_ = ServiceManager::instance()->find<UploadQueue>();
    // Several resets change selection_ without a signal of their own, so each reset is passed on
    // as a possible selection change.
    connect(this, &QAbstractItemModel::modelReset, this, &CloudPushMaps::hasSelectedChanged);
    connect(this, &CloudPushMaps::mapRemoveFinished, this, &CloudPushMaps::prepareAndList);
    // Queued delivery brings the thread's signals to this object's thread in the order they were
    // emitted, so an error raised during a run is handled before its finished().
    connect(thread_, &QThread::finished, this, &CloudPushMaps::cloudPushFinished, Qt::QueuedConnection);
    connect(thread_, &CloudPushThread::error, this, &CloudPushMaps::onThreadFailed, Qt::QueuedConnection);
    connect(thread_, &CloudPushThread::warning, this, &CloudPushMaps::onThreadFailed, Qt::QueuedConnection);
}

int CloudPushMaps::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant CloudPushMaps::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rows_.size()) return {};
    const QStringList& row = rows_.at(index.row());
    const auto column = [&row](int c) { return c < row.size() ? row.at(c) : QString(); };
    switch (role) {
    case Qt::DisplayRole: return orNotAvailable(column(Name));
    case SelectedRole: return selection_.contains(index.row());
    case ZoomRole:
        // A range needs both ends: 0 and 14 give "0 - 14", while 0 with no maximum gives N/A.
        if (column(MinZoom).isEmpty() || column(MaxZoom).isEmpty()) return QStringLiteral("N/A");
        return QStringLiteral("%1 - %2").arg(column(MinZoom), column(MaxZoom));
    case ScaleRole: return orNotAvailable(column(Scale));
    case FormatRole: return orNotAvailable(column(Format));
    case ProfileRole: return orNotAvailable(column(Profile));
    default: return {};
    }
}

bool CloudPushMaps::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= rows_.size()) return false;
    if (role != SelectedRole && role != AddRole) return false;
    // SelectedRole picks the row alone and AddRole toggles it. A false value changes nothing, so a
    // row is deselected by writing true to AddRole.
    if (value.toBool()) setSelected(index, role == SelectedRole ? 0 : 1);
    return true;
}

QHash<int, QByteArray> CloudPushMaps::roleNames() const
{
    return {{Qt::DisplayRole, "display"}, {SelectedRole, "selected"}, {AddRole, "add"},
            {ZoomRole, "zoom"},           {ScaleRole, "scale"},       {FormatRole, "format"},
            {ProfileRole, "profile"}};
}

void CloudPushMaps::setSelected(const QModelIndex& index, int mode)
{
    const int row = index.isValid() ? index.row() : -1;
    if (row < 0) {
        clearSelection();
        emit hasSelectedChanged();
        return;
    }
    // With 1 and 3 selected, mode 0 on row 3 empties the list first, so removeOne finds nothing
    // and 3 is appended alone; mode 1 on row 3 removes it and leaves 1.
    if (mode == 0) clearSelection();
    if (selection_.removeOne(row)) {
        emitSelectedChanged(row);
        emit hasSelectedChanged();
        return;
    }
    selection_.append(row);
    emitSelectedChanged(row);
    emit hasSelectedChanged();
}

void CloudPushMaps::setSelected(const QModelIndex& index) { setSelected(index, 0); }

void CloudPushMaps::clearSelection()
{
    // The list is emptied before the signals go out, so a view that asks data() again already
    // reads false for these rows. The callers emit hasSelectedChanged.
    const QList<int> was = selection_;
    selection_.clear();
    for (int row : was) emitSelectedChanged(row);
}

void CloudPushMaps::emitSelectedChanged(int row)
{
    if (row < rows_.size()) emit dataChanged(index(row), index(row), {SelectedRole});
}

void CloudPushMaps::removeSelected()
{
    beginResetModel();
    QList<int> rows = selection_;
    // selection_ is in the order of picking. Removing from the highest row down keeps the lower
    // numbers valid: with 1 and 3, taking 1 first would move the old row 3 to 2.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        if (*it >= 0 && *it < rows_.size()) rows_.removeAt(*it);
    selection_.clear();
    endResetModel();
}

void CloudPushMaps::initSelection()
{
    if (rows_.isEmpty() || !queue_ || !queue_->optionsUpload()) return;
    const QString title = queue_->optionsUpload()->tilesetTitle();
    for (int row = 0; row < rows_.size(); ++row) {
        if (!rows_.at(row).isEmpty() && rows_.at(row).first() == title) {
            setSelected(index(row), 0);
            return;
        }
    }
    setSelected(QModelIndex(), 0);
}

void CloudPushMaps::setProcessing(bool processing)
{
    if (processing_ == processing) return;
    processing_ = processing;
    emit processingChanged(processing_);
}

void CloudPushMaps::prepareAndList()
{
    if (processing_ || !queue_ || !queue_->optionsUpload()) return;
    const auto* push = ServiceManager::instance()->get<CloudPushService>();
    if (!push) return;
    const int cloud = queue_->optionsUpload()->cloud();
    const QString bucket = push->bucket(cloud);
    const QString scheme = push->urlScheme(cloud);
    if (scheme != thread_->scheme || bucket != thread_->bucket) thread_->prepared = false;
    thread_->scheme = scheme;
    thread_->bucket = bucket;
    thread_->endpoint.clear();
    if (!thread_->init(push->accessKey(cloud), push->secretKey(cloud))) {
        dropListing();
        return;
    }
    setProcessing(true);
    // Cleared before each run, or an earlier failure would make cloudPushFinished ignore this one.
    failed_ = false;
    thread_->listMaps();
}

void CloudPushMaps::removeSelectedMaps()
{
    setProcessing(true);
    removalQueue_ = thread_->listMapsToRemove(selection_);
    QTimer::singleShot(0, this, &CloudPushMaps::removeMap);
}

void CloudPushMaps::removeMap()
{
    // Nothing left to remove (nothing was selected): the removal is over.
    if (removalQueue_.isEmpty()) {
        setProcessing(false);
        return;
    }
    failed_ = false;
    thread_->removeMap(removalQueue_.pop());
}

void CloudPushMaps::deleteAll()
{
    setProcessing(true);
    failed_ = false;
    thread_->destroy();
}

void CloudPushMaps::cloudPushFinished()
{
    // A run that reported an error or a warning changes nothing more.
    if (failed_) return;
    switch (thread_->action()) {
    case CloudPushThread::ActionList:
        beginResetModel();
        rows_ = thread_->maps();
        endResetModel();
        // Asked for through setInitSelection and done once; it comes after the reset because it
        // emits dataChanged for the new rows.
        if (initSelection_) {
            initSelection();
            initSelection_ = false;
        }
        setProcessing(false);
        emit rowsChanged();
        break;
    case CloudPushThread::ActionRemoveMap:
        if (!removalQueue_.isEmpty()) {
            QTimer::singleShot(0, this, &CloudPushMaps::removeMap);
            break;
        }
        removeSelected();
        // Processing has to end before the signal, since mapRemoveFinished calls prepareAndList,
        // which returns at once while processing_ is set.
        setProcessing(false);
        emit mapRemoveFinished();
        break;
    case CloudPushThread::ActionDestroy:
        beginResetModel();
        rows_.clear();
        selection_.clear();
        endResetModel();
        setProcessing(false);
        emit bucketDestroyFinished();
        break;
    default: break;
    }
}

void CloudPushMaps::onThreadFailed()
{
    failed_ = true;
    if (thread_->action() == CloudPushThread::ActionList) dropListing();
    setProcessing(false);
}

void CloudPushMaps::dropListing()
{
    thread_->prepared = false;
    // prepared is dropped even when there is nothing to empty; the return only spares views a
    // needless reset.
    if (rows_.isEmpty() && selection_.isEmpty()) return;
    beginResetModel();
    rows_.clear();
    selection_.clear();
    endResetModel();
    emit rowsChanged();
}
