/*
 * Runs a text search over the input list on a worker thread and shows the hits as table rows.
 * startSearch copies the texts, launch hands them to the worker, and each verdict is queued back
 * to applyMatch, which adds a row or deselects the input. The end of a run reaches searchFinished,
 * which launches a waiting search or announces the results. Raising generation_ makes the worker
 * stop and voids the verdicts still queued. Selection and all data but the hover state stay in the
 * input list and are reached through it.
 */
#include "sources/inputs/list/search_source_service.h"

#include <QFileInfo>
#include <QMetaObject>

#include "sources/georef/map_service.h"
#include "sources/inputs/source/source.h"
#include "sources/inputs/list/source_service.h"
#include "sources/task/source_task.h"

namespace {

// These values must agree with the bare numbers in roleNames.
enum Role { RoleSelected = 256, RoleAdd = 260, RoleHovered = 261 };

// The model and the views bound to it live on the interface thread; a change
// from any other thread is a fault, logged as critical (tests fail on it).
void expectOwnThread(const QObject* model, const char* what)
{
    if (QThread::currentThread() != model->thread()) {
        qCritical("SearchSourceService::%s called off the interface thread", what);
    }
}

}  // namespace

// Matches the texts copied for one search; each verdict goes to the
// interface thread in input order, tagged with the search's generation, and
// the loop stops as soon as a newer search has started.
class SearchSourceService::SearchThread : public QThread {
public:
    // As a child of the service, the thread object is deleted by QObject's destructor, after
    // ~SearchSourceService has joined it.
    explicit SearchThread(SearchSourceService* service) : QThread(service), service_(service) {}

    // Call only while run() is not executing: it reads these members without a lock.
    void prepare(quint64 generation, const QString& text, const QList<QStringList>& texts)
    {
        generation_ = generation;
        text_ = text;
        texts_ = texts;
    }

protected:
    void run() override
    {
        for (int i = 0; i < texts_.size(); ++i) {
            if (isInterruptionRequested() || service_->generation_.load() != generation_) return;
            const bool matched = SearchSourceService::matches(texts_.at(i), text_);
            // The lambda holds copies because it executes later, when the loop has moved on.
            // Verdicts are posted by the same thread that emits finished, so those of a run are
            // handled before its searchFinished.
            QMetaObject::invokeMethod(
                service_, [service = service_, generation = generation_, i, matched] {
                    service->applyMatch(generation, i, matched);
                },
                Qt::QueuedConnection);
        }
    }

private:
    SearchSourceService* service_;
    quint64 generation_ = 0;
    QString text_;
    QList<QStringList> texts_;
};

SearchSourceService::SearchSourceService(QObject* parent)
    : SearchSourceServiceInterface(parent), thread_(new SearchThread(this))
{
    // Model resets emit neither of these signals, which is why startSearch and resetModel emit
    // rowsChanged themselves.
    connect(this, &QAbstractItemModel::rowsInserted, this, &SearchSourceService::rowsChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &SearchSourceService::rowsChanged);
    connect(thread_, &QThread::finished, this, &SearchSourceService::searchFinished);
    SourceService* list = inputList();
    // Made only here: if the task has no input list yet at this point, later changes of the list
    // are not mirrored.
    if (list) connect(list, &QAbstractItemModel::dataChanged, this, &SearchSourceService::mirrorDataChanged);
    // QObject emits destroyed before it deletes its children, so the direct call joins the worker
    // while this object still exists.
    if (parent) connect(parent, &QObject::destroyed, this, [this] { stop(); }, Qt::DirectConnection);
}

SearchSourceService::~SearchSourceService()
{
    stop();
}

void SearchSourceService::stop()
{
    // Final, as the flag is not cleared again: later searches return at once. Flag and generation
    // change before the wait, so the worker leaves at its next entry and calls already queued do
    // nothing. A second call merely finds the thread ended.
    stopped_ = true;
    ++generation_;
    thread_->requestInterruption();
    thread_->wait();
}

SourceTask* SearchSourceService::task() const
{
    return qobject_cast<SourceTask*>(parent());
}

SourceService* SearchSourceService::inputList() const
{
    SourceTask* owner = task();
    return owner ? owner->sources() : nullptr;
}

// --- model ---------------------------------------------------------------------------------

// A flat table: rows and the column belong to the root only, so that views
// never take a result for a parent of more rows.
int SearchSourceService::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows();
}

int SearchSourceService::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QHash<int, QByteArray> SearchSourceService::roleNames() const
{
    return {{0, "display"}, {256, "selected"}, {257, "details"}, {258, "uid"},
            {259, "path"},  {260, "add"},      {261, "hovered"}, {262, "nodata"}};
}

QVariant SearchSourceService::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rows()) return {};
    Source* source = results_.at(index.row());
    if (role == RoleHovered) return hovered_ && hovered_ == source;
    return inputData(source, role);
}

bool SearchSourceService::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rows()) return false;
    Source* source = results_.at(index.row());
    if (role == RoleSelected) {
        // Selecting works through this model, deselecting does not: false is refused. No
        // dataChanged is emitted here; the row is refreshed by mirrorDataChanged once the input
        // list reports the change.
        if (!value.toBool()) return false;
        selectInput(source, 0);
        return true;
    }
    if (role == RoleAdd) {
        selectInput(source, 1);
        return true;
    }
    return false;
}

Source* SearchSourceService::getSource(int index) const
{
    return index >= 0 && index < rows() ? results_.at(index) : nullptr;
}

// --- the input list ------------------------------------------------------------------------

QList<SearchSourceService::Entry> SearchSourceService::collectEntries() const
{
    QList<Entry> entries;
    SourceService* list = inputList();
    if (!list) return entries;
    SourceTask* owner = task();
    // The content text is left out only if the task's output is a vector conversion; with no task
    // or no output it is compared too.
    const bool withContent = !(owner && owner->output() && owner->output()->vectorConversion());
    for (Source* source : list->sources()) {
        Entry entry{source, source->uid(), {}};
        // completeBaseName drops just the last suffix, so roads.v2.tif is also found as roads.v2.
        entry.texts << source->filename() << QFileInfo(source->filename()).completeBaseName()
                    << list->detailsSrs(source) << list->detailsGeolocation(source);
        if (withContent) entry.texts << list->detailsContent(source);
        entries.append(entry);
    }
    return entries;
}

bool SearchSourceService::isInputSelected(const Entry& entry) const
{
    SourceService* list = inputList();
    return list && list->isSelected(entry.uid);
}

void SearchSourceService::unselectInput(Source* source)
{
    if (SourceService* list = inputList()) list->setSelected(source, 1, false, false);
}

QVariant SearchSourceService::inputData(Source* source, int role) const
{
    SourceService* list = inputList();
    return list ? list->data(source, role) : QVariant();
}

void SearchSourceService::selectInput(Source* source, int mode)
{
    if (SourceService* list = inputList()) list->setSelected(source, mode, true, false);
}

void SearchSourceService::announceSelection()
{
    // Emits the list's own signal on its behalf, once per finished search, to make up for the
    // silent deselections in applyMatch.
    if (SourceService* list = inputList()) emit list->firstSelectedChanged(list->firstSelected(), false);
}

// --- searching -----------------------------------------------------------------------------

bool SearchSourceService::matches(const QStringList& texts, const QString& text)
{
    const QString wanted = text.toLower();
    for (const QString& candidate : texts) {
        // Compares whole texts: an input named map.tif is found by "MAP" through its base name,
        // but not by "ma".
        if (candidate.toLower() == wanted) return true;
    }
    return false;
}

void SearchSourceService::startSearch(const QString& string)
{
    expectOwnThread(this, "startSearch");
    if (stopped_) return;
    // Results of a search still running are never mixed with this one: its
    // generation is over, so its thread stops and its verdicts are dropped.
    ++generation_;
    searchText_ = string;
    setActive(true);
    setLastSearch(string);
    setInProgress(true);
    beginResetModel();
    results_.clear();
    resultsByUid_.clear();
    hovered_ = nullptr;
    endResetModel();
    emit rowsChanged();
    // Verdicts carry an index into this list, so it may be replaced only after generation_ was
    // raised. The worker is not disturbed, since it has its own copy of the texts.
    entries_ = collectEntries();
    if (thread_->isRunning()) {
        restartPending_ = true;
        return;
    }
    launch();
}

void SearchSourceService::launch()
{
    QList<QStringList> texts;
    texts.reserve(entries_.size());
    for (const Entry& entry : entries_) texts.append(entry.texts);
    thread_->prepare(generation_.load(), searchText_, texts);
    // A run can be over while its searchFinished is still queued. If a new run starts in that gap
    // the count is 2; the first end lowers it to 1 and is skipped, the second reaches 0 and is
    // handled.
    ++unfinishedRuns_;
    thread_->start();
}

void SearchSourceService::applyMatch(quint64 generation, int index, bool matched)
{
    expectOwnThread(this, "applyMatch");
    // The range check also matters after resetModel, which empties entries_ without raising the
    // generation: verdicts still arriving then find no entry.
    if (generation != generation_.load() || index < 0 || index >= entries_.size()) return;
    const Entry& entry = entries_.at(index);
    // removeSource blanks the pointer but keeps the entry, so that the indexes of later verdicts
    // still fit.
    if (!entry.source) return;
    if (!matched) {
        // An input that does not match must not stay selected while the results hide it.
        if (isInputSelected(entry)) unselectInput(entry.source);
        return;
    }
    // The new row's number is the count before the append: with 3 results it is row 3.
    beginInsertRows(QModelIndex(), rows(), rows());
    results_.append(entry.source);
    resultsByUid_.insert(entry.uid, entry.source);
    endInsertRows();
}

void SearchSourceService::searchFinished()
{
    if (stopped_) return;
    // The end of an older run that a newer one followed at once.
    if (--unfinishedRuns_ > 0) return;
    if (restartPending_) {
        restartPending_ = false;
        // launch reads the current text and entries, so of several searches asked for meanwhile
        // only the newest is run.
        launch();
        return;
    }
    announceSelection();
    emit resultsReady();
    setInProgress(false);
}

// Leaves the worker and inProgress_ alone; the flag falls when the run ends in searchFinished.
void SearchSourceService::cancelSearch()
{
    if (!active_) return;
    setActive(false);
    setLastSearch(QString());
    resetModel();
}

void SearchSourceService::resetModel()
{
    expectOwnThread(this, "resetModel");
    beginResetModel();
    results_.clear();
    resultsByUid_.clear();
    hovered_ = nullptr;
    // Inputs of a search still running may be going away: forget them.
    entries_.clear();
    endResetModel();
    emit rowsChanged();
}

void SearchSourceService::removeSource(Source* source)
{
    expectOwnThread(this, "removeSource");
    for (Entry& entry : entries_) {
        if (entry.source == source) entry.source = nullptr;
    }
    const int row = resultRow(source);
    if (row < 0) return;
    beginRemoveRows(QModelIndex(), row, row);
    results_.removeAt(row);
    // Looks the uid up by pointer, so the source itself is not asked for it.
    resultsByUid_.remove(resultsByUid_.key(source));
    endRemoveRows();
    hovered_ = nullptr;
}

int SearchSourceService::resultRow(Source* source) const
{
    // Null gives -1, which lets setHovered pass a missing old or new input to emitHoverRow.
    return source ? static_cast<int>(results_.indexOf(source)) : -1;
}

// --- properties and hover ------------------------------------------------------------------

void SearchSourceService::setInProgress(bool inProgress)
{
    if (inProgress_ == inProgress) return;
    inProgress_ = inProgress;
    emit inProgressChanged(inProgress);
}

void SearchSourceService::setLastSearch(const QString& lastSearch)
{
    if (lastSearch_ == lastSearch) return;
    lastSearch_ = lastSearch;
    emit lastSearchChanged(lastSearch);
}

void SearchSourceService::setActive(bool active)
{
    if (active_ == active) return;
    active_ = active;
    emit activeChanged(active);
}

void SearchSourceService::setHovered(Source* source)
{
    if (hovered_ == source) return;
    Source* previous = hovered_;
    // Changed before either signal, so views that read both rows again see the new state.
    hovered_ = source;
    emitHoverRow(previous);
    emitHoverRow(source);
}

void SearchSourceService::emitHoverRow(Source* source)
{
    const int row = resultRow(source);
    if (row >= 0) emit dataChanged(index(row, 0), index(row, 0), {RoleHovered});
}

void SearchSourceService::mirrorDataChanged(const QModelIndex& topLeft, const QModelIndex&, const QList<int>& roles)
{
    SourceService* list = inputList();
    if (!active_ || !list || !topLeft.isValid()) return;
    const QList<Source*> inputs = list->sources();
    if (topLeft.row() < 0 || topLeft.row() >= inputs.size()) return;
    Source* source = inputs.at(topLeft.row());
    // The two models number rows differently: input row 7 may be result row 2, or none at all.
    const int row = resultRow(source);
    if (row < 0) return;
    emit dataChanged(index(row, 0), index(row, 0), roles);
    if (!roles.contains(RoleSelected) || !list->isSelected(source->uid())) return;
    SourceTask* owner = task();
    MapService* map = owner ? owner->mapService() : nullptr;
    // Scrolls only for a selection made on the map; one made in the list itself leaves the view
    // where it is.
    if (map && map->selectedFromMap()) emit scrollFileList(row);
}
