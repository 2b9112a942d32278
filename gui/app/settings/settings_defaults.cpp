/*
 * Answers from the system at each call: the standard paths, the font database and the path text.
 * No state is kept, so a folder created or removed meanwhile changes the next answer.
 */
#include "app/settings/settings_defaults.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

namespace SettingsDefaults {

QString folder(QStandardPaths::StandardLocation location)
{
    const QString standard = QStandardPaths::writableLocation(location);
    if (!standard.isEmpty() && QFileInfo(standard).isDir()) return QDir::toNativeSeparators(standard);
    return QDir::toNativeSeparators(QDir::homePath());
}

QString monospaceFamily()
{
    static const QString dejaVu = QStringLiteral("DejaVu Sans Mono");
    if (QFontDatabase::families().contains(dejaVu)) return dejaVu;
    QFont font;
    font.setStyleHint(QFont::TypeWriter, QFont::ForceOutline);
    return QFontInfo(font).family();
}

QString shortenedFolder(const QString& folder)
{
    const QString native = QDir::toNativeSeparators(folder);
    const QChar separator = QDir::separator();
    // "/home/ann/Pictures" has three separators and becomes ".../Pictures/"; "/data" has one and
    // becomes "/data/".
    if (native.count(separator) > 1)
        return QStringLiteral("...%1%2%1").arg(separator).arg(QDir(folder).dirName());
    // Both arguments go in at once, so a "%2" inside a folder name is not taken for a placeholder.
    return QStringLiteral("%1%2").arg(QDir::toNativeSeparators(QFileInfo(folder).absoluteFilePath()),
                                      separator);
}

}  // namespace SettingsDefaults
