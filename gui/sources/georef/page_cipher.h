#pragma once
// The cipher the georeferencer page speaks: RC4 keyed with the Latin-1 bytes
// of a key text, carried as standard Base64. Enciphering and deciphering are
// the same keystream XOR.

#include <QByteArray>
#include <QString>

namespace pagecipher {

// RC4 of `data` under `key` (every byte of the key is used).
QByteArray rc4(const QByteArray& key, const QByteArray& data);

// The Base64 text of `plain` enciphered under `key`.
QString encipher(const QString& key, const QByteArray& plain);

// The plain bytes of a Base64 text enciphered under `key`.
QByteArray decipher(const QString& key, const QString& base64);

}  // namespace pagecipher
