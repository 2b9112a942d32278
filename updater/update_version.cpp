/*
 * Guards the version text that becomes part of a folder name and reads the version a folder states
 * about itself. The two functions are independent: the bytes ofFolder() returns have not passed
 * isAcceptable().
 */
#include "update_version.h"

#include <algorithm>

#include <QFile>
#include <QFileInfo>

namespace updateversion {

namespace {

bool isAllowedCharacter(QChar c)
{
    // Tested before the cast, which keeps only the low byte: U+0130 would otherwise pass as 0x30,
    // the digit '0'.
    if (c.unicode() > 0x7f) return false;
    const char ascii = static_cast<char>(c.unicode());
    return (ascii >= '0' && ascii <= '9') || (ascii >= 'a' && ascii <= 'z') || (ascii >= 'A' && ascii <= 'Z') ||
           ascii == ' ' || ascii == '.' || ascii == '-' || ascii == '+' || ascii == '_';
}

constexpr qint64 longestVersionFile = 256;

}  // namespace

bool isAcceptable(const QString& version)
{
    if (version.isEmpty() || version.front() < QLatin1Char('0') || version.front() > QLatin1Char('9')) return false;
    if (version.contains(QStringLiteral(".."))) return false;
    return std::all_of(version.cbegin(), version.cend(), isAllowedCharacter);
}

std::optional<QByteArray> ofFolder(const QString& folder)
{
    const QString path = folder + QStringLiteral("/VERSION");
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile() || info.size() > longestVersionFile) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray content = file.read(longestVersionFile);
    const qsizetype end = content.indexOf('\n');
    // Without a line break the whole content is the version.
    return end < 0 ? content : content.left(end);
}

}  // namespace updateversion
