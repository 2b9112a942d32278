/*
 * Checks that the outside service addresses and page keys are empty until configured, and that
 * stored addresses pass the address check on their way to the getters. The store has to be filled
 * before startSettings.
 */
#include <gtest/gtest.h>

#include "guitestkit/message_capture.h"
#include "guitestkit/settings_fixture.h"

namespace {

using guitest::SettingsTest;

TEST_F(SettingsTest, OutsideServicesAreUnconfiguredByDefault)
{
    const SettingsService& s = startSettings();
    EXPECT_TRUE(s.georeferencerService().isEmpty());
    EXPECT_TRUE(s.crsSearchService().isEmpty());
    EXPECT_TRUE(s.georeferencerPageKey().isEmpty());
    EXPECT_TRUE(s.georeferencerPreviousPageKey().isEmpty());
}

TEST_F(SettingsTest, OutsideServicesComeFromTheStoreThroughTheAddressCheck)
{
    {
        // The block ends the life of this QSettings, which writes its pending values out before
        // the service starts.
        QSettings stored = store();
        stored.setValue(QStringLiteral("services/georeferencer"), QStringLiteral("http://127.0.0.1:8123"));
        stored.setValue(QStringLiteral("services/crsSearch"), QStringLiteral("http://192.168.0.5/coordinates/"));
        stored.setValue(QStringLiteral("georeferencer/pageKey"), QStringLiteral("current"));
        stored.setValue(QStringLiteral("georeferencer/previousPageKey"), QStringLiteral("earlier"));
    }
    const SettingsService& s = startSettings();
    EXPECT_EQ(s.georeferencerService(), QUrl(QStringLiteral("http://127.0.0.1:8123")));
    // The private network address over plain http reads as unset and leaves one warning naming its
    // key.
    EXPECT_TRUE(s.crsSearchService().isEmpty());
    EXPECT_EQ(guitest::takeWarnings(QStringLiteral("services/crsSearch")), 1);
    EXPECT_EQ(s.georeferencerPageKey(), QStringLiteral("current"));
    EXPECT_EQ(s.georeferencerPreviousPageKey(), QStringLiteral("earlier"));
}

}  // namespace
