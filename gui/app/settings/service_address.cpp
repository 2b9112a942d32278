/*
 * Decides which service addresses may be used: checked() trims and parses the text, asks
 * isAllowed(), and returns either the URL or an empty one with a log entry. An empty setting gives
 * an empty URL without a warning.
 */
#include "app/settings/service_address.h"

#include <QHostAddress>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(serviceLog, "velmora.services")

}  // namespace

namespace ServiceAddress {

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isAllowed(const QUrl& address)
{
    if (!address.isValid() || address.host().isEmpty()) return false;
    const QString scheme = address.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    return scheme == QLatin1String("http") && isLoopbackHost(address.host());
}

QString shown(const QUrl& address)
{
    // The query, user info and fragment can carry credentials, so they are left out of the text
    // that checked() logs.
    return address.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

QUrl checked(const QString& key, const QString& address)
{
    const QString text = address.trimmed();
    if (text.isEmpty()) return {};
    // StrictMode makes malformed text an invalid URL where the default mode would try to correct
    // it.
    const QUrl url(text, QUrl::StrictMode);
    if (isAllowed(url)) return url;
    qCWarning(serviceLog).noquote()
        << QStringLiteral("Service address of %1 refused as unreachable (https only; http only for loopback hosts): %2")
               .arg(key, shown(url));
    return {};
}

}  // namespace ServiceAddress
