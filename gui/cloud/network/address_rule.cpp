/*
 * Decides which service addresses may be used, https anywhere and http only to this machine, and
 * gives a form of an address without its private parts.
 */
#include "cloud/network/address_rule.h"

#include <QHostAddress>

namespace AddressRule {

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
    return address.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

}  // namespace AddressRule
