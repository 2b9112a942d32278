#include "download_address.h"

#include <QHostAddress>

namespace downloadaddress {

namespace {

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

}  // namespace

bool isAllowed(const QUrl& address)
{
    if (!address.isValid() || address.host().isEmpty()) return false;
    const QString scheme = address.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    return scheme == QLatin1String("http") && isLoopbackHost(address.host());
}

QString fileName(const QString& address)
{
    const QString path = QUrl(address, QUrl::TolerantMode).path(QUrl::FullyDecoded);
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
