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

inline const QString notVerified = QStringLiteral(
    "The downloaded update could not be verified. Please download the newest Velmora Engine version from "
    "our website.");
inline const QString relaunchUpdaterFailed = QStringLiteral("Failed to relaunch Velmora Engine Updater.");
inline const QString relaunchEngineFailed = QStringLiteral(
    "Failed to relaunch Velmora Engine after update. Please close this window and try to launch Velmora "
    "Engine manually.");

}  // namespace updatertexts
