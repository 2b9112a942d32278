/*
 * Turns the text of a service setting into a usable address: it is trimmed, parsed and put to
 * AddressRule, and a refused one is logged and returned empty.
 */
#include "support/service_address.h"

#include <QLoggingCategory>

#include "cloud/network/address_rule.h"

namespace {

Q_LOGGING_CATEGORY(serviceLog, "velmora.services")

}  // namespace

namespace ServiceAddress {

bool isAllowed(const QUrl& address) { return AddressRule::isAllowed(address); }

QUrl checked(const QString& key, const QString& address)
{
    const QString text = address.trimmed();
    if (text.isEmpty()) return {};
    // Strict parsing makes malformed text invalid instead of repairing it.
    const QUrl url(text, QUrl::StrictMode);
    if (isAllowed(url)) return url;
    qCWarning(serviceLog).noquote()
        << QStringLiteral("Service address of %1 refused as unreachable (https only; http only for loopback hosts): %2")
               .arg(key, AddressRule::shown(url));
    return {};
}

}  // namespace ServiceAddress
