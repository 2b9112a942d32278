/*
 * Finds the inputs of a merge whose names equal a text and shows them as a list model of their
 * own. startSearch copies the names and starts the worker, which queues one answer per input back
 * to the service's thread; takeMatch then appends a match to the results or takes a miss out of
 * the merge list's selection. searchFinished closes the search. The lists and generation counters
 * are touched in the service's thread alone, so they need no lock. Row texts and selection stay in
 * the merge list, while hover is kept here.
 */
#include "tasks/merge/search_merge_service.h"

#include <QMetaObject>

#include "preview/sources/base/viewer_source.h"
#include "sources/inputs/list/source_service.h"
#include "tasks/merge/merge_tiles_service.h"
#include "tasks/task.h"

SearchMergeService::SearchThread::SearchThread(SearchMergeService* service) : QThread(service), service_(service) {}

// Writes without a lock what run() reads, so it may be called only while the thread is not
// running; startSearch waits first.
void SearchMergeService::SearchThread::prepare(const QList<Entry>& entries, const QString& text, quint64 generation)
{
    entries_ = entries;
    text_ = text;
    generation_ = generation;
}

// Every answer goes to the service's thread in input order; each carries the
// generation of its search, so a superseded search hands nothing over.
void SearchMergeService::SearchThread::run()
{
    for (const Entry& entry : std::as_const(entries_)) {
        const bool matched = SearchMergeService::matches(entry, text_);
        QMetaObject::invokeMethod(
            service_, [service = service_, source = entry.source, matched, generation = generation_] {
                // The input may be deleted while the answer is queued; the QPointer is then null
                // and the answer is dropped. The worker itself reads only the copied strings.
                if (source) service->takeMatch(source, matched, generation);
            },
            Qt::QueuedConnection);
    }
    QMetaObject::invokeMethod(
        service_, [service = service_, generation = generation_] { service->endedGeneration_ = generation; },
        Qt::QueuedConnection);
}

SearchMergeService::SearchMergeService(QObject* parent)
    : SearchMergeServiceInterface(parent), thread_(new SearchThread(this))
{
    // Looked up once, so the task must already have its merger here. Under another parent
    // mergeList_ stays null and searches find nothing.
    auto* task = qobject_cast<Task*>(parent);
    mergeList_ = task ? task->merger() : nullptr;
    connect(this, &QAbstractItemModel::rowsInserted, this, &SearchMergeService::rowsChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &SearchMergeService::rowsChanged);
    connect(thread_, &QThread::finished, this, &SearchMergeService::searchFinished);
    if (mergeList_) {
        connect(mergeList_, &MergeTilesService::removedSource, this, &SearchMergeService::removeSource);
        connect(mergeList_, &QAbstractItemModel::dataChanged, this, &SearchMergeService::mirrorDataChanged);
    }
}

SearchMergeService::~SearchMergeService()
{
    // thread_ is a child, deleted by the QObject base after this body, and a QThread must not be
    // destroyed while it runs.
    thread_->wait();
}

bool SearchMergeService::matches(const SearchThread::Entry& entry, const QString& text)
{
    const QString wanted = text.toLower();
    return wanted == entry.filename.toLower() || wanted == entry.completeBaseName.toLower() ||
           wanted == entry.ext.section(QLatin1Char('.'), 1).toLower();
}

int SearchMergeService::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : results_.size(); }

QHash<int, QByteArray> SearchMergeService::roleNames() const
{
    return mergeList_ ? mergeList_->roleNames() : QAbstractListModel::roleNames();
}

QVariant SearchMergeService::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= results_.size()) return {};
    ViewerSource* result = results_.at(index.row());
    switch (role) {
    case MergeTilesService::SelectedRole: return mergeList_ && mergeList_->isSelected(result);
    case MergeTilesService::HoveredRole: return hovered_ == result;
    case Qt::DisplayRole:
    case MergeTilesService::FormatRole:
    case MergeTilesService::SizeRole:
    case MergeTilesService::PathRole:
    case MergeTilesService::ZoomsRole: {
        // The two lists number their rows differently: the match in row 0 here may be input row 3,
        // so the row is looked up on each call. An input no longer in the merge list gives an
        // empty value.
        const int row = mergeList_ ? mergeList_->rowOf(result) : -1;
        return row < 0 ? QVariant() : mergeList_->data(mergeList_->index(row), role);
    }
    default: return {};
    }
}

bool SearchMergeService::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() < 0 || index.row() >= results_.size()) return false;
    // A false value becomes a null source, which clears the hover or is handed to setSelected. For
    // the selection roles no dataChanged is emitted here; mirrorDataChanged passes on the one the
    // merge list emits.
    ViewerSource* result = value.toBool() ? results_.at(index.row()) : nullptr;
    switch (role) {
    case MergeTilesService::SelectedRole:
        if (mergeList_) mergeList_->setSelected(result, 0);
        return true;
    case MergeTilesService::AddRole:
        if (mergeList_) mergeList_->setSelected(result, 1);
        return true;
    case MergeTilesService::HoveredRole: setHovered(result); return true;
    default: return false;
    }
}

ViewerSource* SearchMergeService::getSource(int index) const
{
    return index >= 0 && index < results_.size() ? results_.at(index) : nullptr;
}

void SearchMergeService::setInProgress(bool inProgress)
{
    if (inProgress == inProgress_) return;
    inProgress_ = inProgress;
    emit inProgressChanged(inProgress_);
}

void SearchMergeService::setLastSearch(const QString& lastSearch)
{
    if (lastSearch == lastSearch_) return;
    lastSearch_ = lastSearch;
    emit lastSearchChanged(lastSearch_);
}

void SearchMergeService::setActive(bool active)
{
    if (active == active_) return;
    active_ = active;
    emit activeChanged(active_);
}

// A search started while one runs supersedes it: the running one ends
// first, and its answers, still queued, are dropped by their generation.
void SearchMergeService::startSearch(const QString& string)
{
    setActive(true);
    setInProgress(true);
    setLastSearch(string);
    resetModel();
    QList<SearchThread::Entry> entries;
    if (mergeList_) {
        for (ViewerSource* input : mergeList_->sources())
            entries.append({input, input->uid(), input->filename(), input->completeBaseName(), input->ext()});
    }
    // Blocks the caller until the earlier run has ended: prepare would otherwise change the
    // entries under it, and start() does nothing on a running thread.
    thread_->wait();
    // If the earlier search had generation 1, this one gets 2, and answers still queued with 1
    // fail the comparison in takeMatch.
    thread_->prepare(entries, string, ++generation_);
    thread_->start(QThread::InheritPriority);
}

void SearchMergeService::takeMatch(ViewerSource* source, bool matched, quint64 generation)
{
    // cancelSearch leaves the generation as it is, so the active_ test is what drops the answers
    // of a cancelled search.
    if (generation != generation_ || !active_) return;
    if (matched) addResult(source);
    else if (mergeList_) mergeList_->unselectOne(source);
}

void SearchMergeService::addResult(ViewerSource* source)
{
    // An input removed during the search has already had its removedSource signal; if it were
    // added now, nothing would take its pointer out again.
    if (!mergeList_ || mergeList_->rowOf(source) < 0) return;
    beginInsertRows({}, results_.size(), results_.size());
    results_.append(source);
    // results_ and byUid_ change together: other methods test byUid_ and then use the row that
    // indexOf finds in results_.
    byUid_.insert(source->uid(), source);
    endInsertRows();
}

// The answers of a search, and then its end mark, are queued before the
// thread's end, so they are all in when this runs; the end of a superseded
// search reports nothing.
void SearchMergeService::searchFinished()
{
    // When search 2 supersedes search 1, the finish of 1 can arrive after the start of 2. Either
    // the thread is running again, or it has ended but its mark is still queued and
    // endedGeneration_ is 1 against 2; both return here.
    if (thread_->isRunning() || endedGeneration_ != generation_) return;
    // Misses may have emptied the selection, so readers of hasSelected are told once, after the
    // last answer.
    if (mergeList_) emit mergeList_->hasSelectedChanged();
    emit resultsReady();
    setInProgress(false);
}

void SearchMergeService::cancelSearch()
{
    // The worker is not stopped: it runs to its end, and inProgress stays true until
    // searchFinished.
    if (!active_) return;
    setActive(false);
    setLastSearch(QString());
    resetModel();
}

void SearchMergeService::resetModel()
{
    beginResetModel();
    results_.clear();
    byUid_.clear();
    hovered_ = nullptr;
    endResetModel();
    // A reset emits neither rowsInserted nor rowsRemoved, which the constructor ties to
    // rowsChanged, so it is emitted by hand.
    emit rowsChanged();
}

void SearchMergeService::removeSource(ViewerSource* vsrc)
{
    if (!vsrc || !byUid_.contains(vsrc->uid())) return;
    const int row = results_.indexOf(vsrc);
    if (row < 0) return;
    beginRemoveRows({}, row, row);
    results_.removeAt(row);
    byUid_.remove(vsrc->uid());
    endRemoveRows();
    hovered_ = nullptr;
}

void SearchMergeService::setHovered(ViewerSource* source)
{
    if (source == hovered_) return;
    // The new hover is stored before any signal, so a view that calls data() on dataChanged reads
    // the new state for both the row left and the row entered.
    ViewerSource* previous = std::exchange(hovered_, source);
    for (ViewerSource* changed : {previous, source}) {
        if (!changed || !byUid_.contains(changed->uid())) continue;
        const QModelIndex at = index(results_.indexOf(changed));
        emit dataChanged(at, at, {MergeTilesService::HoveredRole});
    }
}

// Translates a merge list row into a row here: a change of input 5 that is the third match is
// reported for row 2. Only the top row of the range is mapped, so changes are expected one row at
// a time.
void SearchMergeService::mirrorDataChanged(const QModelIndex& topLeft, const QModelIndex&, const QList<int>& roles)
{
    if (!active_ || !mergeList_) return;
    ViewerSource* input = mergeList_->getSource(topLeft.row());
    if (!input || !byUid_.contains(input->uid())) return;
    const QModelIndex at = index(results_.indexOf(input));
    emit dataChanged(at, at, roles);
}
