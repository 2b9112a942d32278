// The merge list's selection, hover, row order and removals.

#include "preview/server/tile_server.h"
#include "preview/sources/base/viewer_source.h"
#include "sources/inputs/loading/loading_thread_service.h"
#include "tasks/merge/merge_tiles_service.h"
#include "tasks/merge/search_merge_service.h"
#include "tasks/task.h"

void MergeTilesService::emitRowChanged(ViewerSource* source, int role)
{
    const int row = inputs_.indexOf(source);
    if (row < 0) return;
    const QModelIndex at = index(row);
    emit dataChanged(at, at, {role});
}

void MergeTilesService::setSelected(ViewerSource* source, int mode)
{
    if (!source) {
        unselectAll(false);
        emit hasSelectedChanged();
        return;
    }
    if (mode == 1 && selection_.contains(source)) {
        unselectOne(source);
        emit hasSelectedChanged();
        return;
    }
    if (mode == 0) unselectAll(false);
    selection_.append(source);
    emitRowChanged(source, SelectedRole);
    emit hasSelectedChanged();
}

void MergeTilesService::unselectOne(ViewerSource* source)
{
    if (!selection_.removeOne(source)) return;
    emitRowChanged(source, SelectedRole);
    emit hasSelectedChanged();
}

void MergeTilesService::unselectAll(bool notify)
{
    if (selection_.isEmpty()) return;
    const QList<ViewerSource*> former = std::exchange(selection_, {});
    for (ViewerSource* source : former) emitRowChanged(source, SelectedRole);
    if (notify) emit hasSelectedChanged();
}

void MergeTilesService::selectAll()
{
    auto* task = qobject_cast<Task*>(parent());
    SearchMergeService* search = task ? task->searchMerge() : nullptr;
    selection_.clear();
    for (ViewerSource* source : search && search->active() ? search->results() : inputs_) {
        selection_.append(source);
        emitRowChanged(source, SelectedRole);
    }
    emit hasSelectedChanged();
}

void MergeTilesService::setHovered(ViewerSource* source)
{
    if (source == hovered_) return;
    ViewerSource* previous = std::exchange(hovered_, source);
    if (previous) emitRowChanged(previous, HoveredRole);
    if (source) emitRowChanged(source, HoveredRole);
}

void MergeTilesService::moveUp(int row)
{
    if (row < 1 || row >= inputs_.size()) return;
    beginMoveRows({}, row, row, {}, row - 1);
    inputs_.move(row, row - 1);
    endMoveRows();
}

void MergeTilesService::moveDown(int row)
{
    if (row < 0 || row >= inputs_.size() - 1) return;
    beginMoveRows({}, row, row, {}, row + 2);
    inputs_.move(row, row + 1);
    endMoveRows();
}

// A released source also leaves the tile server, which then serves and
// lists it no more.
void MergeTilesService::release(ViewerSource* source)
{
    if (!source) return;
    if (TileServer* server = tileServer()) server->removeSource(source);
    if (!source->guard()->retired()) disposeViewerSource(source);
}

void MergeTilesService::removeSelected()
{
    if (selection_.isEmpty()) return;
    if (selection_.size() == inputs_.size()) {
        removeAllSources();
        return;
    }
    setHovered(nullptr);
    const QList<ViewerSource*> removing = selection_;
    for (ViewerSource* source : removing) {
        const int row = inputs_.indexOf(source);
        beginRemoveRows({}, row, row);
        inputs_.removeAt(row);
        byUid_.remove(source->uid());
        selection_.removeOne(source);
        endRemoveRows();
        emit removedSource(source);
        release(source);
    }
    selection_.clear();
    emit hasSelectedChanged();
}

void MergeTilesService::removeAllSources() { startLoading({}, LoadingThreadService::ClearMergeList); }

void MergeTilesService::removeAllSourcesFinish()
{
    if (inputs_.isEmpty()) return;
    auto* task = qobject_cast<Task*>(parent());
    if (SearchMergeService* search = task ? task->searchMerge() : nullptr) search->resetModel();
    beginRemoveRows({}, 0, inputs_.size() - 1);
    hovered_ = nullptr;
    selection_.clear();
    for (ViewerSource* source : std::exchange(inputs_, {})) release(source);
    byUid_.clear();
    emit removedAllSources();
    endRemoveRows();
    emit hasSelectedChanged();
    if (outputFile_) {
        ViewerSource* output = outputFile_;
        setOutputFile(nullptr);
        release(output);
    }
}

void MergeTilesService::removeOutputFile()
{
    if (!outputFile_) return;
    ViewerSource* output = outputFile_;
    byUid_.remove(output->uid());
    setOutputFile(nullptr);
    release(output);
}
