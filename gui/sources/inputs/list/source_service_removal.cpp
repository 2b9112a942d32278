// Inputs leaving the list: a Source that never became a row, and the
// removals of the task's loading thread (selected inputs, every input, the
// newest inputs of a cancelled load). Sources are deleted later, since
// queued signals may still name them.

#include "sources/inputs/loading/interface_thread.h"
#include "sources/inputs/loading/loading_thread_service.h"
#include "sources/inputs/list/search_source_service.h"
#include "sources/inputs/list/source_service.h"
#include "sources/task/source_task.h"

namespace {

// Accepts a null task, so callers need one test of the result for both a missing task and a
// missing search.
SearchSourceService* searchOf(SourceTask* task)
{
    return task ? task->search() : nullptr;
}

}  // namespace

// Both lookups have to be cleared together, while the source is still alive to give its keys.
void SourceService::forgetSource(Source* source)
{
    byUid_.remove(source->uid());
    byPath_.remove(source->fileInfo().canonicalFilePath());
}

// For a source without a row: no row signals are sent. The pointer is taken by reference and set
// to null, so the caller cannot go on using it.
void SourceService::removeSource(Source*& source)
{
    if (!source) return;
    forgetSource(source);
    source->deleteLater();
    source = nullptr;
}

// Without a task or its loading service the request is dropped. The action is set before the
// start, since startLoading takes no argument to say what to do.
void SourceService::startRemoval(int action)
{
    if (LoadingThreadService* loading = task_ ? task_->loading() : nullptr) {
        loading->setAction(action);
        loading->startLoading();
    }
}

void SourceService::removeSelected() { startRemoval(3); }

void SourceService::removeAllSources() { startRemoval(5); }

// One input leaves its row (inside the caller's row removal); its native
// max zoom joins the largest noted.
void SourceService::takeRow(int row, int& maxRemovedNatMaxTz)
{
    Source* source = sources_.at(row);
    // The set answers first, so the selection list is walked only for an input that is really in
    // it.
    if (selectedSet_.remove(source)) selected_.removeOne(source);
    if (SearchSourceService* search = searchOf(task_)) search->removeSource(source);
    emit removedSource(source);
    emit removedSourceUid(source->uid());
    forgetSource(source);
    sources_.removeAt(row);
    rowTableStale_ = true;
    // Keeps a running maximum across calls: from -1, removing inputs of zoom 12 and then 9 leaves
    // 12, which the caller hands to updateMaxNatMaxTz once.
    maxRemovedNatMaxTz = std::max(maxRemovedNatMaxTz, source->nativeMaxZoom());
    source->deleteSourceLayers();
    source->deleteLater();
}

// Removes a single input and mends the pointers that named it. takePreview uses it for a raster
// whose preview failed, and a source without a row is ignored.
void SourceService::dropInput(Source* source)
{
    const int row = rowOf(source);
    if (row < 0) return;
    if (hovered_ == source) setHovered(nullptr);
    stopPreviews({source});
    int removedMax = -1;
    beginRemoveRows(QModelIndex(), row, row);
    takeRow(row, removedMax);
    endRemoveRows();
    // Only a removed head needs replacing; the next pick in order takes its place, or null if none
    // is left.
    if (firstSelected_ == source) {
        firstSelected_ = selected_.isEmpty() ? nullptr : selected_.first();
        emit firstSelectedChanged(firstSelected_, false);
    }
    updateMaxNatMaxTz(removedMax);
    setFirstSource(sources_.isEmpty() ? nullptr : sources_.first());
    onRowsRemoved();
}

void SourceService::removeSelectedInputs()
{
    runOnThreadOf(this, [this] {
        // With everything selected, one removal of the whole range replaces a removal per row.
        if (selected_.size() == sources_.size()) {
            removeAllInputs(false);
            return;
        }
        stopPreviews(selected_);
        setFirstSource(nullptr);
        setHovered(nullptr);
        // Cleared before the loop, so that listeners called during it do not find a pointer to an
        // input that is leaving.
        firstSelected_ = nullptr;
        int removedMax = -1;
        while (!selected_.isEmpty()) {
            // Selected rows need not be adjacent, and each removal shifts the rows below it, so
            // the row is looked up anew each time. The loop ends because takeRow takes the input
            // out of selected_.
            const int row = rowOf(selected_.last());
            beginRemoveRows(QModelIndex(), row, row);
            takeRow(row, removedMax);
            endRemoveRows();
        }
        emit firstSelectedChanged(nullptr, false);
        updateMaxNatMaxTz(removedMax);
        if (!sources_.isEmpty()) setFirstSource(sources_.first());
    });
}

// Empties the list without takeRow: lookups and selection are cleared whole, then the rows go in
// one range. With detach set, detachInput is called on each source before its deletion is queued.
void SourceService::removeAllInputs(bool detach)
{
    runOnThreadOf(this, [this, detach] {
        expectModelThread(this, "SourceService::removeAllInputs");
        if (SearchSourceService* search = searchOf(task_)) search->resetModel();
        byUid_.clear();
        byPath_.clear();
        selected_.clear();
        selectedSet_.clear();
        emit numSelectedChanged();
        clearPointers();
        stopPreviews(sources_);
        // An empty list would give the range 0 to -1, which beginRemoveRows does not accept.
        if (!sources_.isEmpty()) {
            beginRemoveRows(QModelIndex(), 0, rowCount() - 1);
            if (task_) task_->resetVectorLayers();
            for (Source* source : std::as_const(sources_)) {
                emit removedSource(source);
                if (detach) source->detachInput();
                source->deleteLater();
            }
            sources_.clear();
            rowTableStale_ = true;
            endRemoveRows();
        }
        updateMaxNatMaxTz(-1);
    });
}

// The newest inputs sit at the front, so undoing a load removes rows 0 to count - 1. With five
// rows and a count of 2, rows 0 and 1 go and the old row 2 becomes row 0.
void SourceService::rollBackInputs(int count)
{
    runOnThreadOf(this, [this, count] {
        if (count >= rowCount()) {
            removeAllInputs(false);
            return;
        }
        if (count <= 0) return;
        setHovered(nullptr);
        stopPreviews(sources_.mid(0, count));
        int removedMax = -1;
        beginRemoveRows(QModelIndex(), 0, count - 1);
        // Always row 0, because each removal moves the next input up into it.
        for (int i = 0; i < count; ++i) takeRow(0, removedMax);
        endRemoveRows();
        firstSelected_ = selected_.isEmpty() ? nullptr : selected_.first();
        setFirstSource(sources_.isEmpty() ? nullptr : sources_.first());
        updateMaxNatMaxTz(removedMax);
    });
}
