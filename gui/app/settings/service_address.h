#pragma once
// The one address check of the programs: https with a host, or plain http to
// a loopback host ("localhost", 127.0.0.0/8, ::1) for tests and local
// development; anything else is treated as unreachable. Every `services/`
// setting passes it before the program talks to the address, and so do the
// upload addresses a server hands out and an update's download address.
// A library of its own (`velmora_address_check`, Qt Core and Network only).

#include <QString>
#include <QUrl>

namespace ServiceAddress {

bool isLoopbackHost(const QString& host);

// True when the program may use the address: https with a host, or http
// with a loopback host.
bool isAllowed(const QUrl& address);

// The address as it may be shown or logged: without query, user
// information or fragment.
QString shown(const QUrl& address);

// The address of setting `key` when allowed; else an empty address, with a
// log line naming the setting and the address (as `shown`) unless the
// setting is empty.
QUrl checked(const QString& key, const QString& address);

}  // namespace ServiceAddress
