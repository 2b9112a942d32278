// The pending changes of the global settings window: recorded with their
// earlier values, written on save, given back on cancel, and the reset to
// defaults.

#include <functional>

#include "app/framework/usage_events.h"
#include "app/messages/error_service.h"
#include "app/settings/settings_defaults.h"
#include "app/settings/settings_keys.h"
#include "app/settings/settings_service.h"

namespace keys = SettingsKeys;

namespace {

// False when either list is empty. One shared key is enough.
bool anyPending(const QStringList& pendingKeys, const QStringList& group)
{
    for (const QString& key : pendingKeys) {
        if (group.contains(key)) return true;
    }
    return false;
}

}  // namespace

// Keeps two maps: earlier_ with the value before the first edit, and pending_ with the newest
// value. Take an opacity of 100 changed to 50 and back: the first call stores 100 as earlier and
// 50 as pending; the second finds 100 equal to the earlier value and removes the pending entry, so
// nothing is left to save. The watermark path is the exception and stays pending even when it
// returns to its earlier value.
void SettingsService::recordChange(const QString& key, const QVariant& oldValue,
                                   const QVariant& newValue)
{
    // Only the first edit sets the earlier value. Overwriting it on later edits would make cancel
    // return to a value from the middle of the session.
    if (!earlier_.contains(key)) earlier_.insert(key, oldValue);
    if (earlier_.value(key) != newValue || key == keys::watermarkPath)
        pending_.insert(key, newValue);
    else
        pending_.remove(key);
}

// Answers from pending_, so it has to be asked before the changes are restored or cleared.
bool SettingsService::watermarkChanged() const
{
    return anyPending(pending_.keys(), keys::watermark);
}

// Signals only a real change, which is why windowOpened sets the flag back to false: otherwise a
// second save would send no savedChanged.
void SettingsService::setSaved(bool saved)
{
    if (saved == saved_) return;
    saved_ = saved;
    emit savedChanged(saved);
}

void SettingsService::windowOpened()
{
    setSaved(false);
    setWmError(QString());
}

// Both maps go together. An earlier value left behind would be taken as the starting point of the
// next session, and recordChange would compare new edits with it.
void SettingsService::cleanWorkingQueues()
{
    pending_.clear();
    earlier_.clear();
}

// ---- Save -------------------------------------------------------------------

// Writes every pending key; a text watermark without text is switched off and
// written as such. False when the store refused the write.
bool SettingsService::writePending()
{
    // The loop runs over a copy, so that a change setUseWatermark makes to pending_ cannot upset
    // the iterators.
    const QMap<QString, QVariant> pending = pending_;
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        // The text is taken from the member and not from pending_, because it may be empty without
        // having been edited in this session.
        if (it.key() == keys::watermarkUse && it.value().toInt() == WatermarkText &&
            watermarkText_.isEmpty()) {
            // Changes the member and the window too, so that they agree with the value written
            // next in place of the pending one.
            setUseWatermark(NoWatermark);
            store_.write(keys::watermarkUse, int(NoWatermark));
            continue;
        }
        store_.write(it.key(), it.value());
    }
    // One commit covers the whole batch, so its result stands for all the values written above.
    return commitStore();
}

// A folder saved in the window takes precedence over one used earlier in a dialog. With last used
// "/data/a" and "/data/b" saved as the custom folder, the last-used one becomes "/data/b", and
// dialogs open there even with rememberSelectedPaths on. It reads pending_, so it must run before
// the queues are cleaned.
void SettingsService::refreshLastUsed(DialogFolder& folder)
{
    if (!pending_.contains(folder.folderKey) && !pending_.contains(folder.customKey)) return;
    folder.lastUsed = savedFolder(folder);
    if (analyticsService_) analyticsService_->sendScreen(folder.analyticsScreen, QString());
}

// Reports which settings were saved, read from pending_ before it is cleared. Nothing is sent
// until initialize() has supplied the usage service.
void SettingsService::sendSaveScreens()
{
    if (!analyticsService_) return;
    static const QList<QPair<QString, QString>> plainScreens = {
        {keys::jpegAllowLarge, QStringLiteral("settings-jpeg-large")},
        {keys::ecwRamUsage, QStringLiteral("settings-ecw-ram")},
        {keys::mbtilesCompatibility, QStringLiteral("settings-mbtiles-compatibility")},
        {keys::offerGeoreferences, QStringLiteral("settings-offer-savedgr")},
    };
    for (const auto& [key, label] : plainScreens) {
        if (pending_.contains(key)) analyticsService_->sendScreen(label, QString());
    }
    if (pending_.contains(keys::watermarkUse)) {
        // The position in this list is the stored number of the watermark kind, so the order must
        // not change.
        static const QStringList useLabels = {QStringLiteral("settings-watermark-no"),
                                              QStringLiteral("settings-watermark-image"),
                                              QStringLiteral("settings-watermark-text")};
        const int use = pending_.value(keys::watermarkUse).toInt();
        // A number outside the list, such as 3, sends nothing instead of reading past the end.
        if (use >= 0 && use < useLabels.size()) analyticsService_->sendScreen(useLabels.at(use), QString());
    }
    if (pending_.contains(keys::watermarkOpacity))
        analyticsService_->sendScreen(QStringLiteral("settings-watermark-opacity-%1")
                                          .arg(pending_.value(keys::watermarkOpacity).toInt()),
                                      QString());
    // Only the length of the text is reported, not the text: "Sample" gives a label ending in 6.
    if (pending_.contains(keys::watermarkText))
        analyticsService_->sendScreen(QStringLiteral("settings-watermark-text-content-%1")
                                          .arg(pending_.value(keys::watermarkText).toString().size()),
                                      QString());
    if (pending_.contains(keys::watermarkFontSize))
        analyticsService_->sendScreen(QStringLiteral("settings-watermark-font-size-%1")
                                          .arg(pending_.value(keys::watermarkFontSize).toInt()),
                                      QString());
    // Reports that the family changed, without naming it.
    if (pending_.contains(keys::watermarkFontFamily))
        analyticsService_->sendScreen(QStringLiteral("settings-watermark-font-family"), QString());
}

// Without an error service there is nobody to ask, and the answer is no. Any reply other than Yes
// also counts as no.
bool SettingsService::confirmApplyToQueuedTasks()
{
    return errorService_ &&
           errorService_->raiseQuestion(
               tr("By default, new settings will be applied only to the new tasks.Would you like to "
                  "apply these changes also on pending tasks?"),
               QStringLiteral("Apply to pending tasks?"), ErrorService::MessageQuestion,
               ErrorService::ButtonLeft, QStringLiteral("YES"), QStringLiteral("NO"),
               ErrorService::MessageDefault) == ErrorService::Yes;
}

// Writes first and announces afterwards. With nothing pending it skips the store but still marks
// the window as saved and closes it. The queues are cleaned last, because the folder refresh, the
// usage labels and the list of changed keys are all taken from pending_.
void SettingsService::save()
{
    if (!pending_.isEmpty()) {
        // A failed write keeps the window open with its changes pending.
        if (!writePending()) return;
        // Pointers are listed so that the service's own folders are updated and not copies of
        // them.
        for (DialogFolder* folder : {&addFolder_, &viewFolder_, &renderFolder_, &tasksFolder_})
            refreshLastUsed(*folder);
        sendSaveScreens();
        const QStringList changed = pending_.keys();
        // Only these two groups concern code that takes settings over from the program; a changed
        // dialog folder, for example, sends no appSettingsSaved.
        if (anyPending(changed, keys::applicationLevel) || anyPending(changed, keys::watermark))
            emit appSettingsSaved();
    }
    setSaved(true);
    emit closeWindow();
    cleanWorkingQueues();
}

// ---- Cancel -----------------------------------------------------------------

void SettingsService::restoreEarlier(const QString& key, const QVariant& earlier)
{
    using Restore = std::function<void(const QVariant&)>;
    // Pairs each key with the call that puts its value back, turning the stored variant into the
    // setter's type. A setting that cancel should give back needs an entry here as well as in
    // cancelOrder; with only one of the two it keeps its edited value.
    const QList<QPair<QString, Restore>> order = {
        {keys::resampling, [this](const QVariant& v) { setResampling(v.toInt()); }},
        {keys::resamplingOverviews, [this](const QVariant& v) { setResamplingOverviews(v.toInt()); }},
        {keys::tilingScheme, [this](const QVariant& v) { setTilingScheme(v.toInt()); }},
        {keys::sparseOutput, [this](const QVariant& v) { setSparseOutput(v.toInt()); }},
        {keys::ecwRamUsage, [this](const QVariant& v) { setEcwRamUsage(v.toInt()); }},
        {keys::jpegAllowLarge, [this](const QVariant& v) { setJpegAllowLarge(v.toBool()); }},
        {keys::proxySystem, [this](const QVariant& v) { setUseSystemProxy(v.toBool()); }},
        {keys::offerGeoreferences, [this](const QVariant& v) { setOfferGeoreferences(v.toBool()); }},
        {keys::mbtilesCompatibility, [this](const QVariant& v) { setMBTilesCompatibility(v.toBool()); }},
        {keys::srsSaveEpsg, [this](const QVariant& v) { setSrsSaveEpsg(v.toBool()); }},
        {keys::googleMapsApiKey, [this](const QVariant& v) { setGoogleMapsAPIKey(v.toString()); }},
        {keys::watermarkUse, [this](const QVariant& v) { setUseWatermark(v.toInt()); }},
        {keys::watermarkPath, [this](const QVariant& v) {
             // The image path, the text and the font go back as plain values; cancel rebuilds the
             // watermark once, after all of them are in place.
             setUnrecorded(watermarkPath_, v.toString(), &SettingsService::watermarkPathChanged);
         }},
        {keys::watermarkText, [this](const QVariant& v) {
             setUnrecorded(watermarkText_, v.toString(), &SettingsService::watermarkTextChanged);
         }},
        {keys::watermarkFontSize, [this](const QVariant& v) {
             setUnrecorded(watermarkFontSize_, v.toInt(), &SettingsService::watermarkFontSizeChanged);
         }},
        {keys::watermarkFontFamily, [this](const QVariant& v) {
             setUnrecorded(watermarkFontFamily_, v.toString(),
                           &SettingsService::watermarkFontFamilyChanged);
         }},
        {keys::watermarkOpacity, [this](const QVariant& v) { setWatermarkOpacity(v.toInt()); }},
        {keys::systemTemp, [this](const QVariant& v) { setUseSystemTemp(v.toBool()); }},
        {keys::tempPath, [this](const QVariant& v) { setTempPath(v.toString()); }},
        {keys::customAdd, [this](const QVariant& v) { setUseCustomAdd(v.toBool()); }},
        {keys::addPath, [this](const QVariant& v) { setAddPath(v.toString(), false); }},
        {keys::customView, [this](const QVariant& v) { setUseCustomView(v.toBool()); }},
        {keys::viewPath, [this](const QVariant& v) { setViewPath(v.toString(), false); }},
        {keys::customRender, [this](const QVariant& v) { setUseCustomRender(v.toBool()); }},
        {keys::renderPath, [this](const QVariant& v) { setRenderPath(v.toString(), false); }},
        {keys::customProjects, [this](const QVariant& v) { setUseCustomTasks(v.toBool()); }},
        {keys::projectsPath, [this](const QVariant& v) { setTasksPath(v.toString(), false); }},
        {keys::saveSelectedPaths, [this](const QVariant& v) { setSaveSelectedPaths(v.toBool(), false); }},
        {keys::rememberSelectedPaths,
         [this](const QVariant& v) { setRememberSelectedPaths(v.toBool(), false); }},
    };
    // A key without an entry falls through and changes nothing.
    for (const auto& [name, restore] : order) {
        if (name == key) restore(earlier);
    }
}

// Puts the earlier values back through the setters, so the window is told of each one, then closes
// and forgets the session. The store is not written here.
void SettingsService::cancel()
{
    // A fixed order, since the keys of pending_ come sorted by name. The custom flag of each
    // folder is restored before its path.
    static const QStringList cancelOrder = {
        keys::resampling, keys::resamplingOverviews, keys::tilingScheme, keys::sparseOutput,
        keys::ecwRamUsage, keys::jpegAllowLarge, keys::proxySystem, keys::offerGeoreferences,
        keys::mbtilesCompatibility, keys::srsSaveEpsg, keys::googleMapsApiKey, keys::watermarkUse,
        keys::watermarkPath, keys::watermarkText, keys::watermarkFontSize,
        keys::watermarkFontFamily, keys::watermarkOpacity, keys::systemTemp, keys::tempPath,
        keys::customAdd, keys::addPath, keys::customView, keys::viewPath, keys::customRender,
        keys::renderPath, keys::customProjects, keys::projectsPath, keys::saveSelectedPaths,
        keys::rememberSelectedPaths};
    // Copies are needed: setters called while restoring go through recordChange, which removes a
    // key from pending_ as soon as its earlier value is back.
    const QStringList pendingKeys = pending_.keys();
    const QMap<QString, QVariant> earlier = earlier_;
    // An image still being read leaves with the window's other changes.
    const bool dropped = dropChosenWatermarkRead();
    // Worked out before the loop, because restoring the watermark settings can empty pending_ of
    // the very keys this looks for.
    const bool watermark = watermarkChanged() || dropped;
    for (const QString& key : cancelOrder) {
        if (pendingKeys.contains(key)) restoreEarlier(key, earlier.value(key));
    }
    // The cancelled image or text leaves with its settings: new tasks get the
    // restored watermark.
    if (watermark) rebuildWatermark();
    setSaved(false);
    emit closeWindow();
    cleanWorkingQueues();
}

// ---- Reset to defaults --------------------------------------------------------

void SettingsService::resetWatermarkValues()
{
    // The values here, size 11 and opacity 100 included, are those readKeys falls back on; change
    // them together, or a reset and a first start would differ.
    setUnrecorded(watermarkPath_, QString(), &SettingsService::watermarkPathChanged);
    setUnrecorded(watermarkText_, QString(), &SettingsService::watermarkTextChanged);
    setUnrecorded(watermarkFontSize_, 11, &SettingsService::watermarkFontSizeChanged);
    setUnrecorded(watermarkFontFamily_, SettingsDefaults::monospaceFamily(),
                  &SettingsService::watermarkFontFamilyChanged);
    // With the empty text this clears the window's preview of the old one.
    setWatermarkTextImage(watermarkText_, watermarkFontSize_, watermarkFontFamily_, true);
    setWatermarkOpacity(100);
}

// The task defaults go back to "not stored".
void SettingsService::removeTaskDefaults()
{
    // Removing the keys, and not writing the defaults, lets a later default in the code reach
    // users who have reset.
    for (const QString& key : {keys::resampling, keys::resamplingOverviews, keys::tilingScheme,
                               keys::sparseOutput})
        store_.remove(key);
    // The key has just been removed, so this read gives its fallback of 1. The three lines below
    // use the fallbacks of readKeys directly: 1, 0 and 0.
    setUnrecorded(resampling_, store_.value(keys::resampling, 1).toInt(),
                  &SettingsService::resamplingChanged);
    setUnrecorded(resamplingOverviews_, 1, &SettingsService::resamplingOverviewsChanged);
    setUnrecorded(tilingScheme_, 0, &SettingsService::tilingSchemeChanged);
    setUnrecorded(sparseOutput_, 0, &SettingsService::sparseOutputChanged);
}

// Works in three stages: the setters change the members and record what differs, the recorded
// values of the reset keys are written, and the task defaults are removed. One commit then covers
// it all, and the queues are emptied so that a later cancel cannot bring the old values back.
void SettingsService::resetDefaults()
{
    emit resettingDefaults();

    setUseSystemProxy(true);
    setOfferGeoreferences(true);
    setMBTilesCompatibility(false);
    setSrsSaveEpsg(true);
    if (useWatermark_ != NoWatermark) setUseWatermark(NoWatermark);
    resetWatermarkValues();
    setUseSystemTemp(true);
    // Each folder loses its custom flag and gets its reset location, both as pending changes.
    for (DialogFolder* folder : {&addFolder_, &viewFolder_, &renderFolder_, &tasksFolder_})
        resetFolder(*folder);
    setSaveSelectedPaths(false);
    setRememberSelectedPaths(false);

    // The reset values reach the store too, or the next start would undo them;
    // other edits of the window stay unsaved.
    static const QStringList resetKeys = {
        keys::proxySystem, keys::offerGeoreferences, keys::mbtilesCompatibility, keys::srsSaveEpsg,
        keys::watermarkUse, keys::systemTemp, keys::customAdd, keys::addPath, keys::customView,
        keys::viewPath, keys::customRender, keys::renderPath, keys::customProjects,
        keys::projectsPath, keys::saveSelectedPaths, keys::rememberSelectedPaths};
    // A key is missing from pending_ when the reset value equals the earlier one, and then the
    // store needs no write. If the proxy flag was true, was edited to false and is now reset to
    // true, recordChange has dropped it.
    for (const QString& key : resetKeys) {
        if (pending_.contains(key)) store_.write(key, pending_.value(key));
    }
    // The loop above sees only what was recorded, so these four are written straight from the
    // members.
    store_.write(keys::watermarkPath, watermarkPath_);
    store_.write(keys::watermarkText, watermarkText_);
    store_.write(keys::watermarkFontSize, watermarkFontSize_);
    store_.write(keys::watermarkFontFamily, watermarkFontFamily_);
    removeTaskDefaults();
    commitStore();
    // Sent while the pending changes still exist; resetComplete follows once they are cleared and
    // the saved flag is set.
    emit defaultsReset();
    setSaved(true);
    cleanWorkingQueues();
    emit resetComplete();
}
