// Zoom groups, zoom edits on the selection and moves in the drawing order.

#include "sources/inputs/list/source_service.h"
#include "tasks/output/zoom_service.h"

// ---- zoom groups ----------------------------------------------------------------------------------

void ZoomService::createZoomGroups()
{
    // The map is rebuilt from nothing: zoom level to list position to source. Each inner key is
    // the source's place in sources_->sources(), and editZoom finds its entries again by that
    // position, so the map must be rebuilt whenever the list changes order or length.
    zoomMap_.clear();
    if (sources_) {
        const QList<Source*> list = sources_->sources();
        for (int position = 0; position < list.size(); ++position) {
            Source* source = list.at(position);
            enterZooms(position, source, source->minZoom(), source->maxZoom());
        }
    }
    recalcZoomGroups();
    emit tabsChanged();
}

// Walks the levels from lowest to highest and cuts a group wherever the set of positions changes.
// Inputs at 0-5 and 3-8 give the groups 0-2, 3-5 and 6-8. A level missing from the map reads as an
// empty set, so a gap also cuts, and closeGroup drops the empty run.
void ZoomService::recalcZoomGroups()
{
    groups_.clear();
    if (zoomMap_.isEmpty()) return;
    const int first = zoomMap_.firstKey();
    const int last = zoomMap_.lastKey();
    auto closeGroup = [this](int start, int end) {
        const QMap<int, Source*> present = zoomMap_.value(end);
        if (!present.isEmpty()) groups_.append(ZoomGroup{start, end, present.values()});
    };
    int start = first;
    for (int z = first; z < last; ++z) {
        if (zoomMap_.value(z).keys() == zoomMap_.value(z + 1).keys()) continue;
        closeGroup(start, z);
        start = z + 1;
    }
    // The loop compares each level with the next and so closes nothing at the last one; the final
    // run is closed here. With a single level the loop does not run at all and this is the only
    // group.
    closeGroup(start, last);
}

void ZoomService::enterZooms(int position, Source* source, int from, int to)
{
    for (int z = from; z <= to; ++z) zoomMap_[z].insert(position, source);
}

// An emptied level is erased as well, because recalcZoomGroups takes its bounds from the first and
// last keys of the map.
void ZoomService::removeZooms(int position, int from, int to)
{
    for (int z = from; z <= to; ++z) {
        auto level = zoomMap_.find(z);
        if (level == zoomMap_.end()) continue;
        level->remove(position);
        if (level->isEmpty()) zoomMap_.erase(level);
    }
}

// ---- zoom edits -----------------------------------------------------------------------------------

void ZoomService::setMinZoom(int minZoom) { editZoom(true, minZoom); }
void ZoomService::setMaxZoom(int maxZoom) { editZoom(false, maxZoom); }

// Only the levels between the old and the new limit are touched. Raising a minimum from 3 to 5
// removes levels 3 and 4; lowering it from 5 to 3 enters them.
void ZoomService::editZoom(bool minimum, int value)
{
    if (selection_.isEmpty() || !sources_) return;
    // The counter maps a zoom value to the number of selected inputs that have it. Its sorted keys
    // give chooseTabAfterRegroup the highest minimum and the lowest maximum.
    QMap<int, int>& counter = minimum ? selectedMinZooms_ : selectedMaxZooms_;
    counter.clear();
    const QList<Source*> list = sources_->sources();
    bool quietMode = false;
    for (Source* source : selection_) {
        const int position = static_cast<int>(list.indexOf(source));
        if (minimum) {
            // The limit is read back after the setter, so the map and the counter follow what the
            // source took and not what was asked for.
            const int old = source->minZoom();
            source->setMinZoom(value);
            const int now = source->minZoom();
            if (now < old) enterZooms(position, source, now, old - 1);
            if (now > old) removeZooms(position, old, now - 1);
            ++counter[now];
        } else {
            const int old = source->maxZoom();
            // Once a source answers 1, the remaining sources of the selection are set in quiet
            // mode.
            if (source->setMaxZoom(value, quietMode) == 1) quietMode = true;
            const int now = source->maxZoom();
            if (now > old) enterZooms(position, source, old + 1, now);
            if (now < old) removeZooms(position, now + 1, old);
            ++counter[now];
        }
    }
    // Regrouping comes first because it settles the tab, and the selection is then keyed again by
    // the rows of that tab.
    regroup();
    rekeySelection();
    if (minimum) emit minZoomChanged();
    else emit maxZoomChanged();
    regenerateTable();
    setUnselectOnTabChange(true);
}

// The flag stays off until editZoom turns it on again, since the tab changes several times in
// between. The current tab goes to -1 before the groups are replaced, as its number refers to the
// old groups.
void ZoomService::regroup()
{
    setUnselectOnTabChange(false);
    savedTab_ = currentTab_;
    currentTab_ = -1;
    emit currentTabChanged();
    recalcZoomGroups();
    emit tabsChanged();
    chooseTabAfterRegroup();
}

// The saved tab when all selected inputs still cover it whole, else the
// next such tab after it, else the last such, else "All zooms".
void ZoomService::chooseTabAfterRegroup()
{
    const int saved = savedTab_;
    savedTab_ = -1;
    if (saved < 1) {
        setCurrentTab(0);
        return;
    }
    // A group is covered whole when it lies between these two values. Selected inputs at 2-10 and
    // 4-8 give 4 and 8, so a group 4-8 fits and a group 2-3 does not.
    const int highestMin = selectedMinZooms_.isEmpty() ? 0 : selectedMinZooms_.lastKey();
    const int lowestMax = selectedMaxZooms_.isEmpty() ? 0 : selectedMaxZooms_.firstKey();
    QList<int> candidates;
    for (int k = 1; k <= groups_.size(); ++k) {
        const ZoomGroup& group = groups_.at(k - 1);
        if (highestMin > group.minZoom || group.maxZoom > lowestMax) continue;
        candidates.append(k);
        currentTab_ = k;
        prepareTabSourceList();
        emit currentTabChanged();
    }
    int chosen = 0;
    if (candidates.contains(saved)) chosen = saved;
    else if (!candidates.isEmpty()) {
        // Candidates are in ascending order. With saved tab 3, candidates 1, 4, 5 give 4, while
        // candidates 1, 2 give 2.
        chosen = candidates.last();
        for (int k : candidates) {
            if (k > saved) {
                chosen = k;
                break;
            }
        }
    }
    setCurrentTab(chosen);
}

// The selection is keyed by view row, and rows differ between tabs. The sources are copied out
// before the clear, and one without a row in the current tab drops out.
void ZoomService::rekeySelection()
{
    const QList<Source*> selected = selection_.values();
    selection_.clear();
    for (Source* source : selected) {
        const int row = rowOf(source);
        if (row >= 0) selection_.insert(row, source);
    }
}

// ---- moves in the drawing order -----------------------------------------------------------------

int ZoomService::allZoomsRow(Source* source) const { return count() - 1 - source->visibilityIndex(); }
Source* ZoomService::sourceAtAllZoomsRow(int row) const { return sources_->sourceByVisibilityRow(row); }

// Rows count from the top and visibility indexes from the bottom: of 5 inputs, row 0 has index 4.
void ZoomService::moveToAllZoomsRow(Source* source, int row)
{
    if (source) sources_->moveSourceToVisibilityIndex(source, count() - 1 - row);
}

// Moves one source from view row `row` to view row `target`; false when the
// view refuses the move.
bool ZoomService::moveOne(Source* source, int row, int target, int destination)
{
    if (!beginMoveRows(QModelIndex(), row, row, QModelIndex(), destination)) return false;
    int from = row;
    int to = target;
    // A tab shows only part of the inputs, so its rows are translated to rows of the full list.
    // Inputs hidden by the tab but lying between the two places are shifted too.
    if (currentTab_ > 0) {
        from = allZoomsRow(source);
        to = allZoomsRow(tabSources_.at(target));
    }
    // The neighbours step one row towards the gap, nearest first. Going from row 4 to row 1, rows
    // 3, 2 and 1 move to 4, 3 and 2, then the source takes row 1.
    if (to < from) {
        for (int r = from - 1; r >= to; --r) moveToAllZoomsRow(sourceAtAllZoomsRow(r), r + 1);
    } else {
        for (int r = from + 1; r <= to; ++r) moveToAllZoomsRow(sourceAtAllZoomsRow(r), r - 1);
    }
    moveToAllZoomsRow(source, to);
    endMoveRows();
    prepareTabSourceList();
    setSelected(source);
    return true;
}

void ZoomService::moveUp(int step)
{
    if (selection_.isEmpty() || !sources_) return;
    // The step is cut so that the topmost selected row stops at row 0: rows 2 and 5 with step 4
    // move by 2, to 0 and 3.
    step = std::min(step, selection_.firstKey());
    if (step <= 0) return;
    const QMap<int, Source*> moving = selection_;
    clearSelectionState();
    // The topmost goes first. With neighbours at rows 2 and 3 and step 1, starting at the bottom
    // would swap the two and then swap them back. The row is looked up afresh, as earlier moves
    // may have shifted it.
    for (auto it = moving.cbegin(); it != moving.cend(); ++it) {
        const int row = rowOf(it.value());
        if (!moveOne(it.value(), row, row - step, row - step)) break;
    }
    emit dataChanged(index(moving.firstKey() - step, 0), index(moving.lastKey(), 0), {OrderRole});
    emit lowestSelectionIndexChanged();
}

void ZoomService::moveDown(int step)
{
    if (selection_.isEmpty() || !sources_) return;
    // The lowest selected row may go no further than the last row: with 6 rows and row 4 selected,
    // step 3 becomes 1.
    step = std::min(step, rowCount() - 1 - selection_.lastKey());
    if (step <= 0) return;
    const QMap<int, Source*> moving = selection_;
    clearSelectionState();
    const QList<Source*> descending(moving.cbegin(), moving.cend());
    // The list is in ascending order and is walked backwards, so the lowest row moves first. Qt
    // wants the row before which the moved one lands, counted before the move, hence the extra 1
    // going down.
    for (auto it = descending.crbegin(); it != descending.crend(); ++it) {
        const int row = rowOf(*it);
        if (!moveOne(*it, row, row + step, row + step + 1)) break;
    }
    emit dataChanged(index(moving.firstKey(), 0), index(moving.lastKey() + step, 0), {OrderRole});
    emit highestSelectionIndexChanged();
}
