/*
 * Ties the per-user settings to a private file on disk. The constructor lets QSettings settle the
 * file name, then prepares folder and file under that name. Later writes go through QSettings, and
 * commit() flushes them and reports whether the file could be accessed.
 */
#include "app/settings/settings_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/identity/app_identity.h"

namespace {

void narrow(const QByteArray& path, mode_t wanted, bool folder)
{
    struct stat status {};
    // lstat() reports a symbolic link as itself, so a link fails the type test below and its
    // target's mode stays unchanged.
    if (::lstat(path.constData(), &status) != 0) return;
    if (folder ? !S_ISDIR(status.st_mode) : !S_ISREG(status.st_mode)) return;
    // Any difference counts, not just a wider mode: 0644 becomes 0600, and so does 0400.
    if ((status.st_mode & 07777) != wanted) ::chmod(path.constData(), wanted);
}

}  // namespace

void protectSettingsFile(const QString& fileName)
{
    const QFileInfo info(fileName);
    // Only the parent is made here; the last folder is left to mkdir(), which sets 0700 from the
    // start.
    QDir().mkpath(QFileInfo(info.absolutePath()).absolutePath());
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    ::mkdir(folder.constData(), 0700);
    narrow(folder, 0700, true);

    const QByteArray file = QFile::encodeName(info.absoluteFilePath());
    // Without O_TRUNC an existing file keeps its content.
    const int descriptor = ::open(file.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor >= 0) ::close(descriptor);
    narrow(file, 0600, false);
}

SettingsStore::SettingsStore()
    : settings_(QSettings::NativeFormat, QSettings::UserScope, identity::organisationName,
                identity::productName)
{
    protectSettingsFile(settings_.fileName());
}

bool SettingsStore::commit()
{
    settings_.sync();
    // A format error is about reading a damaged file, which the write replaces.
    if (settings_.status() != QSettings::AccessError) return true;
    qWarning().noquote() << QStringLiteral("Settings could not be written to %1")
                                .arg(QDir::toNativeSeparators(settings_.fileName()));
    return false;
}
