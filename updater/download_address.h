#pragma once
// The rules of an update's download address: which addresses may be
// fetched, the file name the download gets, and where its signature lies.

#include <QString>
#include <QUrl>

namespace downloadaddress {

// https with a host, or plain http to a loopback host only (the programs'
// one address check).
bool isAllowed(const QUrl& address);
// The last segment of the address's path (query and fragment dropped);
// "update.tar.gz" when that is empty, "." or "..".
QString fileName(const QString& address);
// The address with ".sig" added to its path.
QUrl signatureOf(const QUrl& address);

}  // namespace downloadaddress
