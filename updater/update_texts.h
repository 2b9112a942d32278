#pragma once
// The texts the updater shows in its Error state.

#include <QByteArray>
#include <QString>

namespace updatertexts {

// Outside bytes as they may be shown: printable ASCII as it is, backslash and
// '"' escaped, carriage return, line feed and tab as \r, \n, \t, any other byte
// as \xHH; past `limit` bytes cut, with "…" after the last one shown.
QString visible(const QByteArray& bytes, qsizetype limit = 256);

// "...report the status code: IW<code>..." for an installer (here: the
// unpacking) that failed or could not start (-1).
QString installationFailed(int exitCode);
QString cleanupFailed(int exitCode);
QString saveFailed(const QString& path);
// The addresses in these texts are as `ServiceAddress::shown` gives them.
QString unsafeAddress(const QString& address);
// A version argument the updater does not install under (see update_version.h).
QString invalidVersion(const QString& version);
// An archive entry that is not a plain file or folder inside the update.
QString refusedEntry(const QString& entry);
// A release archive whose "VERSION" file names another version.
// (`found`, the first line of that file, shown as `visible` does).
QString otherVersion(const QByteArray& found, const QString& requested);
// A release archive whose "VERSION" is missing, no regular file or too long.
inline const QString noVersionFile = QStringLiteral(
    "The downloaded update holds no version file (a \"VERSION\" file at its top naming its version in one line "
    "of at most 256 bytes). Please download the newest Velmora Engine version from our website.");
// A download larger than its announced length or than an update may be.
QString downloadTooLarge(const QString& address);
// A server that answered with an HTTP status other than success or redirect.
QString errorStatus(const QString& address, int status, const QByteArray& reason);
// A signature address that answered with an HTTP error status.
QString signatureUnavailable(const QString& address, int status, const QByteArray& reason);
// A redirect to an address that may not be fetched (not https, or a file).
QString refusedRedirect(const QString& address, const QString& target);
QString tooManyRedirects(const QString& address);
// A compressed transfer whose data could not be decompressed.
QString brokenDownload(const QString& address);
// Any other failed request, with the network layer's description.
QString downloadFailed(const QString& address, const QString& description);
// Another updater downloads, installs or cleans up beside the installations.
inline const QString updateRunning = QStringLiteral(
    "Another update of Velmora Engine is already running; this one has changed nothing.");
// A link, folder or special file at the path of the updater's lock, or a
// lock naming no owner that cannot be removed.
QString lockFileInTheWay(const QString& lockFile);
// An updater that was not told where it lies (see app/identity/program_folder.h).
inline const QString ownFolderUnknown = QStringLiteral(
    "The folder of this updater is not known, so neither is the folder of the installations; nothing was "
    "changed.");
// The folder of the installations, where the new version would go.
QString installationsNotWritable(const QString& folder);
// Something at the new version's folder that is not an earlier installation
// of it: "<folder> already exists and <why>: move it away and update again".
QString newFolderInTheWay(const QString& folder, const QString& why);
inline const QString holdsStrayFiles = QStringLiteral("holds files that no installation brought");
inline const QString isALink = QStringLiteral("is a link");
inline const QString isNoFolder = QStringLiteral("is not a folder");
inline const QString cannotBeRead = QStringLiteral("cannot be read");

inline const QString notVerified = QStringLiteral(
    "The downloaded update could not be verified. Please download the newest Velmora Engine version from "
    "our website.");
inline const QString relaunchUpdaterFailed = QStringLiteral("Failed to relaunch Velmora Engine Updater.");
inline const QString relaunchEngineFailed = QStringLiteral(
    "Failed to relaunch Velmora Engine after update. Please close this window and try to launch Velmora "
    "Engine manually.");

}  // namespace updatertexts
