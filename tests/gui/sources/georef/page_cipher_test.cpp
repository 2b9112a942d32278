/*
 * Checks the page cipher against known RC4 results, then its text form by a round trip with a long
 * key.
 */
#include <gtest/gtest.h>

#include "sources/georef/page_cipher.h"

namespace {

struct CipherCase {
    const char* key;
    const char* plain;
    const char* hex;
};

TEST(PageCipher, Rc4MatchesThePublishedVectors)
{
    const CipherCase cases[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
    };
    for (const CipherCase& c : cases) {
        const QByteArray enciphered = pagecipher::rc4(c.key, c.plain);
        EXPECT_EQ(enciphered.toHex(), QByteArray(c.hex)) << c.key;
        // RC4 combines the data with a key stream by XOR, so the same call with the same key
        // deciphers.
        EXPECT_EQ(pagecipher::rc4(c.key, enciphered), QByteArray(c.plain)) << c.key;
    }
}

TEST(PageCipher, Base64RoundTripUsesEveryKeyByteAsLatin1)
{
    // The last of the 172 characters is U+00E9, one byte in Latin-1 but two in UTF-8.
    const QString key = QString(172, QLatin1Char('k')).replace(171, 1, QChar(0xe9));
    const QByteArray plain = QByteArrayLiteral("{\"image\":{\"width\":20}}");
    const QString text = pagecipher::encipher(key, plain);
    EXPECT_EQ(pagecipher::decipher(key, text), plain);
    // The last byte of the key matters.
    EXPECT_NE(pagecipher::decipher(QString(172, QLatin1Char('k')), text), plain);
}

}  // namespace
