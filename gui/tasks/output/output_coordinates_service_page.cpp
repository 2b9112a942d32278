// The page's flow: record on entry, fill a tab, commit, cancel.

#include <QSize>

#include "sources/inputs/source/source.h"
#include "sources/inputs/list/source_service.h"
#include "tasks/output/output_coordinates_service.h"
#include "tasks/task.h"
#include "tasks/tiler_service.h"

// Derives the tab from profile and preset. Raster wins whatever the preset is; a custom profile
// gives the national tab for presets from PresetUk to PresetNz and the custom tab for
// CustomPreset. Other combinations fall back to the global tab. The range test needs the national
// presets to stay contiguous in the enum.
int OutputCoordinatesService::tabToOpen() const
{
    if (!tiler_) return GlobalTab;
    const int profile = tiler_->profile();
    const int preset = tiler_->tilingPreset();
    if (profile == TilerService::ProfileRaster) return RasterTab;
    if (profile == TilerService::ProfileCustom && preset >= TilerService::PresetUk && preset <= TilerService::PresetNz)
        return NationalTab;
    if (profile == TilerService::ProfileCustom && preset == TilerService::CustomPreset) return CustomTab;
    return GlobalTab;
}

int OutputCoordinatesService::preparePage()
{
    if (!tiler_) return GlobalTab;
    // The snapshot has to come before any tab is prepared, because prepareTab can change the
    // profile and unset options in the job, and cancelSettings restores from this copy.
    found_ = OutputCoordinatesSnapshot::read(*tiler_->tiler());
    recordedProfile_ = tiler_->profile();
    recordedPreset_ = tiler_->tilingPreset();
    setSelectedProfile(recordedProfile_);
    if (selectedProfile_ == TilerService::ProfileCustom) setSelectedTilingPreset(recordedPreset_);

    auto* task = qobject_cast<Task*>(parent());
    Source* first = task && task->sources() ? task->sources()->firstSource() : nullptr;
    // Only the first input is consulted; with no inputs both texts are empty. fillCustom uses the
    // WKT as its fallback.
    wktFromInput_ = first ? first->wkt() : QString();
    epsgFromInput_ = first ? first->epsg() : QString();

    editedTab_ = tabToOpen();
    // These two tabs have no grid fields to fill, so recorded_ is left alone; prepareTab ignores
    // both tabs and therefore never reads it for them.
    if (editedTab_ == GlobalTab || editedTab_ == NationalTab) return editedTab_;
    emit uncheckAllButtons();
    recorded_ = jobGrid();
    // Passing false keeps the mere opening of the page from writing profile and preset to the
    // task.
    prepareTab(editedTab_, false);
    return editedTab_;
}

// Collects the grid values the task currently reports. It uses tiler_ unchecked, so callers test
// it first, and the initialiser is positional, so its order must follow the members of Grid.
OutputCoordinatesService::Grid OutputCoordinatesService::jobGrid() const
{
    const QSize size = tiler_->tileSize();
    const TilingResolution resolution = tiler_->tilingResolution();
    return Grid{size.width(),     size.height(),         tiler_->tilingBoxText(),
                resolution.kind,  resolution.zoom,       resolution.resolution,
                tiler_->tilingSrsWkt(), tiler_->tilingCentered()};
}

void OutputCoordinatesService::fillCustom(const Grid& values)
{
    setTilingBox(values.box);
    setResolutionType(values.resolutionType);
    setResolutionZoomLevel(values.resolutionZoom);
    setResolutionNumber(values.resolution);
    setTilingWkt(values.wkt);
    // Runs after the job's WKT has been set, because it tests the stored text: an empty one or
    // "N/A" is replaced by the first input's WKT.
    if (tilingWkt_.isEmpty() || tilingWkt_ == QLatin1String("N/A")) setTilingWkt(wktFromInput_);
    setCentered(values.centered);
    setTileWidth(values.tileWidth);
    setTileHeight(values.tileHeight);
}

void OutputCoordinatesService::prepareTab(int tab, bool setProfilesToTiler)
{
    if ((tab != RasterTab && tab != CustomTab) || !tiler_) return;
    // Done before jobGrid() is called below, so that the values read there already belong to the
    // new profile and preset.
    if (setProfilesToTiler) {
        setSelectedProfile(tab == RasterTab ? TilerService::ProfileRaster : TilerService::ProfileCustom);
        setSelectedTilingPreset(tab == RasterTab ? TilerService::InvalidPreset : TilerService::CustomPreset);
        tiler_->setProfile(selectedProfile_);
        tiler_->setTilingPreset(selectedTilingPreset_);
    }
    // The tab the page opened on shows the recorded values again, however often the user leaves
    // it. Another tab first drops its explicit options and then shows what the job reports without
    // them. For example, opening on custom and switching to raster unsets the tile size; switching
    // back fills the fields from recorded_.
    const bool edited = tab == editedTab_;
    if (!edited) unsetExplicitValues(tab);
    const Grid values = edited ? recorded_ : jobGrid();
    if (tab == CustomTab) {
        fillCustom(values);
    } else {
        setTileWidth(values.tileWidth);
        setTileHeight(values.tileHeight);
    }
    if (setProfilesToTiler) emit uncheckAllButtons();
}

// Both tabs own the tile size; the box, resolution, WKT and centring belong to the custom tab
// alone, so a visit to the raster tab leaves them in place.
void OutputCoordinatesService::unsetExplicitValues(int tab)
{
    if ((tab != RasterTab && tab != CustomTab) || !tiler_) return;
    tiler_->unsetExplicitTileSize();
    if (tab != CustomTab) return;
    tiler_->unsetExplicitTilingBox();
    tiler_->unsetExplicitTilingResolution();
    tiler_->unsetExplicitTilingWkt();
    tiler_->unsetExplicitTilingCentered();
}

bool OutputCoordinatesService::confirmSettings(int tab)
{
    if (!tiler_) return false;
    const QSize size(tileWidth_, tileHeight_);
    if (tab == GlobalTab || tab == NationalTab) {
        tiler_->setProfile(selectedProfile_);
        tiler_->setTilingPreset(selectedTilingPreset_);
    } else if (tab == RasterTab) {
        if (!tiler_->setTileSize(size)) return false;
    } else if (tab == CustomTab) {
        // The chain stops at the first refusal, when earlier options are already in the job.
        // Returning before editedTab_ is cleared lets cancelSettings put those back.
        if (!tiler_->setTilingBox(tilingBox_) ||
            !tiler_->setTilingResolution(resolutionType_, resolutionZoomLevel_, resolutionForCommit()) ||
            !tiler_->setTilingWktEpsg(tilingWkt_))
            return false;
        tiler_->setTilingCentered(centered_);
        if (!tiler_->setTileSize(size)) return false;
    }
    // -1 means that no edit is open, which turns a later cancelSettings into a no-op.
    editedTab_ = -1;
    return true;
}

// Puts back exactly what the page found, whatever tab it opened on and
// whichever tabs were visited since: each option explicit or unset as it was.
void OutputCoordinatesService::cancelSettings()
{
    if (editedTab_ < 0 || !tiler_) return;
    found_.restore(*tiler_);
    setSelectedProfile(recordedProfile_);
    if (recordedProfile_ == TilerService::ProfileCustom) setSelectedTilingPreset(recordedPreset_);
    // Both signals go out unconditionally, so the pages read the preset again even when the
    // profile is not custom and it was not set above.
    emit selectedProfileChanged();
    emit selectedTilingPresetChanged();
    editedTab_ = -1;
}
