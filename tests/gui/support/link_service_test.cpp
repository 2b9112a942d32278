/*
 * Checks how the link service turns a short name into a full tagged address on its cloud,
 * documentation, web and data sites. A known name brings its own path and default content, while
 * an unknown one is appended to the site's root. An empty medium or content falls back to a
 * default, and the tags go last, as spelled by the fixture's tagged helper. A site whose address
 * cannot be used yields an empty link.
 */
#include <gtest/gtest.h>

#include "guitestkit/analytics_fixture.h"

namespace {

using LinkServiceTest = guitest::AnalyticsTest;

using guitest::tagged;

TEST_F(LinkServiceTest, BuildersResolveNamesDefaultsAndRoots)
{
    const LinkService& links = startLinks();
    using Builder = QString (LinkService::*)(const QString&, const QString&, const QString&) const;
    // The builders share one signature, so a member pointer lets one table cover them all. The
    // expected part before the tags ends in "?" or, where the address has a query already (as for
    // "sign"), in "&". For "tiles" without content the service supplies "manage tiles", while a
    // given "mine" wins; "account" serves as its own content.
    const struct {
        Builder builder;
        const char* link;
        const char* medium;
        const char* content;
        QString expected;
    } cases[] = {
        {&LinkService::vlCloud, "tiles", "menu | top", "tiles in cloud",
         "https://cloud.test/tiles/?" + tagged("menu%20%7C%20top", "tiles%20in%20cloud")},
        {&LinkService::vlCloud, "sign", "upload | cloud", "sign",
         "https://cloud.test/auth/engine?mode=select&title=sign&" + tagged("upload%20%7C%20cloud", "sign")},
        // Not in the table: root + name, content = name, default medium.
        {&LinkService::vlCloud, "account", "", "", "https://cloud.test/account?" + tagged("upload%20%7C%20cloud", "account")},
        {&LinkService::vlCloud, "tiles", "", "", "https://cloud.test/tiles/?" + tagged("upload%20%7C%20cloud", "manage%20tiles")},
        {&LinkService::vlCloud, "tiles", "", "mine", "https://cloud.test/tiles/?" + tagged("upload%20%7C%20cloud", "mine")},
        {&LinkService::vlCloud, "desktop", "", "", "https://cloud.test/account/engine?" + tagged("upload%20%7C%20cloud", "desktop")},
        {&LinkService::vlCloud, "engine", "", "", "https://cloud.test/account/engine?" + tagged("upload%20%7C%20cloud", "engine")},
        {&LinkService::vlDoc, "georeferencer", "", "",
         "https://docs.test/guides/map-tilling-hosting/data-processing//georeferencing?" +
             tagged("doc%20%7C%20link", "howto%20georeferencing")},
        {&LinkService::vlDoc, "basemap-server", "basemap | desc", "howto server",
         "https://docs.test/guides/map-tilling-hosting/data-processing//add-a-basemap-from-velmora-server-to-velmora-engine?" +
             tagged("basemap%20%7C%20desc", "howto%20server")},
        {&LinkService::vlDoc, "merge-tilesets", "", "",
         "https://docs.test/guides/map-tilling-hosting/data-processing/how-to-merge-tilesets-mbtiles/?" +
             tagged("doc%20%7C%20link", "merge-tilesets")},
        {&LinkService::vlDoc, "server-static-maps-api", "", "",
         "https://docs.test/server/api/static-maps?" + tagged("doc%20%7C%20link", "server%20static%20maps")},
        {&LinkService::vlDoc, "new-support-request", "menu | top", "contact support",
         "https://help.test/hc/en-us/requests/new?" + tagged("menu%20%7C%20top", "contact%20support")},
        {&LinkService::vlDoc, "/requests/new", "", "", "https://docs.test/requests/new?" + tagged("doc%20%7C%20link", "/requests/new")},
        {&LinkService::vlWeb, "t-bbox", "geolocation | bbox", "bounding box",
         "https://bbox.test/?" + tagged("geolocation%20%7C%20bbox", "bounding%20box")},
        {&LinkService::vlWeb, "ideas", "", "", "https://www.test/engine/ideas/?" + tagged("web%20%7C%20link", "new%20idea")},
        {&LinkService::vlData, "maps", "", "", "https://data.test:8443/maps?" + tagged("render%20%7C%20advert", "maps")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ((links.*c.builder)(QLatin1String(c.link), QLatin1String(c.medium), QLatin1String(c.content)), c.expected)
            << c.link;
    }
}

TEST_F(LinkServiceTest, SiteWithoutUsableAddressGivesNoLink)
{
    // A plain http address is not accepted for the documentation site: it costs one warning, and
    // names and raw paths alike then give an empty link.
    const LinkService& links = startLinks(QStringLiteral("http://docs.example.org"));
    // Taken before a link is asked for, so the one warning stems from the setup and not from the
    // calls below.
    EXPECT_EQ(guitest::takeWarnings(QStringLiteral("services/docsSite")), 1);
    EXPECT_EQ(links.vlDoc(QStringLiteral("main-docs")), QString());
    EXPECT_EQ(links.vlDoc(QStringLiteral("/anything")), QString());
    // The help centre has its own address.
    EXPECT_TRUE(links.vlDoc(QStringLiteral("main-documentation")).startsWith(QStringLiteral("https://help.test/hc/en-us?")));
}

}  // namespace
