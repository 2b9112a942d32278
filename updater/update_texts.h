#pragma once
// The texts the updater shows in its Error state.

#include <QString>

namespace updatertexts {

// "...report the status code: IW<code>..." for an installer (here: the
// unpacking) that failed or could not start (-1).
QString installationFailed(int exitCode);
QString cleanupFailed(int exitCode);
QString saveFailed(const QString& path);
QString unsafeAddress(const QString& address);
// A version argument the updater does not install under (see update_version.h).
QString invalidVersion(const QString& version);
// An archive entry that is not a plain file or folder inside the update.
QString refusedEntry(const QString& entry);
// A release archive whose "VERSION" file names another version.
QString otherVersion(const QString& found, const QString& requested);
// A download larger than its announced length or than an update may be.
QString downloadTooLarge(const QString& address);

inline const QString notVerified = QStringLiteral(
    "The downloaded update could not be verified. Please download the newest Velmora Engine version from "
    "our website.");
inline const QString relaunchUpdaterFailed = QStringLiteral("Failed to relaunch Velmora Engine Updater.");
inline const QString relaunchEngineFailed = QStringLiteral(
    "Failed to relaunch Velmora Engine after update. Please close this window and try to launch Velmora "
    "Engine manually.");

}  // namespace updatertexts
