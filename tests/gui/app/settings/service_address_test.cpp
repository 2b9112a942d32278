/*
 * Checks which addresses the filter for outside services accepts and what a refusal writes to the
 * log. Each table row goes through both isAllowed and checked, so the bare verdict and the
 * filtered setting must agree. The second test covers a blank setting and the text of the warning.
 */
#include <gtest/gtest.h>

#include "app/settings/service_address.h"
#include "guitestkit/message_capture.h"

namespace {

TEST(ServiceAddressTest, HttpsAnywhereAndHttpOnlyForLoopbackHosts)
{
    const struct {
        const char* address;
        bool allowed;
    } cases[] = {
        {"https://search.example/coordinates/", true},
        {"HTTPS://search.example:8443/coordinates/", true},
        {"http://127.0.0.1:8080/coordinates/", true},
        {"http://127.8.9.10/", true},
        {"http://localhost:9000/", true},
        {"http://LOCALHOST/", true},
        {"http://[::1]:8080/", true},
        {"http://192.168.1.20/coordinates/", false},
        {"http://10.0.0.1/", false},
        {"http://search.example/coordinates/", false},
        {"http://localhost.example.org/", false},
        {"http://127.0.0.1.example.org/", false},
        {"file:///etc/passwd", false},
        {"ftp://search.example/", false},
        {"velmora://page", false},
        {"javascript:alert(1)", false},
        {"https:///no-host", false},
        {"search.example/coordinates/", false},
    };
    // Refused rows follow one another and each expects exactly 1 warning, so takeWarnings has to
    // remove what it counts.
    for (const auto& c : cases) {
        const QString address = QString::fromLatin1(c.address);
        EXPECT_EQ(ServiceAddress::isAllowed(QUrl(address)), c.allowed) << c.address;
        const QUrl checked = ServiceAddress::checked(QStringLiteral("services/crsSearch"), address);
        EXPECT_EQ(checked.isEmpty(), !c.allowed) << c.address;
        EXPECT_EQ(guitest::takeWarnings(QStringLiteral("services/crsSearch")), c.allowed ? 0 : 1) << c.address;
    }
}

TEST(ServiceAddressTest, EmptySettingIsSilentAndRefusalsLogNoQuery)
{
    // A setting of blanks counts as unset: the result is empty, as for a refusal, but nothing is
    // logged.
    EXPECT_TRUE(ServiceAddress::checked(QStringLiteral("services/georeferencer"), QStringLiteral("  ")).isEmpty());
    EXPECT_TRUE(guitest::drainWarnings().isEmpty());

    ServiceAddress::checked(QStringLiteral("services/georeferencer"),
                            QStringLiteral("http://user:pw@lan.example/page?key=SECRET"));
    const QStringList warnings = guitest::drainWarnings();
    // Stops the test here on a wrong count, because first() needs a non-empty list.
    ASSERT_EQ(warnings.size(), 1);
    // The warning keeps scheme, host and path, while the user, password and query are cut out.
    EXPECT_TRUE(warnings.first().contains(QStringLiteral("http://lan.example/page"))) << warnings.first().toStdString();
    EXPECT_FALSE(warnings.first().contains(QStringLiteral("SECRET")));
    EXPECT_FALSE(warnings.first().contains(QStringLiteral("pw")));
}

}  // namespace
