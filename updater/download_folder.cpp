/*
 * Binds LockedFolder to the system's temporary folder and one prefix, which creation and clean-up
 * must share.
 */
#include "download_folder.h"

#include <QDir>

namespace {

const QString downloadPrefix = QStringLiteral("velmora-update-download-");

}  // namespace

DownloadFolder::DownloadFolder() : LockedFolder(QDir::tempPath(), downloadPrefix) {}

void DownloadFolder::removeAbandoned()
{
    LockedFolder::removeAbandoned(QDir::tempPath(), downloadPrefix);
}
