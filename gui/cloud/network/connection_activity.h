#pragma once
// How long ago bytes last arrived on this process's TCP connections to a
// server, as the operating system counts them: it sees the bytes of a header
// line that the network layer keeps to itself until the whole head is in.
// Only where the system tells (Linux); elsewhere nothing is known.

#include <QHostAddress>
#include <QList>

#include <optional>

namespace connectionactivity {

// Milliseconds since data last arrived on any connection to one of `peers`
// at `port`; nothing when there is no such connection or no way to tell.
std::optional<qint64> millisecondsSinceData(const QList<QHostAddress>& peers, quint16 port);

}  // namespace connectionactivity
