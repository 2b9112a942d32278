// The basemap list with the real cloud account client: a start with a
// stored token signs in at the loopback cloud stand-in, and the list is
// built with that account's hosting key.
#include <gtest/gtest.h>

#include "cloud/cloud_service.h"
#include "preview/basemaps/basemap_fixture.h"
#include "testkit/backstop.h"
#include "testkit/gui/cloud_stand_in.h"

namespace {

TEST(BasemapSignIn, AStoredTokenSignsInAndTheListUsesTheAccountsHostingKey)
{
    fixtures::ScriptedHttpServer mapApi;
    guitest::serveDefaults(mapApi);
    fixtures::CloudStandIn cloud;
    cloud.account().hostingKey = QStringLiteral("k1");
    QSettings file = guitest::settingsFile();
    file.setValue(QStringLiteral("services/mapApi"), mapApi.origin());
    file.setValue(QStringLiteral("services/cloudSite"), cloud.origin().toString());
    file.setValue(QStringLiteral("velmoraCloud/Token"), cloud.account().token);
    file.sync();
    guitest::RegisteredServices services;
    guitest::addSettingsWithPeers(services);
    auto* account = services.add(new CloudService);
    auto* basemap = services.add(new BasemapService);
    basemap->setTimings(guitest::BasemapList::transferTimeout, guitest::BasemapList::rebuildDelay);
    ASSERT_TRUE(QTest::qWaitFor([&] { return basemap->rowCount() == 4 && !basemap->initializing(); },
                                fixtures::kBackstopMs));
    EXPECT_FALSE(account->anonymous());
    EXPECT_EQ(cloud.requestLines(), (QStringList{"POST /api/sessions", "GET /api/account"}));
    EXPECT_EQ(basemap->selectedUrl(), mapApi.origin("/maps/streets-v2/tiles.json?key=k1"));
    ASSERT_EQ(mapApi.requests().size(), 3);
    for (const fixtures::ReceivedRequest& request : mapApi.requests()) EXPECT_TRUE(request.target.endsWith("?key=k1"));
}

}  // namespace
