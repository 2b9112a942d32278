#include <gtest/gtest.h>

#include "support/message_capture.h"
#include "support/settings_fixture.h"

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
        EXPECT_EQ(read, QUrl(QLatin1String(c.expected)));
        EXPECT_EQ(guitest::takeWarnings(QLatin1String(c.key)), *c.expected ? 0 : 1);
        store().remove(QLatin1String(c.key));
    }
}

}  // namespace
