#include <gtest/gtest.h>

#include "guitestkit/message_capture.h"
#include "guitestkit/settings_fixture.h"

namespace {

using guitest::SettingsTest;

TEST_F(SettingsTest, MapApiAndCloudSiteDefaultToHttpsOrigins)
{
    const SettingsService& s = startSettings();
    EXPECT_EQ(s.mapApiService().scheme(), QStringLiteral("https"));
    EXPECT_FALSE(s.mapApiService().host().isEmpty());
    EXPECT_EQ(s.cloudSite().scheme(), QStringLiteral("https"));
    EXPECT_FALSE(s.cloudSite().host().isEmpty());
}

TEST_F(SettingsTest, MapApiAndCloudSitePassTheAddressCheck)
{
    struct Case {
        const char* key;
        const char* stored;
        const char* expected;  // empty: refused
    };
    const Case cases[] = {
        {"services/mapApi", "http://127.0.0.1:8124", "http://127.0.0.1:8124"},
        {"services/mapApi", "http://maps.example.org", ""},
        {"services/cloudSite", "https://cloud.example.org", "https://cloud.example.org"},
        {"services/cloudSite", "http://cloud.example.org", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.stored);
        store().setValue(QLatin1String(c.key), QLatin1String(c.stored));
        const SettingsService& s = startSettings();
        const QUrl read = QLatin1String(c.key) == QLatin1String("services/mapApi") ? s.mapApiService() : s.cloudSite();
        // For a refused address the expected text is empty, and an empty QUrl equals the one the
        // getter returns.
        EXPECT_EQ(read, QUrl(QLatin1String(c.expected)));
        // The first character of the expected text decides: a terminating zero means refused, so
        // one warning is due.
        EXPECT_EQ(guitest::takeWarnings(QLatin1String(c.key)), *c.expected ? 0 : 1);
        // Keeps this address out of the next case's start.
        store().remove(QLatin1String(c.key));
    }
}

}  // namespace

namespace {

TEST_F(SettingsTest, PublishingUpdateAndLinkServicesPassTheAddressCheck)
{
    struct Case {
        const char* key;
        // The getter belonging to the key, called on whatever startSettings() returns. The
        // parentheses at the call are needed because .* binds more loosely than the call.
        QUrl (SettingsService::*read)() const;
    };
    const Case cases[] = {
        {"services/ingest", &SettingsService::ingestService},
        {"services/supportSite", &SettingsService::supportSite},
        {"services/gcsHost", &SettingsService::gcsHost},
        {"services/updates", &SettingsService::updatesService},
        {"services/measurement", &SettingsService::measurementService},
        {"services/docsSite", &SettingsService::docsSite},
        {"services/helpCentre", &SettingsService::helpCentre},
        {"services/webSite", &SettingsService::webSite},
        {"services/dataSite", &SettingsService::dataSite},
        {"services/bboxTool", &SettingsService::bboxTool},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QLatin1String(c.key);
        store().setValue(key, QStringLiteral("http://127.0.0.1:8124/v1"));
        // The path has to survive the check along with host and port.
        EXPECT_EQ((startSettings().*c.read)(), QUrl(QStringLiteral("http://127.0.0.1:8124/v1")));
        store().setValue(key, QStringLiteral("http://far.example.org"));
        EXPECT_TRUE((startSettings().*c.read)().isEmpty());
        EXPECT_EQ(guitest::takeWarnings(key), 1);
        store().remove(key);
    }
}

TEST_F(SettingsTest, MeasurementIsOffAndSigningKeyIsSixtyFourHexByDefault)
{
    const SettingsService& s = startSettings();
    EXPECT_TRUE(s.measurementService().isEmpty());
    // An empty address is the normal "off" state here, so it must not be reported as a refused
    // one.
    EXPECT_EQ(guitest::takeWarnings(QStringLiteral("services/measurement")), 0);
    // Two hex digits make a byte, so 64 digits give 32. fromHex() skips other characters, which
    // would leave the result shorter.
    EXPECT_EQ(QByteArray::fromHex(s.supportSigningKey().toLatin1()).size(), 32);
    EXPECT_EQ(s.supportKeyId().size(), 36);
    EXPECT_FALSE(s.azureHostSuffix().isEmpty());
    EXPECT_EQ(s.ingestService().path(), QStringLiteral("/v1"));
}

}  // namespace
