#pragma once
// Scrambles the stored cloud access and secret keys. This only obfuscates
// them; the settings file itself is readable by its owner alone.
//
// Form (SimpleCrypt-compatible): payload = UTF-8, or its qCompress(…, 9)
// when shorter (flag 1); the payload's big-endian qChecksum before it
// (flag 2); a random byte before that; byte i XOR key byte i % 8 (least
// significant first) XOR the previous output byte; then 0x03, the flags,
// the bytes, all in Base64.

#include <QByteArray>
#include <QString>

class CredentialScrambler {
public:
    // The key: the first 8 bytes of the SHA-1 digest of the pass phrase, as
    // a big-endian number.
    static quint64 keyFor(const QByteArray& passPhrase);
    // The build's pass phrase.
    static QByteArray passPhrase();

    explicit CredentialScrambler(quint64 key);

    QString scramble(const QString& clearText) const;
    // The clear text; a value whose checksum fails under the key is read
    // again with key 0 (how earlier versions wrote it). Anything that is not
    // a scrambled text reads as empty.
    QString descramble(const QString& scrambled) const;

    static QString scramble(const QString& clearText, quint64 key);

private:
    static bool descramble(const QByteArray& bytes, quint64 key, QByteArray* clear);

    quint64 key_;
};
