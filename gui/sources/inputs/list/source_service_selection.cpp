// The selection of a task's inputs: ordered as the user picked them, with a
// set beside the list so that asking whether an input is selected does not
// walk the selection.

#include "sources/inputs/loading/interface_thread.h"
#include "sources/inputs/list/search_source_service.h"
#include "sources/inputs/list/source_service.h"
#include "sources/task/source_task.h"

// Asks the set and counts the question in selectionLookups_, which can change in a const method
// only because it is mutable.
bool SourceService::inSelection(Source* source) const
{
    ++selectionLookups_;
    return selectedSet_.contains(source);
}

// The inputs that stepping and selectAll may pick: the search results while a search is active,
// otherwise the whole list.
QList<Source*> SourceService::candidates() const
{
    SearchSourceService* search = task_ ? task_->search() : nullptr;
    if (search && search->active()) return search->results();
    return sources_;
}

// Mode 0 makes the source the sole selection, mode 1 toggles it, and mode 2 adds it and leaves
// firstSelected_ and the signal to the caller. A null source clears the selection and notifies,
// whatever the mode.
void SourceService::setSelected(Source* source, int mode, bool notify, bool fromMap)
{
    expectModelThread(this, "SourceService::setSelected");
    if (!source) {
        clearSelection(true);
        return;
    }
    if (mode == 0) {
        if (selected_.size() == 1 && selected_.first() == source) return;
        // Cleared silently, so that listeners hear one change to the new input and not a null one
        // in between.
        clearSelection(false);
    }
    if (!inSelection(source)) {
        selected_.append(source);
        selectedSet_.insert(source);
        emitRowChanged(source, SelectedRole);
        if (fromMap) emit scrollFileList(rowOf(source));
        // Lets selectAll add many inputs and announce them once at the end.
        if (mode == 2) return;
    } else {
        if (mode == 2) return;
        if (mode == 1) {
            selected_.removeOne(source);
            selectedSet_.remove(source);
            emitRowChanged(source, SelectedRole);
        }
    }
    firstSelected_ = selected_.isEmpty() ? nullptr : selected_.first();
    if (notify) emit firstSelectedChanged(firstSelected_, false);
}

// Each input leaves both containers before its row is announced, so a view that asks again finds
// it unselected.
void SourceService::clearSelection(bool notify)
{
    expectModelThread(this, "SourceService::clearSelection");
    if (selected_.isEmpty()) return;
    while (!selected_.isEmpty()) {
        Source* source = selected_.takeLast();
        selectedSet_.remove(source);
        emitRowChanged(source, SelectedRole);
    }
    firstSelected_ = nullptr;
    if (notify) emit firstSelectedChanged(nullptr, false);
}

void SourceService::selectAll()
{
    const QList<Source*> all = candidates();
    if (all.size() == selected_.size()) return;
    // Earlier picks keep their places: with C picked from A, B and C, the order becomes C, A, B
    // and C stays first.
    for (Source* candidate : all) setSelected(candidate, 2, false, false);
    firstSelected_ = selected_.isEmpty() ? nullptr : selected_.first();
    emit firstSelectedChanged(firstSelected_, true);
}

void SourceService::selectNext()
{
    const QList<Source*> all = candidates();
    if (selected_.size() != 1 || all.isEmpty() || all.last() == firstSelected_) return;
    const qsizetype at = all.indexOf(firstSelected_);
    // If the search hides the selected input, at is -1 and the first candidate is taken. Otherwise
    // at + 1 is in range, since the last candidate returned above.
    setSelected(all.at(at < 0 ? 0 : at + 1), 0, true, false);
}

// An input that the search hides is not a candidate: going back from it
// selects the last candidate.
void SourceService::selectPrevious()
{
    const QList<Source*> all = candidates();
    if (selected_.size() != 1 || all.isEmpty() || all.first() == firstSelected_) return;
    const qsizetype at = all.indexOf(firstSelected_);
    setSelected(at < 0 ? all.last() : all.at(at - 1), 0, true, false);
}

// Catches up after additions in mode 2, which leave firstSelected_ alone; an unchanged head sends
// no signal.
void SourceService::refreshFirstSelected()
{
    if (selected_.isEmpty() || selected_.first() == firstSelected_) return;
    firstSelected_ = selected_.first();
    emit firstSelectedChanged(firstSelected_, false);
}

bool SourceService::isSelected(const QString& uid) const
{
    Source* source = byUid_.value(uid, nullptr);
    return source && inSelection(source);
}

// Brings everything that depends on the selection up to date. The count goes first and
// selectionChangeCompleted last, so its listeners see flags that are already recomputed.
void SourceService::onFirstSelectedChanged(Source* first, bool selectAll)
{
    emit numSelectedChanged();
    checkCanBuildImage();
    checkCanShowImage();
    checkCanShowFootprint();
    checkCanViewImage();
    emit humanFilesizeChanged();
    emit selectedPixelSizeChanged();
    emit transparencyToDisplayChanged();
    emit bandsToDisplayChanged();
    emit liveSelectedBoundsChanged();
    if (vectorConversion()) {
        emit totalLayersChanged();
        emit totalFeaturesChanged();
    }
    emit selectionChangeCompleted(first, selectAll);
}
