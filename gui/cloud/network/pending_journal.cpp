#include "cloud/network/pending_journal.h"

#include <QFileInfo>

namespace {

// A write-ahead log starts with a header of this size; frames follow it.
constexpr qint64 kWalHeaderBytes = 32;

bool holdsFrames(const QString& journal)
{
    const QFileInfo facts(journal);
    return facts.isFile() && facts.size() > kWalHeaderBytes;
}

}  // namespace

QString pendingJournal(const QString& path)
{
    if (path.isEmpty()) return {};
    const QString besideName = path + QStringLiteral("-wal");
    if (holdsFrames(besideName)) return besideName;
    const QString target = QFileInfo(path).canonicalFilePath();
    const QString besideTarget = target + QStringLiteral("-wal");
    if (!target.isEmpty() && holdsFrames(besideTarget)) return besideTarget;
    return {};
}
