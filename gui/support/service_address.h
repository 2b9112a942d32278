#pragma once
// The one check every address of a `services/` setting passes before the
// program talks to it: https, or plain http to a loopback host (tests and
// local development). Anything else is treated as unreachable.

#include <QString>
#include <QUrl>

namespace ServiceAddress {

// True when the program may use the address: https with a host, or http
// with a loopback host ("localhost", 127.0.0.0/8, ::1).
bool isAllowed(const QUrl& address);

// The address of setting `key` when allowed; else an empty address, with a
// log line naming the setting and the address (without query or user
// information) unless the setting is empty.
QUrl checked(const QString& key, const QString& address);

}  // namespace ServiceAddress
