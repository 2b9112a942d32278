#pragma once
// The check that a downloaded archive was signed with the release key:
// Ed25519 over the whole file, the 64-byte signature as OpenSSL's
// "pkeyutl -sign -rawin" writes it, the public key as 64 hexadecimal
// characters.

#include <QString>

namespace archivesignature {

// The public key from the graphical program's settings ("updates/publicKey"),
// the built-in release key when the setting is absent.
QString publicKey();
// True only when the key is well formed, the signature file holds exactly
// one signature and it matches every byte of the archive.
bool verify(const QString& archivePath, const QString& signaturePath, const QString& publicKeyHex);

}  // namespace archivesignature
