#include "download_folder.h"

#include <QDir>

namespace {

const QString prefix = QStringLiteral("velmora-update-download-");

// A lock file is stale only when the process that wrote it has ended, never
// because of its age: a download may take long.
std::unique_ptr<QLockFile> lockOf(const QString& folder)
{
    auto lock = std::make_unique<QLockFile>(folder + QStringLiteral(".lock"));
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) return nullptr;
    return lock;
}

}  // namespace

DownloadFolder::DownloadFolder() : folder_(QDir::tempPath() + QLatin1Char('/') + prefix + QStringLiteral("XXXXXX"))
{
    if (folder_.isValid()) lock_ = lockOf(folder_.path());
}

void DownloadFolder::removeAbandoned()
{
    const QDir temporary(QDir::tempPath());
    const QStringList names = temporary.entryList({prefix + QStringLiteral("??????")},
                                                  QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString folder = temporary.filePath(name);
        std::unique_ptr<QLockFile> lock = lockOf(folder);
        if (lock) QDir(folder).removeRecursively();  // else a running updater's
    }
}
