/*
 * Checks a detached Ed25519 signature over a file with OpenSSL. The hexadecimal key is turned into
 * raw bytes, both files are read whole into memory, and a single verification call decides; a step
 * that fails gives false. The key lookup does not check the text it returns, so a malformed
 * setting shows up later as a failed verification.
 */
#include "archive_signature.h"

#include <memory>

#include <openssl/evp.h>

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>

#include "app/identity/app_identity.h"
#include "updater_config.h"

namespace archivesignature {

namespace {

constexpr qsizetype signatureSize = 64;
constexpr qsizetype keySize = 32;

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

QByteArray readWhole(const QString& path, bool& ok)
{
    QFile file(path);
    ok = file.open(QIODevice::ReadOnly);
    return ok ? file.readAll() : QByteArray();
}

QByteArray keyBytes(const QString& publicKeyHex)
{
    // fromHex skips characters that are not hexadecimal instead of failing, so the text is checked
    // first; 64 digits give 32 bytes.
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    if (!hex.match(publicKeyHex).hasMatch()) return {};
    return QByteArray::fromHex(publicKeyHex.toLatin1());
}

}  // namespace

QString publicKey()
{
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, identity::organisationName,
                             identity::productName);
    return settings.value(QStringLiteral("updates/publicKey"), QStringLiteral(VELMORA_UPDATES_PUBLIC_KEY))
        .toString()
        .trimmed();
}

bool verify(const QString& archivePath, const QString& signaturePath, const QString& publicKeyHex)
{
    const QByteArray key = keyBytes(publicKeyHex);
    if (key.size() != keySize) return false;
    bool ok = false;
    const QByteArray signature = readWhole(signaturePath, ok);
    // OpenSSL is told a fixed 64 bytes further down, so a file of another length must stop here.
    if (!ok || signature.size() != signatureSize) return false;
    const QByteArray archive = readWhole(archivePath, ok);
    if (!ok) return false;

    const std::unique_ptr<EVP_PKEY, KeyFree> publicKey(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.constData()), keySize));
    const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    if (!publicKey || !context) return false;
    // Ed25519 does its own hashing, so no digest is named, and it takes the message in one call.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1) return false;
    // Only 1 means a match: 0 is a mismatch and negative values are errors.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            signatureSize, reinterpret_cast<const unsigned char*>(archive.constData()),
                            static_cast<size_t>(archive.size())) == 1;
}

}  // namespace archivesignature
