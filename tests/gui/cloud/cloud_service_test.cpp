#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include "cloud/cloud_service.h"
#include "support/fixtures.h"
#include "support/settings_peers.h"

namespace {

// The stand-in starts signed out unless both test variables say otherwise;
// signed in, it announces its key once, after start-up.
TEST(CloudStandIn, IsSignedInOnlyThroughTheTestHook)
{
    const struct {
        const char* autotest;
        const char* key;
        bool signedIn;
    } cases[] = {{nullptr, "k1", false}, {"yes", nullptr, false}, {"yes", "", false}, {"yes", "k1", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.autotest ? c.autotest : "unset") + " / " + (c.key ? c.key : "unset"));
        fixtures::ScopedEnv autotest("RUNNING_AUTOTEST", c.autotest);
        fixtures::ScopedEnv key("VELMORA_TEST_HOSTING_KEY", c.key);
        guitest::RegisteredServices services;
        guitest::addSettingsWithPeers(services);
        auto* cloud = services.add(new CloudService);
        QSignalSpy announced(cloud, &CloudService::hostingKeyChanged);
        EXPECT_EQ(cloud->anonymous(), !c.signedIn);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        ASSERT_EQ(announced.count(), c.signedIn ? 1 : 0);
        EXPECT_EQ(cloud->hostingKey(), c.signedIn ? QStringLiteral("k1") : QString());
        if (c.signedIn) {
            EXPECT_EQ(announced.first().first().toString(), QStringLiteral("k1"));
        }
    }
}

}  // namespace
