#pragma once
// The machine's identifier as sent to outside services. The raw machine id
// never leaves the machine: the guid is derived from it the way systemd
// derives application-specific ids (HMAC-SHA256 keyed with the id's 16 bytes
// over the 16 bytes of the identity name space, first 16 bytes, UUID version
// 4 and variant bits set), so it is stable across boots and cannot be turned
// back into the machine id.

#include <QString>
#include <QStringList>

namespace machine_guid {

// The files read, in order: /etc/machine-id, then /var/lib/dbus/machine-id.
QStringList defaultIdFiles();

// The first file's text that is exactly 32 hexadecimal characters (one
// trailing line feed allowed), lower-cased; empty when none is.
QString readMachineId(const QStringList& files = defaultIdFiles());

// The guid derived from a 32-character hexadecimal id, lower-case with
// hyphens and no braces; empty when the id is not 32 hexadecimal characters.
QString deriveGuid(const QString& machineId);

}  // namespace machine_guid
