// The folders that file dialogs open in, the working folder and the support
// folder.

#include <QDir>
#include <QFileInfo>

#include "app/framework/file_chooser.h"
#include "app/settings/settings_defaults.h"
#include "app/settings/settings_keys.h"
#include "app/settings/settings_service.h"

namespace keys = SettingsKeys;

namespace {

// Compares file system entries, not text: "/data/in" and "/data/in/../in" count as the same
// existing folder.
bool sameEntry(const QString& first, const QString& second)
{
    return QFileInfo(first) == QFileInfo(second);
}

// The empty path is turned away first. This test keeps an empty or vanished choice out of the
// folder settings.
bool isFolder(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

}  // namespace

// Fills the three changing fields from the store without a signal or a pending change. The flag
// and the stored folder must be read first, because savedFolder works out the last-used folder
// from both.
void SettingsService::readFolder(DialogFolder& folder)
{
    folder.custom = store_.value(folder.customKey, false).toBool();
    folder.stored =
        store_.value(folder.folderKey, SettingsDefaults::folder(folder.defaultLocation)).toString();
    folder.lastUsed = savedFolder(folder);
}

// The stored folder counts only while the custom flag is on. With the flag off it is kept but
// ignored, so switching the flag on again brings it back.
QString SettingsService::savedFolder(const DialogFolder& folder) const
{
    return folder.custom ? QDir::toNativeSeparators(folder.stored)
                         : SettingsDefaults::folder(folder.defaultLocation);
}

// The last-used folder keeps the form it was given.
QString SettingsService::effectiveFolder(const DialogFolder& folder) const
{
    return rememberSelectedPaths_ ? folder.lastUsed : savedFolder(folder);
}

// Changes the flag as a pending edit. The old value is recorded before the field is overwritten,
// and the signals follow the assignment so that slots which read the settings back see the new
// flag. The folder signal is needed too, because the flag decides which folder savedFolder gives.
void SettingsService::setCustomFlag(DialogFolder& folder, bool flag)
{
    if (flag == folder.custom) return;
    recordChange(folder.customKey, folder.custom, flag);
    folder.custom = flag;
    emit(this->*folder.customChanged)(flag);
    emit(this->*folder.folderChanged)(effectiveFolder(folder));
}

// A path that names the stored folder in another form, or is no existing folder, changes nothing
// and sends no signal. With `saveImmediately` the value goes straight to the store and does not
// wait for the window's save; otherwise it becomes a pending change that cancel can take back.
void SettingsService::setFolder(DialogFolder& folder, const QString& path, bool saveImmediately)
{
    if (sameEntry(path, folder.stored) || !isFolder(path)) return;
    if (saveImmediately)
        writeNow(folder.folderKey, path);
    else
        recordChange(folder.folderKey, folder.stored, path);
    folder.stored = path;
    emit(this->*folder.folderChanged)(path);
}

// Follows the folder used in a dialog. The last-used folder changes in memory for any existing
// folder, but it replaces the stored one only when the custom flag and saveSelectedPaths are both
// on. It is then written at once, since dialogs are used outside the settings window's save and
// cancel.
void SettingsService::setLastUsed(DialogFolder& folder, const QString& path)
{
    if (sameEntry(path, folder.lastUsed) || !isFolder(path)) return;
    folder.lastUsed = path;
    if (folder.custom && saveSelectedPaths_) setFolder(folder, path, true);
}

// The dialog starts in the folder in effect. An empty result fails the isFolder test in setFolder,
// so the setting stays as it was.
void SettingsService::chooseFolderFor(DialogFolder& folder, const QString& caption)
{
    setFolder(folder, FileChooser::chooseFolder(caption, effectiveFolder(folder)), false);
}

// Both steps go through recordChange, which is how resetDefaults later finds them in pending_. The
// reset location is a field apart from the default location: the constructor gives the view folder
// two different ones, pictures and desktop.
void SettingsService::resetFolder(DialogFolder& folder)
{
    setCustomFlag(folder, false);
    setFolder(folder, SettingsDefaults::folder(folder.resetLocation), false);
}

// These follow the last-used folder while rememberSelectedPaths is on; the saved variants below
// ignore it and show what the settings hold.
QString SettingsService::addPath() const { return effectiveFolder(addFolder_); }
QString SettingsService::viewPath() const { return effectiveFolder(viewFolder_); }
QString SettingsService::renderPath() const { return effectiveFolder(renderFolder_); }
QString SettingsService::tasksPath() const { return effectiveFolder(tasksFolder_); }

QString SettingsService::savedAddPath() const { return savedFolder(addFolder_); }
QString SettingsService::savedViewPath() const { return savedFolder(viewFolder_); }
QString SettingsService::savedRenderPath() const { return savedFolder(renderFolder_); }
QString SettingsService::savedTasksPath() const { return savedFolder(tasksFolder_); }

QString SettingsService::tempPathBase() const { return SettingsDefaults::shortenedFolder(tempPath()); }
// The short forms of the dialog folders are built from the saved folders, so using a dialog does
// not by itself alter them.
QString SettingsService::addPathBase() const { return SettingsDefaults::shortenedFolder(savedAddPath()); }
QString SettingsService::viewPathBase() const { return SettingsDefaults::shortenedFolder(savedViewPath()); }
QString SettingsService::renderPathBase() const { return SettingsDefaults::shortenedFolder(savedRenderPath()); }
QString SettingsService::tasksPathBase() const { return SettingsDefaults::shortenedFolder(savedTasksPath()); }

void SettingsService::setUseCustomAdd(bool flag) { setCustomFlag(addFolder_, flag); }
void SettingsService::setUseCustomView(bool flag) { setCustomFlag(viewFolder_, flag); }
void SettingsService::setUseCustomRender(bool flag) { setCustomFlag(renderFolder_, flag); }
void SettingsService::setUseCustomTasks(bool flag) { setCustomFlag(tasksFolder_, flag); }

void SettingsService::setAddPath(const QString& path, bool saveImmediately)
{
    setFolder(addFolder_, path, saveImmediately);
}

void SettingsService::setViewPath(const QString& path, bool saveImmediately)
{
    setFolder(viewFolder_, path, saveImmediately);
}

void SettingsService::setRenderPath(const QString& path, bool saveImmediately)
{
    setFolder(renderFolder_, path, saveImmediately);
}

void SettingsService::setTasksPath(const QString& path, bool saveImmediately)
{
    setFolder(tasksFolder_, path, saveImmediately);
}

// Takes the path of a file and keeps its folder: "/data/in/a.tif" gives "/data/in". The render and
// tasks variants below take the folder itself.
void SettingsService::setLastAddPath(const QString& filePath)
{
    setLastUsed(addFolder_, QFileInfo(filePath).absolutePath());
}

void SettingsService::setLastViewPath(const QString& filePath)
{
    setLastUsed(viewFolder_, QFileInfo(filePath).absolutePath());
}

void SettingsService::setLastRenderPath(const QString& folder) { setLastUsed(renderFolder_, folder); }
void SettingsService::setLastTasksPath(const QString& folder) { setLastUsed(tasksFolder_, folder); }

void SettingsService::changeAddPath()
{
    chooseFolderFor(addFolder_, tr("Select a new directory for adding files"));
}

void SettingsService::changeViewPath()
{
    chooseFolderFor(viewFolder_, QStringLiteral("Select a new directory for adding view files"));
}

bool SettingsService::changeRenderPath()
{
    chooseFolderFor(renderFolder_, tr("Select a new default render output directory"));
    return true;
}

void SettingsService::changeTasksPath()
{
    chooseFolderFor(tasksFolder_, tr("Select a new directory for Velmora Engine tasks"));
}

// The dialog opens in the folder in effect, which may be the system one, but the choice goes to
// the user's own temporary folder.
void SettingsService::changeTempPath()
{
    setTempPath(FileChooser::chooseFolder(tr("Select a new temporary directory"), tempPath()));
}

// The flag selects which of two folders tempPath() returns, so a change of the flag is also a
// change of the path. The flag must be assigned before tempPath() is called for the signal.
void SettingsService::setUseSystemTemp(bool flag)
{
    if (flag == useSystemTemp_) return;
    recordChange(keys::systemTemp, useSystemTemp_, flag);
    useSystemTemp_ = flag;
    emit useSystemTempChanged(flag);
    emit tempPathChanged(tempPath());
}

// Compared with the user's own folder, not with tempPath(), which may be giving the system folder
// at that moment.
void SettingsService::setTempPath(const QString& folder)
{
    if (sameEntry(folder, tempPath_) || !isFolder(folder)) return;
    recordChange(keys::tempPath, tempPath_, folder);
    tempPath_ = folder;
    emit tempPathChanged(folder);
}

// Shared body of the two flags below. `member` is a reference to the field, so recordChange has to
// see it before the assignment replaces the old value; `changed` is the signal to send afterwards.
void SettingsService::setPathsFlag(const QString& key, bool& member, bool flag,
                                   bool saveImmediately, void (SettingsService::*changed)(bool))
{
    if (flag == member) return;
    if (saveImmediately)
        writeNow(key, flag);
    else
        recordChange(key, member, flag);
    member = flag;
    emit(this->*changed)(flag);
}

void SettingsService::setSaveSelectedPaths(bool flag, bool saveImmediately)
{
    setPathsFlag(keys::saveSelectedPaths, saveSelectedPaths_, flag, saveImmediately,
                 &SettingsService::saveSelectedPathsChanged);
}

void SettingsService::setRememberSelectedPaths(bool flag, bool saveImmediately)
{
    setPathsFlag(keys::rememberSelectedPaths, rememberSelectedPaths_, flag, saveImmediately,
                 &SettingsService::rememberSelectedPathsChanged);
}

// Keeps the folder that holds the given file: "/home/ann/log.zip" gives "/home/ann".
void SettingsService::setLastSupportPath(const QString& path)
{
    setWritten(keys::lastSupportPath, lastSupportPath_, QFileInfo(path).absolutePath(),
               &SettingsService::lastSupportPathChanged);
}
