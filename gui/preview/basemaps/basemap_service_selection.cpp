// The selected basemap: the choice of the user, the choice made while the
// list is rebuilt, and what removing rows does to it.

#include "app/framework/usage_events.h"
#include "app/settings/settings_service.h"
#include "cloud/cloud_service.h"
#include "preview/basemaps/basemap_service.h"

// Callers that choose on the program's behalf pass false for saveToSetting, which leaves the
// stored choice and the usage events untouched.
void BasemapService::setSelected(int selected, bool saveToSetting)
{
    // Choosing the current row again closes the dialog without applying the basemap a second time.
    if (selected == selected_) {
        emit closeDialog();
        return;
    }
    // Taken before selected_ changes, so that both the old and the new row get their SelectedRole
    // refreshed; -1 gives an invalid index, which the loop skips.
    const QModelIndex oldRow = index(selected_, 0);
    selected_ = selected;
    QString url;
    if (selected >= 0 && selected < rows_.size()) {
        const BasemapEntry& entry = rows_[selected];
        selectedRawUrl_ = entry.rawUrl;
        url = entry.address;
        if (saveToSetting && analyticsService_)
            analyticsService_->sendScreen(QStringLiteral("basemap-change-%1").arg(entry.name.left(20)), QString());
    } else {
        selectedRawUrl_.clear();
    }
    if (saveToSetting && settingsService_) settingsService_->setSelectedBasemap(selectedRawUrl_);
    emit applyBasemap(url);
    const QModelIndex newRow = index(selected_, 0);
    for (const QModelIndex& row : {oldRow, newRow})
        if (row.isValid()) emit dataChanged(row, row, {SelectedRole});
    emit closeDialog();
}

// Runs once for each entry handled while the list is built. The count goes up even after a choice
// is made, so that it can reach totalCount_ on the last entry.
void BasemapService::selectInitial(bool wasError)
{
    ++loadedCount_;
    if (selected_ != -1) return;
    const QString& streets = defaultUrls_.at(1);
    const bool anonymous = !cloudService_ || cloudService_->anonymous();
    if (!settingsService_ || !settingsService_->hasSelectedBasemap() || anonymous) {
        // Without a usable stored choice, the decision waits for the streets entry: row 1 if it
        // loaded, row 0 if it failed.
        if (currentRawUrl_ == streets) setSelected(wasError ? 0 : 1, false);
        return;
    }
    const int fallback = rows_.size() > 1 && rows_[1].rawUrl == streets ? 1 : 0;
    // The stored basemap has just been appended, so it is the last row: with five rows, row 4.
    if (currentRawUrl_ == settingsService_->selectedBasemap())
        setSelected(wasError ? fallback : int(rows_.size()) - 1, false);
    else if (loadedCount_ == totalCount_)
        setSelected(fallback, false);
}

void BasemapService::removeEntry(int row)
{
    if (rows_[row].defaultBasemap) return;
    const bool wasSelected = row == selected_;
    beginRemoveRows(QModelIndex(), row, row);
    if (wasSelected) {
        // Cleared directly rather than through setSelected, which would also close the dialog.
        selected_ = -1;
        selectedRawUrl_.clear();
    } else if (row < selected_) {
        // With row 4 selected, removing row 2 makes it row 3.
        --selected_;  // the selection stays on its row
    }
    // Must come before removeAt, which destroys the entry that holds the address.
    if (settingsService_) settingsService_->removeBasemap(rows_[row].rawUrl);
    rows_.removeAt(row);
    endRemoveRows();
    // The map must not keep drawing a basemap that the list no longer holds.
    if (wasSelected) emit applyBasemap(QString());
}

void BasemapService::clearMaps(bool saveToSetting)
{
    beginResetModel();
    rows_.clear();
    endResetModel();
    // The rows are already gone, so this applies an empty address; if nothing was selected, it
    // only closes the dialog.
    setSelected(-1, saveToSetting);
}
