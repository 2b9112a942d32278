/*
 * Finds the machine's hexadecimal id in a list of files and turns it into a keyed hash shaped as a
 * UUID. Both steps share one test of the id's form, so a failed read gives an empty string, and
 * deriving from that gives an empty string again.
 */
#include "app/identity/machine_guid.h"

#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QUuid>

#include "app/identity/app_identity.h"

namespace machine_guid {

QStringList defaultIdFiles()
{
    return {QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")};
}

namespace {

bool isMachineId(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-fA-F]{32}$"));
    return pattern.match(text).hasMatch();
}

}  // namespace

QString readMachineId(const QStringList& files)
{
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        // 32 digits and a line feed fit well within 64 bytes, and a longer text fails the test
        // even when cut.
        QString text = QString::fromLatin1(file.read(64));
        if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
        if (isMachineId(text)) return text.toLower();
    }
    return {};
}

QString deriveGuid(const QString& machineId)
{
    if (!isMachineId(machineId)) return {};
    const QByteArray key = QByteArray::fromHex(machineId.toLatin1());
    const QByteArray message = QUuid(identity::nameSpace).toRfc4122();
    QByteArray bytes =
        QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256).left(16);
    // Only the high four bits change: 0xAB becomes 0x4B.
    bytes[6] = char((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = char((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces);
}

}  // namespace machine_guid
