/*
 * Drives the georeferencer service directly, with no page loaded. Every test first calls the
 * fixture's start, with a page origin where the address matters, then calls the service and reads
 * what came out: spied signals, recorded messages, captured warnings or the object published on a
 * web channel. The last suite runs one check over many configured origins, pairing each with the
 * page link it must give.
 */
#include <gtest/gtest.h>

#include <set>

#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QWebChannel>

#include "fakes/link_catcher.h"
#include "sources/georef/autosave_database.h"
#include "sources/georef/georeferencer_fixture.h"
#include "sources/georef/georeferencer_page_bridge.h"
#include "guitestkit/gui_environment.h"
#include "guitestkit/message_capture.h"

namespace {

using guitest::testPageKey;
using guitest::testPreviousPageKey;
using GeoreferencerBridgeTest = guitest::GeoreferencerFixture;

TEST_F(GeoreferencerBridgeTest, InitWithoutSourceShowsTheErrorAndClosesThePage)
{
    start();
    // Both spies are attached before vl_init, so what it emits is counted. The counts are read
    // with no event loop in between, so the close signal has to come during the call itself.
    QSignalSpy closed(georeferencer.get(), &GeoreferencerService::gr_close);
    QSignalSpy init(georeferencer.get(), &GeoreferencerService::gr_init);
    georeferencer->vl_init();
    // A fatal check, since the lines below index messages[0] and would read past the end of an
    // empty list.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, ErrorService::MessageError);
    EXPECT_EQ(messages[0].title, QStringLiteral("Missing source"));
    EXPECT_EQ(messages[0].text, QStringLiteral("Invalid Georeferencer, missing selected raster file!"));
    EXPECT_EQ(closed.size(), 1);
    EXPECT_EQ(init.size(), 0);
}

TEST_F(GeoreferencerBridgeTest, LinksOpenOnlyOverHttpAndHttps)
{
    start();
    // The catcher is given the refused schemes as well as http and https, so a file or mailto link
    // that got past the service would show up in opened.
    fakes::LinkCatcher browser({QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"),
                                QStringLiteral("javascript"), QStringLiteral("ftp"), QStringLiteral("velmora"),
                                QStringLiteral("mailto")});
    struct Case {
        const char* address;
        bool opens;
    };
    const Case cases[] = {
        {"https://example.org/help?x=1", true}, {"http://192.168.1.20/docs", true},
        {"HTTPS://Example.org/Case", true},    {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},        {"ftp://example.org/file", false},
        {"velmora://tile/1", false},           {"mailto:someone@example.org", false},
        {"example.org/help", false},           {"", false},
    };
    int refused = 0;
    for (const Case& c : cases) {
        // opened grows over the whole loop, so each case is judged by whether its own call added
        // to it.
        const qsizetype before = browser.opened.size();
        georeferencer->openExternalLink(QString::fromLatin1(c.address));
        EXPECT_EQ(browser.opened.size() > before, c.opens) << c.address;
        if (!c.opens) ++refused;
    }
    // Seven of the ten addresses are refused, and each has to log its warning: a refusal without
    // one makes the count too low, a warning for an opened link too high.
    EXPECT_EQ(guitest::takeWarnings(QStringLiteral("refused to open a link")), refused);
}

TEST_F(GeoreferencerBridgeTest, ThePageSeesOnlyTheNarrowBridge)
{
    start();
    QWebChannel channel;
    georeferencer->injectToWebChannel(QStringLiteral("georeferencer"), &channel);
    QObject* published = channel.registeredObjects().value(QStringLiteral("georeferencer"));
    // What is registered must be the bridge and not the service, because a web channel offers the
    // page the signals, invokable methods and properties of the object it is given.
    ASSERT_EQ(published, georeferencer->pageBridge());

    const QMetaObject* meta = published->metaObject();
    std::set<std::string> names;
    // Signals, slots and invokable methods share one index range, with the inherited ones first.
    // Starting at QObject's own count leaves out members such as deleteLater and keeps what the
    // bridge adds.
    for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i)
        names.insert(meta->method(i).name().toStdString());
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i)
        names.insert(meta->property(i).name());
    // Compared as an exact set, so a member added to the bridge fails the test until it is listed
    // here too.
    const std::set<std::string> expected{"gr_init", "gr_save",       "gr_close", "srsWktChanged",
                                         "loadingChanged", "vl_init", "setEnableSave", "vl_save",
                                         "vl_done", "openExternalLink", "srsWkt", "loading"};
    EXPECT_EQ(names, expected);

    // The save request reaches the page with the service's flags set first.
    QSignalSpy forwarded(georeferencer->pageBridge(), &GeoreferencerPageBridge::gr_save);
    // The first argument becomes parseAfterSave and the second closeAfterSave. The two values
    // differ, so swapping them would be noticed.
    emit georeferencer->gr_save(true, false);
    ASSERT_EQ(forwarded.size(), 1);
    EXPECT_TRUE(georeferencer->parseAfterSave());
    EXPECT_FALSE(georeferencer->closeAfterSave());
}

TEST_F(GeoreferencerBridgeTest, OpensItsDatabaseInTheDataFolder)
{
    start();
    const QString path = SettingsService::autosaveDatabasePath();
    // The path has to lie under the test's own home, or the run would write to the autosave
    // database of whoever runs it.
    EXPECT_TRUE(path.startsWith(guitest::testHome())) << path.toStdString();
    EXPECT_TRUE(path.endsWith(QStringLiteral("/.gr_autosave.db")));
    EXPECT_TRUE(QFile::exists(path));
    // Looking through the named connection shows that start also made the table there, which the
    // file's existence alone would not.
    EXPECT_TRUE(QSqlDatabase::database(QLatin1String(AutosaveDatabase::connectionName))
                    .tables()
                    .contains(QStringLiteral("gr4_autosave")));
}

TEST_F(GeoreferencerBridgeTest, OnlyTheConfiguredOriginIsThePage)
{
    start(testPageKey, testPreviousPageKey, QStringLiteral("https://geo.example.org"));
    // Scheme, host and port decide, and the path does not. Port 443 is the default for https, so
    // writing it out still matches the configured origin, while 8443 is another origin.
    const std::pair<const char*, bool> cases[] = {
        {"https://geo.example.org/engine/assign-visually/v4/georeference", true},
        {"https://geo.example.org:443/other", true},
        {"https://geo.example.org:8443/engine/assign-visually/v4/georeference", false},
        {"http://geo.example.org/engine/assign-visually/v4/georeference", false},
        {"https://other.example.org/engine/assign-visually/v4/georeference", false},
        {"about:blank", false},
    };
    for (const auto& [address, isPage] : cases)
        EXPECT_EQ(georeferencer->isServiceAddress(QUrl(QString::fromLatin1(address))), isPage) << address;
}

// One configured origin and the page link expected from it; an empty link means that no page
// address may be given.
struct LinkCase {
    const char* origin;
    bool beta;
    const char* link;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LinkCase. Without it a failing case would be printed as the raw bytes of the struct, pointers
// included.
void PrintTo(const LinkCase& c, std::ostream* out) { *out << '"' << c.origin << (c.beta ? "\" beta" : "\""); }

class GeoreferencerLinkTest : public guitest::GeoreferencerFixture,
                              public testing::WithParamInterface<LinkCase> {};

TEST_P(GeoreferencerLinkTest, ThePageAddressPassesTheServiceCheck)
{
    const LinkCase& c = GetParam();
    start(testPageKey, testPreviousPageKey, QString::fromLatin1(c.origin));
    // The flag is set after start and before the link is asked for, so the link has to follow the
    // setting as it then stands.
    settings->setBetaTester(c.beta);
    EXPECT_EQ(georeferencer->getServiceLink(), QString::fromLatin1(c.link));
    const bool refused = *c.link == 0 && *c.origin != 0;
    EXPECT_EQ(guitest::takeWarnings(QStringLiteral("services/georeferencer")) > 0, refused);
}

INSTANTIATE_TEST_SUITE_P(
    PageAddresses, GeoreferencerLinkTest,
    testing::Values(
        LinkCase{"https://geo.example.org", false, "https://geo.example.org/engine/assign-visually/v4/georeference"},
        LinkCase{"https://geo.example.org/", true, "https://geo.example.org/engine/assign-visually/v4beta/georeference"},
        LinkCase{"https://geo.example.org/app/?x=1#y", false,
                 "https://geo.example.org/engine/assign-visually/v4/georeference"},
        LinkCase{"http://127.0.0.1:8080", false, "http://127.0.0.1:8080/engine/assign-visually/v4/georeference"},
        LinkCase{"http://localhost:9", false, "http://localhost:9/engine/assign-visually/v4/georeference"},
        LinkCase{"http://192.168.1.5", false, ""}, LinkCase{"file:///tmp/page", false, ""},
        LinkCase{"velmora://page", false, ""}, LinkCase{"", false, ""}));

}  // namespace
