/*
 * Derives from a download address whether it may be fetched, the local file name and where its
 * signature lies.
 */
#include "download_address.h"

#include "app/settings/service_address.h"

namespace downloadaddress {

bool isAllowed(const QUrl& address) { return ServiceAddress::isAllowed(address); }

QString fileName(const QString& address)
{
    const QString path = QUrl(address, QUrl::TolerantMode).path(QUrl::FullyDecoded);
    // The path is already decoded, so an encoded slash splits too: "a%2Fb" gives "b".
    const QString last = path.section(QLatin1Char('/'), -1);
    if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String("..")) {
        return QStringLiteral("update.tar.gz");
    }
    return last;
}

QUrl signatureOf(const QUrl& address)
{
    QUrl signature = address;
    signature.setPath(address.path(QUrl::FullyEncoded) + QStringLiteral(".sig"), QUrl::TolerantMode);
    return signature;
}

}  // namespace downloadaddress
