/*
 * Runs the basemap list against a loopback server with scripted replies and compares its rows,
 * selection, requests, stored settings and messages. Replies are scripted before the key is
 * announced, because the rebuild that follows requests the defaults at once. When all three
 * defaults load they fill rows 1 to 3 below "No Basemap", so a user's first map lands in row 4.
 * The settings file carries state from one start or rebuild to the next, and is read back to tell
 * what was saved from what was merely selected.
 */
#include <gtest/gtest.h>

#include <QSslConfiguration>

#include "preview/basemaps/basemap_fixture.h"
#include "guitestkit/message_capture.h"

namespace {

using fixtures::ScriptedHttpServer;
using fixtures::ScriptedReply;
using guitest::BasemapList;
using guitest::BasemapTest;
using guitest::tileJson;

// Gives path and query of each request in the server's order, so one comparison covers the order
// of the downloads and the encoding of the key.
QStringList targets(const ScriptedHttpServer& server)
{
    QStringList targets;
    for (const auto& request : server.requests()) targets.append(QString::fromLatin1(request.target));
    return targets;
}

TEST_F(BasemapTest, TheListIsBuiltAtTheFirstHostingKeyWithTheDefaultsInOrder)
{
    guitest::serveDefaults(server);
    start();
    // A load started is a rebuild or a download under way from then on.
    QCoreApplication::processEvents();
    EXPECT_FALSE(list->basemap->initializing() || list->basemap->downloadInProgress()) << "loading before the hosting key";
    EXPECT_TRUE(server.requests().isEmpty()) << "loaded before the hosting key";
    EXPECT_EQ(list->basemap->rowCount(), 0);

    // The blank in the key shows that it is percent-encoded: "k 1" goes out as "k%201".
    ASSERT_TRUE(list->announce(QStringLiteral("k 1")));
    // The basic map's document has no name, so it is called after its place in the list: fourth,
    // counting "No Basemap", hence "default 4".
    EXPECT_EQ(list->names(), (QStringList{"No Basemap", "Streets", "Hybrid", "default 4"}));
    EXPECT_EQ(targets(server), (QStringList{"/maps/streets-v2/tiles.json?key=k%201", "/maps/hybrid/tiles.json?key=k%201",
                                            "/maps/basic-v2/tiles.json?key=k%201"}));
    for (int row = 0; row < 4; ++row) EXPECT_TRUE(list->cell(row, BasemapService::DefaultBasemapRole).toBool());
    // The preview is the tile template with zoom, column and row all set to 0.
    EXPECT_EQ(list->cell(1, BasemapService::PreviewRole).toString(),
              QStringLiteral("https://tiles.example.org/0/0/0.png"));
    // Signed in with nothing stored: the streets map, not saved.
    EXPECT_EQ(list->selectedName(), QStringLiteral("Streets"));
    EXPECT_EQ(list->basemap->selectedUrl(), server.origin("/maps/streets-v2/tiles.json?key=k%201"));
    EXPECT_EQ(list->applied->last().first().toString(), list->basemap->selectedUrl());
    EXPECT_FALSE(isStored("basemaps/selected"));
    EXPECT_FALSE(isStored("basemaps/links"));
    EXPECT_TRUE(list->messages->shown.isEmpty());
}

// The selection a rebuild makes: the stored one when signed in and it
// loads, else the streets map when it loads, else "No Basemap"; never saved.
TEST_F(BasemapTest, TheRebuildSelectsFromTheStoredChoiceAndWhatLoaded)
{
    struct Case {
        const char* what;
        bool signedIn;
        const char* storedSelection;
        ScriptedReply ownReply;
        bool streetsFails;
        const char* expected;
    };
    const ScriptedReply own = ScriptedReply::json(tileJson("Own"));
    // "/own.json" is the one stored link in each case. "/elsewhere.json" is therefore a stored
    // choice that no row carries, and the selection falls back to the streets map.
    const Case cases[] = {
        {"signed out ignores the stored choice", false, "/own.json", own, false, "Streets"},
        {"signed out, streets failing", false, "/own.json", own, true, "No Basemap"},
        {"signed in, stored choice loads", true, "/own.json", own, false, "Own"},
        {"signed in, stored choice 404", true, "/own.json", ScriptedReply::text(404, "gone"), false, "Streets"},
        {"signed in, stored choice no JSON", true, "/own.json", ScriptedReply::text(200, "<html>"), false,
         "Streets"},
        {"signed in, stored choice never listed", true, "/elsewhere.json", own, false, "Streets"},
        {"signed in, stored choice and streets failing", true, "/own.json", ScriptedReply::text(500, "down"), true,
         "No Basemap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedHttpServer mapApi;
        // Has to come before serveDefaults(), which leaves a path alone once it has a script; that
        // way the 503 stays in force.
        if (c.streetsFails) mapApi.route("/maps/streets-v2/tiles.json", ScriptedReply::text(503, "busy"));
        guitest::serveDefaults(mapApi);
        mapApi.route("/own.json", c.ownReply);
        // The origin differs from server to server, so the stored addresses are put together anew
        // for each case.
        const QString selection = mapApi.origin(QLatin1String(c.storedSelection));
        guitest::settingsFile().setValue(QStringLiteral("basemaps/links"), QStringList{mapApi.origin("/own.json")});
        guitest::settingsFile().setValue(QStringLiteral("basemaps/selected"), selection);
        // Built after the settings are written, as a new start of the program would find them, and
        // declared after the server so that it is destroyed before it.
        BasemapList built(mapApi.origin());
        ASSERT_TRUE(built.announce(QStringLiteral("k1"), c.signedIn));
        EXPECT_EQ(built.selectedName(), QLatin1String(c.expected));
        EXPECT_EQ(built.applied->last().first().toString(), built.basemap->selectedUrl());
        // Even where the rebuild fell back to another row, the stored choice is left as it was, so
        // a later start can still use it.
        EXPECT_EQ(stored("basemaps/selected").toString(), selection);
        EXPECT_TRUE(built.messages->shown.isEmpty()) << "no load warning while building";
    }
}

// A user's address: stored as typed, requested with only "{key}" filled
// (a "%1F" in its path stays), announced to analytics, and restored with the
// new key at the next rebuild without being stored twice.
TEST_F(BasemapTest, AUsersAddressIsStoredAsTypedAndRequestedWithOnlyItsKeyFilled)
{
    build();
    server.route("/a%1Fb/tiles.json", ScriptedReply::json(tileJson("Own map")));
    // QString::arg() would take the "%1" of "%1F" and the "%10" for place markers, and decoding
    // would change them as well. Both must arrive untouched while "{key}" becomes "k1".
    const QString typed = server.origin("/a%1Fb/tiles.json?key={key}&v=%10");
    // Created after build(), so that it records this download and nothing from the rebuild.
    QSignalSpy completed(list->basemap, &BasemapService::downloadComplete);
    ASSERT_TRUE(list->add(typed));
    EXPECT_EQ(server.requests().last().target, "/a%1Fb/tiles.json?key=k1&v=%10");
    EXPECT_EQ(list->names().last(), QStringLiteral("Own map"));
    EXPECT_FALSE(list->cell(4, BasemapService::DefaultBasemapRole).toBool());
    EXPECT_EQ(completed.last().first().toBool(), false);
    EXPECT_EQ(stored("basemaps/links").toStringList(), QStringList{typed});
    EXPECT_EQ(list->peers.analytics->screens,
              (QStringList{"basemap-new-host-127.0.0.1", "basemap-new-name-Own map"}));

    // Cleared so that the check at the end sees only what the rebuild reports: the restored map is
    // announced again, with the same two entries.
    list->peers.analytics->screens.clear();
    ASSERT_TRUE(list->announce(QStringLiteral("k2")));
    EXPECT_EQ(server.requests().last().target, "/a%1Fb/tiles.json?key=k2&v=%10");
    EXPECT_EQ(list->names().last(), QStringLiteral("Own map"));
    EXPECT_EQ(stored("basemaps/links").toStringList(), QStringList{typed});
    EXPECT_EQ(list->peers.analytics->screens,
              (QStringList{"basemap-new-host-127.0.0.1", "basemap-new-name-Own map"}));
}

// An address that gives no basemap warns (outside a rebuild), adds no row
// and stores nothing; a download that never ends counts as failed.
TEST_F(BasemapTest, AFailingAddressWarnsAndStoresNothing)
{
    build();
    server.route("/404.json", ScriptedReply::text(404, "gone"));
    server.route("/closed.json", [] {
        ScriptedReply closed;
        closed.closeWithoutReply = true;
        return closed;
    }());
    // Never answered, so it ends through the list's transfer timeout of 2000 ms, well before the
    // wait in add() gives up.
    server.route("/silent.json", ScriptedReply::silence());
    server.route("/html.json", ScriptedReply::text(200, "<html>error page</html>"));
    server.route("/empty.json", ScriptedReply::json("{}"));
    server.route("/notiles.json", ScriptedReply::json(R"({"name": "x", "tiles": []})"));
    server.route("/noname.json", ScriptedReply::json(tileJson(nullptr)));
    const QString loadError = QStringLiteral("Basemap service could not be loaded from provided TileJSON URL");
    const QString invalid = QStringLiteral("TileJSON on provided URL is invalid");
    // The number in the text is the HTTP status, 0 when no reply came. It is absent when a reply
    // arrived but was no usable document, and for the relative address. A document without a name
    // is refused here although a default may lack one. The hybrid address with "k1" filled in
    // equals the default's own, so it counts as a duplicate, and so does the empty address.
    const struct {
        QString address;
        QString message;
        QString title;
    } cases[] = {
        {server.origin("/404.json"), loadError + " (#404)", "Basemap service error"},
        {server.origin("/closed.json"), loadError + " (#0)", "Basemap service error"},
        {server.origin("/silent.json"), loadError + " (#0)", "Basemap service error"},
        {"relative/tiles.json", loadError, "Basemap service error"},
        {server.origin("/html.json"), loadError, "Basemap service error"},
        {server.origin("/empty.json"), loadError, "Basemap service error"},
        {server.origin("/notiles.json"), invalid, "Invalid TileJSON"},
        {server.origin("/noname.json"), invalid, "Invalid TileJSON"},
        {server.origin("/maps/hybrid/tiles.json?key=k1"), "This basemap is already in the list", "Duplicate error"},
        {QString(), "This basemap is already in the list", "Duplicate error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        const qsizetype requests = server.requests().size();
        QSignalSpy completed(list->basemap, &BasemapService::downloadComplete);
        // True only means that the list came to rest; whether the address was accepted shows in
        // the messages and rows below.
        ASSERT_TRUE(list->add(c.address));
        ASSERT_EQ(list->messages->shown.size(), 1);
        EXPECT_EQ(list->messages->shown.first().type, int(ErrorService::MessageWarning));
        EXPECT_EQ(list->messages->shown.first().text, c.message);
        EXPECT_EQ(list->messages->shown.first().title, c.title);
        // Emptied for the next case, which again expects exactly one message.
        list->messages->shown.clear();
        if (c.title == QLatin1String("Duplicate error")) {
            EXPECT_EQ(server.requests().size(), requests) << "a duplicate is not downloaded";
        } else {
            // The signal comes after a failure too, once, with true for an error.
            ASSERT_EQ(completed.size(), 1);
            EXPECT_TRUE(completed.first().first().toBool()) << "reported as a success";
        }
        EXPECT_EQ(list->basemap->rowCount(), 4);
        EXPECT_FALSE(isStored("basemaps/links"));
    }
}

TEST_F(BasemapTest, ASelfSignedCertificateIsRefusedWhateverTheProcessDefaults)
{
    build();
    ScriptedHttpServer tls(ScriptedHttpServer::Transport::SelfSignedTls);
    tls.route("/tiles.json", ScriptedReply::json(tileJson("Unchecked")));
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = before;
    trusting.setPeerVerifyMode(QSslSocket::VerifyNone);
    QSslConfiguration::setDefaultConfiguration(trusting);
    const bool settled = list->add(tls.origin("/tiles.json"));
    // The default configuration belongs to the whole process. It is put back before the first
    // ASSERT, which would leave the function on failure and let later tests run without peer
    // verification.
    QSslConfiguration::setDefaultConfiguration(before);
    ASSERT_TRUE(settled);
    EXPECT_EQ(list->names().size(), 4);
    ASSERT_EQ(list->messages->shown.size(), 1);
    // The connection ended before any HTTP reply, so the status in the text is 0.
    EXPECT_TRUE(list->messages->shown.first().text.endsWith(QLatin1String(" (#0)")));
    EXPECT_TRUE(tls.requests().isEmpty()) << "a request went out over the unchecked connection";
}

TEST_F(BasemapTest, ASilentDefaultTimesOutWithoutBlockingTheOthers)
{
    // Scripted before build(), whose serveDefaults() then keeps the silence for this path.
    server.route("/maps/streets-v2/tiles.json", ScriptedReply::silence());
    build();
    // With the streets map missing the nameless map moves up to third place and is called "default
    // 3" instead of "default 4".
    EXPECT_EQ(list->names(), (QStringList{"No Basemap", "Hybrid", "default 3"}));
    // Hybrid did load, but only the streets map serves as the fallback, so the selection goes to
    // "No Basemap".
    EXPECT_EQ(list->selectedName(), QStringLiteral("No Basemap"));
    EXPECT_TRUE(list->messages->shown.isEmpty()) << "a default fails silently";
}

// Choosing and removing rows through the model's roles.
TEST_F(BasemapTest, SelectingAndRemovingRowsFollowTheRolesAndTheSettings)
{
    server.route("/a.json", ScriptedReply::json(tileJson("A")));
    server.route("/b.json", ScriptedReply::json(tileJson("B")));
    build();
    ASSERT_TRUE(list->add(server.origin("/a.json")));
    ASSERT_TRUE(list->add(server.origin("/b.json")));
    BasemapService* basemap = list->basemap;
    QSignalSpy closed(basemap, &BasemapService::closeDialog);
    QSignalSpy changed(basemap, &QAbstractItemModel::dataChanged);

    // Rows 0 to 3 are "No Basemap" and the defaults, so A is row 4 and B row 5.
    ASSERT_TRUE(list->write(5, BasemapService::SelectedRole, true));
    EXPECT_EQ(list->applied->last().first().toString(), server.origin("/b.json"));
    // The selection moves from Streets to B, which touches two rows.
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(closed.size(), 1);
    EXPECT_EQ(stored("basemaps/selected").toString(), server.origin("/b.json"));
    EXPECT_EQ(list->peers.analytics->screens.last(), QStringLiteral("basemap-change-B"));
    const qsizetype applied = list->applied->size();
    ASSERT_TRUE(list->write(5, BasemapService::SelectedRole, true));
    EXPECT_EQ(list->applied->size(), applied) << "selecting the selected row only closes the dialog";
    EXPECT_EQ(closed.size(), 2);

    // Writes that change nothing.
    EXPECT_FALSE(list->write(4, BasemapService::SelectedRole, false));
    EXPECT_FALSE(list->write(4, BasemapService::RemoveMapRole, false));
    EXPECT_FALSE(list->write(4, BasemapService::NameRole, true));
    // The write is reported as handled although the row stays, so only the row count tells: four
    // built-in rows plus A and B.
    EXPECT_TRUE(list->write(1, BasemapService::RemoveMapRole, true));
    EXPECT_EQ(basemap->rowCount(), 6) << "a default row stays";

    // Removing a row above the selected one keeps the selection on its row.
    ASSERT_TRUE(list->write(4, BasemapService::RemoveMapRole, true));
    EXPECT_EQ(list->selectedName(), QStringLiteral("B"));
    EXPECT_EQ(basemap->selectedUrl(), server.origin("/b.json"));
    EXPECT_EQ(stored("basemaps/links").toStringList(), QStringList{server.origin("/b.json")});

    // Removing the selected row: nothing selected, the map told, both keys gone.
    ASSERT_TRUE(list->write(4, BasemapService::RemoveMapRole, true));
    // Unlike a rebuild, a removal does not fall back to the streets map or to "No Basemap".
    EXPECT_EQ(list->selectedRow(), -1);
    EXPECT_EQ(list->applied->last().first().toString(), QString());
    EXPECT_EQ(basemap->selectedUrl(), QString());
    EXPECT_FALSE(isStored("basemaps/selected"));
    EXPECT_FALSE(isStored("basemaps/links"));
}

// A key that changes during a rebuild starts another one after it, with
// the new key.
TEST_F(BasemapTest, AKeyChangeDuringARebuildRebuildsAgainAfterIt)
{
    guitest::serveDefaults(server);
    start();
    // No event loop runs between the two calls, so the second key arrives before the first rebuild
    // can have finished.
    list->cloud->signIn(QStringLiteral("k1"));
    list->cloud->signIn(QStringLiteral("k2"));
    // Two rebuilds of three defaults make six requests. Waiting for them first keeps settle() from
    // returning before the second rebuild has asked.
    ASSERT_TRUE(server.waitForRequests(6));
    ASSERT_TRUE(list->settle());
    EXPECT_EQ(list->names(), (QStringList{"No Basemap", "Streets", "Hybrid", "default 4"}));
    // The first rebuild ends with its own key, then the second asks again.
    QStringList keys;
    // Cuts each target down to its query from "key=" on, leaving just the key that the request
    // used.
    for (const auto& request : server.requests()) keys << QString::fromUtf8(request.target.mid(request.target.indexOf("key=")));
    EXPECT_EQ(keys, (QStringList{"key=k1", "key=k1", "key=k1", "key=k2", "key=k2", "key=k2"}));
    EXPECT_EQ(server.requests().last().target, "/maps/basic-v2/tiles.json?key=k2");
    EXPECT_EQ(list->basemap->selectedUrl(), server.origin("/maps/streets-v2/tiles.json?key=k2"));
}

TEST_F(BasemapTest, AMapApiThatFailsTheAddressCheckGivesNoDefaults)
{
    // Uses its own list in place of the fixture's, since the address has to be one that the
    // service refuses.
    BasemapList refused(QStringLiteral("http://maps.example.org"));
    ASSERT_TRUE(refused.announce(QStringLiteral("k1")));
    EXPECT_EQ(refused.names(), QStringList{QStringLiteral("No Basemap")});
    EXPECT_EQ(refused.selectedName(), QStringLiteral("No Basemap"));
    EXPECT_TRUE(refused.messages->shown.isEmpty());
    // The refusal goes to the log and not to the user. Taking the warning here keeps it from
    // failing the test as an unexpected one, and the count shows that it was logged once, not once
    // per default.
    EXPECT_EQ(guitest::takeWarnings(QStringLiteral("services/mapApi")), 1);
}

}  // namespace
