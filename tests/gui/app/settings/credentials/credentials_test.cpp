#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/settings/credentials/credential_scrambler.h"
#include "guitestkit/settings_fixture.h"

namespace {

constexpr quint64 buildKey = 0x6d001ec0bbff5ad5ULL;

// A stored value read by the definition of the scrambled form, not by the
// scrambler: Base64 of 0x03, the flags (0x02: a checksum, not compressed),
// then bytes each XORed with key byte i % 8 (least significant first) and
// the stored byte before it; once unscrambled, a random byte, the payload's
// big-endian CRC-16 (qChecksum) and the payload. Null when the form or the
// checksum does not hold under `key`.
QByteArray readUncompressedByHand(const QString& stored, quint64 key)
{
    const QByteArray bytes = QByteArray::fromBase64(stored.toLatin1());
    if (bytes.size() < 5 || bytes.at(0) != 0x03 || bytes.at(1) != 0x02) return {};
    QByteArray plain;
    char previous = 0;
    for (qsizetype i = 2; i < bytes.size(); ++i) {
        plain.append(char(bytes.at(i) ^ previous ^ char(key >> (8 * ((i - 2) % 8)))));
        previous = bytes.at(i);
    }
    const QByteArray payload = plain.mid(3);
    const quint16 checksum = quint16((quint8(plain.at(1)) << 8) | quint8(plain.at(2)));
    return checksum == qChecksum(QByteArrayView(payload)) ? payload : QByteArray();
}

TEST(CredentialScrambler, KnownAnswersAndTheEarlierKey)
{
    EXPECT_EQ(CredentialScrambler::keyFor("Wd8nQz2Lm5Tx7Rp4"), buildKey);
    const CredentialScrambler scrambler(buildKey);
    EXPECT_EQ(scrambler.descramble(QStringLiteral("AwL/IhLfeghlZ8D7KeZDLloapJsd")),
              QStringLiteral("velmora-test-key"));
    const QString earlier = CredentialScrambler::scramble(QStringLiteral("written-with-key-0"), 0);
    EXPECT_EQ(scrambler.descramble(earlier), QStringLiteral("written-with-key-0"));
}

TEST(CredentialScrambler, RoundTripsAndRefusesWhatItDidNotWrite)
{
    const CredentialScrambler scrambler(buildKey);
    const QString longText = QString(300, QLatin1Char('a')) + QStringLiteral("ü");
    for (const QString& text : {QString(), QStringLiteral("AKIA-ß-key"), longText}) {
        const QString scrambled = scrambler.scramble(text);
        EXPECT_NE(scrambled, text);
        EXPECT_EQ(scrambler.descramble(scrambled), text);
    }
    EXPECT_LT(scrambler.scramble(longText).size(), longText.size());  // compressed
    const QString other = CredentialScrambler::scramble(QStringLiteral("secret"), 42);
    for (const QString& bad : {QString(), QStringLiteral("plain text"), QStringLiteral("AwI="), other})
        EXPECT_TRUE(scrambler.descramble(bad).isEmpty()) << bad.toStdString();
}

class Credentials : public guitest::SettingsTest {};

TEST_F(Credentials, AFreshProfileHoldsNothingButTheServiceHost)
{
    SettingsService& settings = startSettings();
    for (const QString& value :
         {settings.amazonAccessKey(), settings.amazonSecretKey(), settings.amazonBucketName(),
          settings.googleAccessKey(), settings.azureSecretKey(), settings.cloudToken()})
        EXPECT_TRUE(value.isEmpty());
    EXPECT_FALSE(settings.useCustomHost());
    EXPECT_EQ(settings.amazonHost(), SettingsService::amazonServiceHost());

    store().setValue("cp/s3/bucket", "tiles");
    EXPECT_EQ(startSettings().amazonHost(), SettingsService::amazonServiceHost() + "/tiles");
}

TEST_F(Credentials, KeysAreStoredScrambledAndTokensInClear)
{
    SettingsService& settings = startSettings();
    QSignalSpy bucket(&settings, &SettingsService::amazonBucketNameChanged);
    QSignalSpy access(&settings, &SettingsService::amazonAccessKeyChanged);
    settings.setAmazonAccessKey(QStringLiteral("AKIAEXAMPLE"));
    settings.setCloudToken(QStringLiteral("token-1"));
    const QString stored = store().value("cp/s3/ak").toString();
    EXPECT_NE(stored, QStringLiteral("AKIAEXAMPLE"));
    // Scrambled under the build's key, which the hand reading knows from
    // the known answer; a value under another key (0, say) does not read.
    ASSERT_EQ(readUncompressedByHand(QStringLiteral("AwL/IhLfeghlZ8D7KeZDLloapJsd"), buildKey), "velmora-test-key");
    EXPECT_EQ(readUncompressedByHand(stored, buildKey), "AKIAEXAMPLE") << stored.toStdString();
    EXPECT_EQ(access.count(), 1);
    EXPECT_EQ(access.at(0).at(0).toString(), stored);
    EXPECT_EQ(store().value("velmoraCloud/Token").toString(), QStringLiteral("token-1"));

    settings.setAmazonBucketName(QString());
    EXPECT_EQ(bucket.count(), 0);
    settings.setAmazonBucketName(QStringLiteral("maps"));
    EXPECT_EQ(bucket.count(), 1);
    EXPECT_EQ(access.count(), 1);

    store().setValue("cp/az/sk", QStringLiteral("AwL/IhLfeghlZ8D7KeZDLloapJsd"));
    SettingsService& next = startSettings();
    EXPECT_EQ(next.amazonAccessKey(), QStringLiteral("AKIAEXAMPLE"));
    EXPECT_EQ(next.azureSecretKey(), QStringLiteral("velmora-test-key"));
}

}  // namespace
