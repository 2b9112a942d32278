/*
 * Proves that the TLS defaults set at start make a client reject a certificate it has no authority
 * for. A local server presents a freshly made self-signed certificate, and a client tries the
 * handshake twice, first with the defaults and then with that certificate added as an authority.
 * The second attempt shows that the first failed for lack of trust and not because of a broken
 * server.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

#include "app/startup/startup_steps.h"
#include "testkit/backstop.h"

namespace {

// A loopback TLS server with a self-signed certificate made by openssl.
class SelfSignedServer {
public:
    bool start()
    {
        const QString cert = dir_.filePath("cert.pem");
        const QString key = dir_.filePath("key.pem");
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        // The -nodes option leaves the key without a passphrase, so it can be read back directly.
        // The IP entry in subjectAltName makes the certificate match the address the client
        // connects to.
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                                  "-subj", "/CN=127.0.0.1", "-addext",
                                  "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) return false;
        // An unreadable file gives an empty list, and value(0) then gives a null certificate,
        // which is checked below.
        certificate_ = QSslCertificate::fromPath(cert).value(0);
        QFile keyFile(key);
        if (certificate_.isNull() || !keyFile.open(QIODevice::ReadOnly)) return false;
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(certificate_);
        configuration.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa));
        server_.setSslConfiguration(configuration);
        // No port is given, so the system picks a free one; port() reports it.
        return server_.listen(QHostAddress::LocalHost);
    }
    quint16 port() const { return server_.serverPort(); }
    QSslCertificate certificate() const { return certificate_; }

private:
    QTemporaryDir dir_;
    QSslServer server_;
    QSslCertificate certificate_;
};

// True when a client with `configuration` completes the handshake.
bool handshakeSucceeds(quint16 port, const QSslConfiguration& configuration)
{
    QSslSocket client;
    client.setSslConfiguration(configuration);
    QSignalSpy encrypted(&client, &QSslSocket::encrypted);
    QSignalSpy failed(&client, &QSslSocket::errorOccurred);
    // This only starts the connection. Client and server share this thread, so the wait below must
    // run the event loop for both.
    client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    (void)QTest::qWaitFor([&] { return !encrypted.isEmpty() || !failed.isEmpty(); }, fixtures::kBackstopMs);
    // A timeout leaves both spies empty and counts as a failed handshake.
    return !encrypted.isEmpty();
}

TEST(TlsDefaults, ASelfSignedServerIsRefusedUnlessItsAuthorityIsTrusted)
{
    ASSERT_TRUE(QSslSocket::supportsSsl());
    SelfSignedServer server;
    ASSERT_TRUE(server.start()) << "openssl could not make the test certificate";
    startup::applyTlsDefaults();
    EXPECT_FALSE(handshakeSucceeds(server.port(), QSslConfiguration::defaultConfiguration()));

    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    trusting.addCaCertificate(server.certificate());
    EXPECT_TRUE(handshakeSucceeds(server.port(), trusting));
}

}  // namespace
