/*
 * Presents the task's inputs as rows and tracks which are selected. Tab 0 reads rows straight from
 * the input list, while a higher tab reads them from tabSources_, a sorted copy of one zoom group.
 * Clicks arrive through setData, which changes the selection map and the two zoom counters
 * together, then announces the affected rows and selectedChanged. Selection keys are rows of the
 * current view, so they hold only as long as that view's order does.
 */
#include "tasks/output/zoom_service.h"

#include "sources/inputs/list/source_service.h"
#include "tasks/model_roles.h"
#include "tasks/task.h"

ZoomService::ZoomService(QObject* parent, SourceService* sources) : ZoomServiceInterface(parent), sources_(sources)
{
    if (!sources_) {
        if (auto* task = qobject_cast<Task*>(parent)) sources_ = task->sources();
    }
    // The four derived properties hang on selectedChanged, so selection code emits that one signal
    // and the others follow.
    connect(this, &ZoomService::selectedChanged, this, &ZoomService::lowestSelectionIndexChanged);
    connect(this, &ZoomService::selectedChanged, this, &ZoomService::highestSelectionIndexChanged);
    connect(this, &ZoomService::selectedChanged, this, &ZoomService::minZoomChanged);
    connect(this, &ZoomService::selectedChanged, this, &ZoomService::maxZoomChanged);
}

// ---- rows and views -------------------------------------------------------------------------------

int ZoomService::count() const { return sources_ ? sources_->rowCount() : 0; }

// The table is flat, so a valid parent has no rows, and a negative tab shows none either.
int ZoomService::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || currentTab_ < 0) return 0;
    return currentTab_ == 0 ? count() : static_cast<int>(tabSources_.size());
}

int ZoomService::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

// Reverses the order: with 5 inputs, visibility 4 is row 0 and visibility 0 is row 4. The same
// formula converts back.
int ZoomService::visibilityToIndex(int visibility) { return count() - visibility - 1; }

// On a group tab the row is found by search, and an input outside the group gives -1.
int ZoomService::visibilityToCurrentViewIndex(int visibility)
{
    if (currentTab_ == 0) return count() - visibility - 1;
    return static_cast<int>(tabSources_.indexOf(sources_ ? sources_->sourceByVisibilityIndex(visibility) : nullptr));
}

int ZoomService::currentViewIndexToVisibility(int index)
{
    if (currentTab_ == 0) return count() - index - 1;
    if (index < 0 || index >= tabSources_.size()) return -1;
    return tabSources_.at(index)->visibilityIndex();
}

int ZoomService::rowOf(Source* source) const
{
    if (!source) return -1;
    const int visibility = source->visibilityIndex();
    if (currentTab_ == 0) {
        const int row = count() - visibility - 1;
        // The computed row is checked against the source really found there, so a visibility index
        // that does not match the list gives -1 and not a neighbour's row.
        return row >= 0 && row < count() && sourceAtRow(row) == source ? row : -1;
    }
    return static_cast<int>(tabSources_.indexOf(source));
}

Source* ZoomService::sourceAtRow(int row) const
{
    // This test also covers a null sources_: count() is then 0, so no row gets as far as the
    // dereference on tab 0.
    if (row < 0 || row >= rowCount()) return nullptr;
    if (currentTab_ == 0) return sources_->sourceByVisibilityRow(row);
    return tabSources_.at(row);
}

void ZoomService::regenerateTable()
{
    // An empty reset is enough to make attached views read all rows again; selection and tab are
    // untouched.
    beginResetModel();
    endResetModel();
}

void ZoomService::prepareTabSourceList()
{
    // Group n belongs to tab n + 1, since tab 0 shows all inputs; for tab 0 the list is left as it
    // is.
    if (currentTab_ <= 0 || currentTab_ > groups_.size()) return;
    tabSources_ = groups_.at(currentTab_ - 1).sources;
    // Descending visibility gives group tabs the same top-to-bottom order as tab 0: indices 1, 4,
    // 2 become 4, 2, 1.
    std::stable_sort(tabSources_.begin(), tabSources_.end(),
                     [](Source* a, Source* b) { return a->visibilityIndex() > b->visibilityIndex(); });
}

void ZoomService::setCurrentTab(int currentTab)
{
    if (currentTab == currentTab_) return;
    // With 3 groups, tabs 1 to 3 are accepted and 4 or -1 falls back to tab 0. The group's list is
    // ready before the signal, so listeners can read rows at once.
    if (currentTab > 0 && currentTab <= groups_.size()) {
        currentTab_ = currentTab;
        prepareTabSourceList();
    } else {
        currentTab_ = 0;
    }
    emit currentTabChanged();
}

void ZoomService::setUnselectOnTabChange(bool unselectOnTabChange)
{
    if (unselectOnTabChange == unselectOnTabChange_) return;
    unselectOnTabChange_ = unselectOnTabChange;
    emit unselectOnTabChangeChanged();
}

// Label positions equal tab numbers, which is why the all-zooms label comes first. A group from 3
// to 3 reads "z3", one from 4 to 7 reads "z4-7".
QStringList ZoomService::tabs() const
{
    QStringList labels{tr("All zooms")};
    for (const ZoomGroup& group : groups_) {
        labels.append(group.minZoom == group.maxZoom ? QStringLiteral("z%1").arg(group.minZoom)
                                                     : QStringLiteral("z%1-%2").arg(group.minZoom).arg(group.maxZoom));
    }
    return labels;
}

// ---- model ----------------------------------------------------------------------------------------

QHash<int, QByteArray> zoomServiceRoles()
{
    return {{Qt::DisplayRole, "display"},
            {ZoomService::SelectedRole, "selected"},
            {ZoomService::HoveredRole, "hovered"},
            {ZoomService::AddRole, "add"},
            {ZoomService::PressholdRole, "presshold"},
            {ZoomService::OrderRole, "order"},
            {ZoomService::FilenameRole, "filename"},
            {ZoomService::MinZoomRole, "minzoom"},
            {ZoomService::MaxZoomRole, "maxzoom"}};
}

QHash<int, QByteArray> ZoomService::roleNames() const { return zoomServiceRoles(); }

QVariant ZoomService::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= 4) return {};
    static const char* const headers[] = {"Visibility", "Filename", "Min zoom", "Max zoom"};
    return tr(headers[section]);
}

QVariant ZoomService::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) return {};
    Source* source = sourceAtRow(index.row());
    if (!source) return {};
    switch (role) {
    // Looks for the source itself and not for the row key.
    case SelectedRole: return selection_.values().contains(source);
    case OrderRole: return index.row() + 1;
    case FilenameRole: return source->filename();
    case MinZoomRole: return source->minZoom();
    case MaxZoomRole: return source->maxZoom();
    default: return {};
    }
}

// Three roles change the selection: SelectedRole replaces it, AddRole adds or removes one input
// according to the value, and PressholdRole replaces it only if the row is not yet part of it.
// Only AddRole reads the value.
bool ZoomService::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= rowCount()) return false;
    Source* source = sourceAtRow(index.row());
    if (!source) return false;
    const int row = index.row();
    switch (role) {
    case SelectedRole:
        // A repeated click on the sole selected input ends here, avoiding a needless clear and its
        // signals.
        if (selection_.size() == 1 && selection_.first() == source) return true;
        unselectAll();
        setSelected(source);
        return true;
    case AddRole:
        if (!value.toBool()) unselectOne(source);
        else if (!selection_.contains(row) && !(selection_.size() == 1 && selection_.first() == source))
            setSelected(source);
        return true;
    case PressholdRole:
        if (selection_.contains(row)) return true;
        unselectAll();
        setSelected(source);
        return true;
    case HoveredRole:
        // Hovering stores nothing in the model; it only tells views to refresh the role across the
        // whole row.
        emit dataChanged(this->index(row, 0), this->index(row, columnCount() - 1), {HoveredRole});
        return false;
    default: return false;
    }
}

// ---- selection ------------------------------------------------------------------------------------

Source* ZoomService::selected() const { return selection_.isEmpty() ? nullptr : selection_.first(); }
// QMap keeps its keys sorted, so the first key is the topmost selected row and the last key the
// bottom one.
int ZoomService::lowestSelectionIndex() const { return selection_.isEmpty() ? -1 : selection_.firstKey(); }
int ZoomService::highestSelectionIndex() const { return selection_.isEmpty() ? -1 : selection_.lastKey(); }
// The counter keys are sorted zooms: selecting inputs with zooms 3-8 and 5-12 gives a minimum of 3
// and a maximum of 12. An empty selection gives 0.
int ZoomService::minZoom() const { return selectedMinZooms_.isEmpty() ? 0 : selectedMinZooms_.firstKey(); }
int ZoomService::maxZoom() const { return selectedMaxZooms_.isEmpty() ? 0 : selectedMaxZooms_.lastKey(); }

void ZoomService::emitSelectedCell(int row) { emit dataChanged(index(row, 0), index(row, 0), {SelectedRole}); }

void ZoomService::count(Source* source)
{
    // A missing key starts at 0, so two selected inputs with minimum zoom 5 leave the entry 5 with
    // count 2.
    ++selectedMinZooms_[source->minZoom()];
    ++selectedMaxZooms_[source->maxZoom()];
}

// The three maps describe one selection and must be emptied together. No signal is sent, which is
// left to the caller.
void ZoomService::clearSelectionState()
{
    selection_.clear();
    selectedMinZooms_.clear();
    selectedMaxZooms_.clear();
}

// A source without a row in the current view stays unselected: a key of
// -1 would make later moves step below row 0.
void ZoomService::setSelected(Source* source)
{
    const int row = rowOf(source);
    // Skipping a row already selected also keeps its zooms from being counted twice.
    if (row < 0 || selection_.contains(row)) return;
    selection_.insert(row, source);
    count(source);
    emitSelectedCell(row);
    emit selectedChanged();
}

void ZoomService::unselectOne(Source* source)
{
    const int row = rowOf(source);
    if (!selection_.contains(row)) return;
    selection_.remove(row);
    for (auto [counter, zoom] : {std::pair{&selectedMinZooms_, source->minZoom()},
                                 std::pair{&selectedMaxZooms_, source->maxZoom()}}) {
        // Entries that reach 0 must go, because minZoom and maxZoom read the keys and not the
        // counts. The source's zooms must still be those counted when it was selected.
        if (--(*counter)[zoom] < 1) counter->remove(zoom);
    }
    emitSelectedCell(row);
    emit selectedChanged();
}

void ZoomService::unselectAll()
{
    if (selection_.isEmpty()) return;
    // The rows are copied before clearing so that they can be announced afterwards, when data()
    // already reports them as unselected.
    const QList<int> rows = selection_.keys();
    clearSelectionState();
    for (int row : rows) emitSelectedCell(row);
    emit selectedChanged();
}

void ZoomService::updateRows(Source* source)
{
    // A null source stands for the whole selection. Inputs without a row in the current view are
    // skipped.
    const QList<Source*> targets = source ? QList<Source*>{source} : selection_.values();
    for (Source* target : targets) {
        const int row = rowOf(target);
        if (row >= 0) emit dataChanged(index(row, 0), index(row, 0));
    }
}
