#pragma once
// Which addresses the cloud clients may send to: https with a host, or
// plain http to a loopback host ("localhost", 127.0.0.0/8, ::1) for tests
// and local development. The same rule holds for the configured service
// addresses and for the upload addresses that a server hands out.

#include <QString>
#include <QUrl>

namespace AddressRule {

bool isLoopbackHost(const QString& host);
bool isAllowed(const QUrl& address);

// The address as it may be shown or logged: without query, user
// information or fragment.
QString shown(const QUrl& address);

}  // namespace AddressRule
