/*
 * Turns clear text into printable text and back. scramble() packs the text, puts the checksum and
 * a random byte before it and chains the bytes with the key; descramble() undoes this in reverse
 * order and unpacks only what passes its checks. Both rely on keyParts() and bigEndianChecksum(),
 * so changing either helper makes values already stored unreadable.
 */
#include "app/settings/credentials/credential_scrambler.h"

#include <array>

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QtEndian>

#include "app/settings/credentials/credential_passphrase.h"

namespace {

constexpr char formVersion = 0x03;
// Bits of the second byte: scramble() writes 0x02 for a plain payload and 0x03 for a compressed
// one.
constexpr char flagCompressed = 0x01;
constexpr char flagChecksum = 0x02;

// Splits the key by shifting, so the result is the same on any byte order: 0x0102030405060708
// gives 0x08 first and 0x01 last.
std::array<char, 8> keyParts(quint64 key)
{
    std::array<char, 8> parts{};
    for (int i = 0; i < 8; ++i) parts[size_t(i)] = char((key >> (8 * i)) & 0xff);
    return parts;
}

// The fixed byte order keeps stored values portable: a sum of 0x1234 becomes 0x12, 0x34.
QByteArray bigEndianChecksum(const QByteArray& payload)
{
    const quint16 sum = qChecksum(QByteArrayView(payload));
    QByteArray bytes(2, '\0');
    qToBigEndian(sum, bytes.data());
    return bytes;
}

}  // namespace

quint64 CredentialScrambler::keyFor(const QByteArray& passPhrase)
{
    const QByteArray digest = QCryptographicHash::hash(passPhrase, QCryptographicHash::Sha1);
    return qFromBigEndian<quint64>(digest.constData());
}

QByteArray CredentialScrambler::passPhrase() { return QByteArrayLiteral(VELMORA_CREDENTIAL_PASSPHRASE); }

CredentialScrambler::CredentialScrambler(quint64 key) : key_(key) {}

QString CredentialScrambler::scramble(const QString& clearText) const
{
    return scramble(clearText, key_);
}

QString CredentialScrambler::scramble(const QString& clearText, quint64 key)
{
    QByteArray payload = clearText.toUtf8();
    char flags = flagChecksum;
    const QByteArray compressed = qCompress(payload, 9);
    // Short texts tend to grow under qCompress(), which adds a length and a zlib header; they stay
    // plain and the flag stays unset.
    if (compressed.size() < payload.size()) {
        payload = compressed;
        flags |= flagCompressed;
    }
    // The checksum covers the payload as stored, compressed or not, so it can be verified before
    // unpacking. The random byte comes first because the chain carries it into each later byte;
    // the same text therefore gives varying results.
    QByteArray bytes = char(QRandomGenerator::global()->generate() & 0xff)
                       + bigEndianChecksum(payload) + payload;
    const std::array<char, 8> parts = keyParts(key);
    // The chain starts at 0. With key 0, the bytes 0x11, 0x22 become 0x11 and 0x22 ^ 0x11 = 0x33.
    char last = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        bytes[i] = char(bytes.at(i) ^ parts[size_t(i % 8)] ^ last);
        last = bytes.at(i);
    }
    return QString::fromLatin1((QByteArray(1, formVersion) + flags + bytes).toBase64());
}

QString CredentialScrambler::descramble(const QString& scrambled) const
{
    const QByteArray bytes = QByteArray::fromBase64(scrambled.toLatin1());
    QByteArray clear;
    // The second attempt is skipped when key_ is already 0, as it would only repeat the first.
    if (descramble(bytes, key_, &clear) || (key_ != 0 && descramble(bytes, 0, &clear)))
        return QString::fromUtf8(clear);
    return QString();
}

bool CredentialScrambler::descramble(const QByteArray& bytes, quint64 key, QByteArray* clear)
{
    // Five bytes are the least a valid value has: version, flags, random byte and two checksum
    // bytes, with an empty payload.
    if (bytes.size() < 5 || bytes.at(0) != formVersion) return false;
    const char flags = bytes.at(1);
    // The checksum flag is required, and an unknown flag bit means a form that this code cannot
    // read.
    if (!(flags & flagChecksum) || (flags & ~(flagChecksum | flagCompressed))) return false;
    QByteArray plain = bytes.mid(2);
    const std::array<char, 8> parts = keyParts(key);
    char last = 0;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        // The scrambled byte is saved before it is overwritten, because the next step needs it and
        // not the clear one: 0x33 ^ 0x11 gives 0x22 again.
        const char current = plain.at(i);
        plain[i] = char(current ^ last ^ parts[size_t(i % 8)]);
        last = current;
    }
    const QByteArray payload = plain.mid(3);
    if (plain.mid(1, 2) != bigEndianChecksum(payload)) return false;
    *clear = (flags & flagCompressed) ? qUncompress(payload) : payload;
    // qUncompress() returns an empty array for damaged data, so an empty result from a payload
    // that was not empty counts as failure.
    return !(flags & flagCompressed) || !clear->isEmpty() || payload.isEmpty();
}
