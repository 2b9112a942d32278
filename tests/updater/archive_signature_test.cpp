/*
 * Checks archivesignature with Ed25519 signatures made by the openssl tool. The fixture gives each
 * test a temporary folder with two key pairs and one signed archive. One test varies the key, the
 * signature path and the archive's bytes in turn, and the other reads the key back through the
 * settings.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "archive_signature.h"
#include "support/updater_fixtures.h"
#include "updater_config.h"

namespace {

class ArchiveSignatureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A public key left in the user's settings would otherwise be what publicKey() returns
        // where the release key is expected.
        updatertest::clearStores();
        archive = folder.filePath(QStringLiteral("a.tar.gz"));
        updatertest::writeFile(archive, "the archive's bytes");
        ASSERT_TRUE(updatertest::signFile(key, archive));
    }

    // Declared before the keys: members are built in this order, and both keys are written into
    // this folder.
    QTemporaryDir folder;
    updatertest::SigningKey key = updatertest::makeSigningKey(folder.path());
    updatertest::SigningKey otherKey = updatertest::makeSigningKey(folder.path(), QStringLiteral("other"));
    QString archive;
};

TEST_F(ArchiveSignatureTest, OnlyTheReleaseKeysSignatureOverTheWholeFileVerifies)
{
    const QString signature = archive + QStringLiteral(".sig");
    EXPECT_TRUE(archivesignature::verify(archive, signature, key.publicHex));
    EXPECT_TRUE(archivesignature::verify(archive, signature, key.publicHex.toUpper()));
    EXPECT_FALSE(archivesignature::verify(archive, signature, otherKey.publicHex)) << "wrong key";
    EXPECT_FALSE(archivesignature::verify(archive, archive + QStringLiteral(".none"), key.publicHex)) << "no .sig";
    EXPECT_FALSE(archivesignature::verify(archive, signature, QString())) << "no key refuses all";
    // 62 of the 64 hex digits, so 31 bytes instead of 32.
    EXPECT_FALSE(archivesignature::verify(archive, signature, key.publicHex.left(62))) << "short key";

    updatertest::writeFile(archive, "the archive's bytes, changed");
    EXPECT_FALSE(archivesignature::verify(archive, signature, key.publicHex)) << "tampered archive";
}

TEST_F(ArchiveSignatureTest, TheKeyComesFromTheProgramsSettingsElseTheReleaseKey)
{
    EXPECT_EQ(archivesignature::publicKey(), QStringLiteral(VELMORA_UPDATES_PUBLIC_KEY));
    updatertest::setPublicKey(key.publicHex);
    EXPECT_EQ(archivesignature::publicKey(), key.publicHex);
}

}  // namespace
