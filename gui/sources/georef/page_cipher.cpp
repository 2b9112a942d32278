/*
 * Builds both directions on one keystream routine: encipher XORs and then encodes, decipher
 * decodes and then XORs, and no state outlives a call.
 */
#include "sources/georef/page_cipher.h"

#include <array>
#include <numeric>
#include <utility>

namespace pagecipher {

QByteArray rc4(const QByteArray& key, const QByteArray& data)
{
    // The key schedule takes a remainder by the key's length, which an empty key would make zero,
    // so the data comes back unchanged.
    if (key.isEmpty()) return data;
    std::array<unsigned char, 256> state{};
    std::iota(state.begin(), state.end(), 0);
    unsigned j = 0;
    for (unsigned i = 0; i < 256; ++i) {
        // The key repeats over the 256 rounds: with 5 key bytes, round 7 uses byte 2.
        j = (j + state[i] + static_cast<unsigned char>(key[static_cast<qsizetype>(i) % key.size()])) & 0xff;
        std::swap(state[i], state[j]);
    }
    QByteArray out(data.size(), Qt::Uninitialized);
    unsigned i = 0;
    j = 0;
    for (qsizetype n = 0; n < data.size(); ++n) {
        i = (i + 1) & 0xff;
        j = (j + state[i]) & 0xff;
        std::swap(state[i], state[j]);
        const unsigned char stream = state[(state[i] + state[j]) & 0xff];
        out[n] = static_cast<char>(static_cast<unsigned char>(data[n]) ^ stream);
    }
    return out;
}

QString encipher(const QString& key, const QByteArray& plain)
{
    return QString::fromLatin1(rc4(key.toLatin1(), plain).toBase64());
}

QByteArray decipher(const QString& key, const QString& base64)
{
    return rc4(key.toLatin1(), QByteArray::fromBase64(base64.toLatin1()));
}

}  // namespace pagecipher
