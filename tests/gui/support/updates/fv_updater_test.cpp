/*
 * Runs FvUpdater against local scripted servers and compares what it announces, signal by signal,
 * with the expected texts. A test puts a feed on the server and starts a check; the recorder turns
 * each signal it listens to into one line, in the order of emission, and the test compares those
 * lines with the expected ones. The lines pile up across checks, so a test that runs several with
 * the shared recorder clears it in between. The fixture replaces the application's domain and
 * version, which are process-wide, and puts them back afterwards. Cases that must not inherit a
 * proposed update build an updater of their own.
 */
#include <algorithm>
#include <functional>

#include <QCoreApplication>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTest>

#include <gtest/gtest.h>

#include "app/identity/app_identity.h"
#include "testkit/backstop.h"
#include "testkit/gui/feed_server.h"
#include "testkit/gui/flooding_http_server.h"
#include "guitestkit/message_capture.h"
#include "support/updates/fv_available_update.h"
#include "support/updates/fv_platform.h"
#include "support/updates/fv_updater.h"

namespace {

using fixtures::AppcastItem;
using fixtures::FeedServer;

// What one check announced, in order ("version 14.1.3", "error TEXT", ...).
class UpdaterRecord : public QObject {
public:
    // The recorder is the context object of each connection, so Qt drops the connections when it
    // is destroyed and no lambda runs on a dead recorder. It hears only what is emitted after its
    // construction, so it must exist before the check starts.
    explicit UpdaterRecord(FvUpdater& updater)
    {
        connect(&updater, &FvUpdater::proposedVersionChanged, this, [this](const QString& v) { add("version " + v); });
        connect(&updater, &FvUpdater::proposedPubDateChanged, this, [this](const QString& v) { add("date " + v); });
        connect(&updater, &FvUpdater::postponeLimitChanged, this, [this](const QString& v) { add("postpone " + v); });
        connect(&updater, &FvUpdater::proposedReleaseNotesChanged, this, [this](const QString& v) { add("notes " + v); });
        connect(&updater, &FvUpdater::proposedReleaseNotesLinkChanged, this,
                [this](const QUrl& v) { add("notes-link " + v.toString()); });
        connect(&updater, &FvUpdater::updateAvailable, this, [this] { add("available"); });
        connect(&updater, &FvUpdater::errorMessage, this, [this](const QString& v) { add("error " + v); });
        connect(&updater, &FvUpdater::informationMessage, this, [this](const QString& v) { add("info " + v); });
        connect(&updater, &FvUpdater::noUpdateFound, this, [this] { add("none"); });
        connect(&updater, &FvUpdater::queueMessageChanged, this, [this](const QString& v) { add("queue " + v); });
    }
    // Grows until a test clears it; a new check does not empty it.
    QStringList lines;

private:
    void add(const QString& line) { lines.append(line); }
};

class FvUpdaterTest : public testing::Test {
protected:
    // Members are built in the order of their declaration, so the updater already exists when the
    // body sets the domain and the version; only what it reads later, during a check, sees these
    // values. The old values are saved in the initialiser list, before the body overwrites them.
    FvUpdaterTest() : domain_(QCoreApplication::organizationDomain()), version_(QCoreApplication::applicationVersion())
    {
        QCoreApplication::setOrganizationDomain(identity::organisationDomain);
        QCoreApplication::setApplicationVersion(identity::version);
        updater.setFeedURL(server.feedUrl());
    }
    ~FvUpdaterTest() override
    {
        // A failed check writes its log line; the tests that care count them.
        guitest::takeWarnings(QStringLiteral("Could not check for updates:"));
        // These values belong to the whole process, so tests that run later would otherwise see
        // this fixture's identity.
        QCoreApplication::setOrganizationDomain(domain_);
        QCoreApplication::setApplicationVersion(version_);
    }

    // Runs one check to its end; the announcements in order.
    QStringList check(bool silent)
    {
        // The spy is connected before the check starts, so that no emission is missed. The
        // expectations here are EXPECT and not ASSERT because a fatal assertion needs a function
        // that returns void; after a timeout the lines gathered so far are still returned.
        QSignalSpy downloaded(&updater, &FvUpdater::updatesDownloaded);
        EXPECT_TRUE(updater.CheckForUpdates(silent));
        EXPECT_TRUE(downloaded.wait(fixtures::kBackstopMs));
        // Runs whatever is still pending when updatesDownloaded arrives, so that an announcement
        // delivered just after it is in the list too.
        QCoreApplication::processEvents();
        return record.lines;
    }

    // Serves the item at the default feed path, so it works only while the updater still points at
    // this fixture's server.
    QStringList checkItem(const AppcastItem& item, bool silent = false)
    {
        server.serve(FeedServer::feedPath(), {item});
        return check(silent);
    }

    AppcastItem offer(const QString& version) const { return fixtures::offering(version, server.installerUrl()); }

    // The order of these three matters: the recorder's initialiser needs the updater, and
    // destruction runs backwards, so the recorder goes first, then the updater, and the server
    // outlives both.
    FeedServer server;
    FvUpdater updater;
    UpdaterRecord record{updater};

private:
    QString domain_;
    QString version_;
};

// The same text arrives by two signals: as an error when the first item cannot be used, and as
// information when its version is not newer or the feed ends without an item. The prefix in the
// recorded line tells them apart.
const QString kNone = QStringLiteral("No updates were found.");

// Announcements on one line, so that a failure reads as text.
std::string joined(const QStringList& lines) { return lines.join(QStringLiteral(" | ")).toStdString(); }

TEST_F(FvUpdaterTest, ProposesANewerBuildWithItsFieldsInOrder)
{
    AppcastItem item = offer("14.1.3");
    item.postponeLimit = "3";
    item.releaseNotesLink = "https://www.velmora.example/notes";
    // The order is part of the expectation: "available" comes last, so whoever reacts to it has
    // already been given the version, the date, the postpone limit and the notes.
    EXPECT_EQ(joined(checkItem(item, true)),
              joined({"version 14.1.3", "date Mon, 14 Dec 2026 10:00:00 +0000", "postpone 3",
                      "notes Fixes and improvements.", "notes-link https://www.velmora.example/notes", "available"}));
    ASSERT_NE(updater.proposedUpdate(), nullptr);
    EXPECT_EQ(updater.proposedUpdate()->enclosureUrl().toString(), server.installerUrl());
    EXPECT_EQ(updater.proposedUpdate()->enclosureLength(), 1000);
    EXPECT_EQ(updater.proposedUpdate()->enclosurePlatform(), FvPlatform::currentPlatform());

    QSignalSpy link(&updater, &FvUpdater::updateDownloadLinkReady);
    // The link signal is counted right after the call with no wait, so InstallUpdate() has to emit
    // it before returning.
    updater.InstallUpdate();
    ASSERT_EQ(link.count(), 1);
    EXPECT_EQ(link.first().first().toString(), server.installerUrl());
    EXPECT_EQ(server.requests().first().path(), FeedServer::feedPath().toUtf8());
    EXPECT_EQ(server.requests().first().headers.value("user-agent"), identity::productName.toUtf8());
}

// One item per case, checked without the silent switch.
struct FeedCase {
    const char* name;
    // Changes an otherwise acceptable offer of 15.0 just before it is served, so each case states
    // only what differs.
    std::function<void(AppcastItem&)> shape;
    QStringList expected;  // announcements after the queue message
};

TEST_F(FvUpdaterTest, ReadsTheFirstItemByTheFeedRules)
{
    const QString date = "date Mon, 14 Dec 2026 10:00:00 +0000";
    // The postpone limit and the notes link are announced even when the item has none; that is why
    // two of these lines end in a blank after their prefix.
    const auto accepted = [&](const QString& version) {
        return QStringList{"version " + version, date, "postpone ", "notes Fixes and improvements.", "notes-link ",
                           "available"};
    };
    const FeedCase cases[] = {
        {"other platform", [](AppcastItem& i) { i.enclosures[0].platform = "Q_OS_WIN64"; }, {"error " + kNone}},
        {"platform case and blank", [](AppcastItem& i) { i.enclosures[0].platform = "q_os_linux "; }, accepted("15.0")},
        {"fervor version wins",
         [](AppcastItem& i) { i.enclosures[0].fervorVersion = "15.1"; }, accepted("15.1")},
        {"empty fervor version", [](AppcastItem& i) { i.enclosures[0].fervorVersion = ""; }, accepted("15.0")},
        {"later matching enclosure wins",
         [](AppcastItem& i) {
             // The copy keeps the platform and the address, so both enclosures qualify and the
             // announced version shows which one was taken.
             fixtures::AppcastEnclosure later = i.enclosures[0];
             later.sparkleVersion = "15.2";
             i.enclosures.append(later);
         },
         accepted("15.2")},
        {"no version", [](AppcastItem& i) { i.enclosures[0].sparkleVersion = ""; }, {"error " + kNone}},
        {"no url", [](AppcastItem& i) { i.enclosures[0].url = ""; }, {"error " + kNone}},
        {"installer not https", [](AppcastItem& i) { i.enclosures[0].url = "http://downloads.example/setup.exe"; },
         {"error " + kNone}},
        {"no description, ftp link",
         [](AppcastItem& i) {
             // With the description gone the item depends on its link, and an ftp address does not
             // make up for the missing notes.
             i.description.clear();
             i.link = "ftp://www.velmora.example/notes";
         },
         {"error " + kNone}},
        {"no description, capital scheme",
         [](AppcastItem& i) {
             i.description.clear();
             i.link = "HTTP://www.velmora.example/notes";
         },
         {"error " + kNone}},
        {"no description, no links", [](AppcastItem& i) { i.description.clear(); }, {"error " + kNone}},
        {"same version", [](AppcastItem& i) { i.enclosures[0].sparkleVersion = "14.1.2"; }, {"info " + kNone}},
        {"older version", [](AppcastItem& i) { i.enclosures[0].sparkleVersion = "14.1.1"; }, {"info " + kNone}},
        {"longer version", [](AppcastItem& i) { i.enclosures[0].sparkleVersion = "14.1.2.0"; }, accepted("14.1.2.0")},
    };
    int number = 0;
    for (const FeedCase& c : cases) {
        FvUpdater fresh;
        // A path and an updater for each case keep one case's feed and proposed update out of the
        // next.
        const QString path = QStringLiteral("/case%1/appcast.xml").arg(++number);
        fresh.setFeedURL(server.origin(path));
        UpdaterRecord freshRecord(fresh);
        AppcastItem item = offer("15.0");
        // Set on every case because the queue message is announced first even when the item is
        // then refused; the expected lines below put it in front of both outcomes.
        item.queueMessage = "Maintenance tonight";
        c.shape(item);
        server.serve(path, {item});
        QSignalSpy downloaded(&fresh, &FvUpdater::updatesDownloaded);
        ASSERT_TRUE(fresh.CheckForUpdates(false));
        ASSERT_TRUE(downloaded.wait(fixtures::kBackstopMs)) << c.name;
        EXPECT_EQ(joined(freshRecord.lines), joined(QStringList{"queue Maintenance tonight"} + c.expected)) << c.name;
    }
}

TEST_F(FvUpdaterTest, OnlyTheFirstItemCounts)
{
    AppcastItem windowsOnly = offer("15.0");
    windowsOnly.enclosures[0].platform = "Q_OS_WIN32";
    // The second item would be acceptable on its own, so the error shows that the updater does not
    // go on to it once the first is refused.
    server.serve(FeedServer::feedPath(), {windowsOnly, offer("15.1")});
    EXPECT_EQ(joined(check(false)), joined({"error " + kNone}));
    EXPECT_EQ(updater.proposedUpdate(), nullptr);
}

TEST_F(FvUpdaterTest, DecodesTheInstallerAddress)
{
    AppcastItem item = offer("15.0");
    // Decoding turns %20 into a blank and %25 into a percent sign, which leaves "Velmora
    // Setup%1.exe". The path expected below has no "%1" either, so the updater's address differs
    // from a plain single decoding.
    item.enclosures[0].url = server.origin("/engine/Velmora%20Setup%251.exe");
    checkItem(item, true);
    ASSERT_NE(updater.proposedUpdate(), nullptr);
    EXPECT_EQ(updater.proposedUpdate()->enclosureUrl().path().toStdString(), "/engine/Velmora Setup.exe");
}

TEST_F(FvUpdaterTest, BrokenOrEmptyFeedsFindNothing)
{
    struct Case {
        QByteArray document;
        bool silent;
        QStringList expected;
    };
    // The silent switch drops the "No updates were found." text, whether it comes as error or as
    // information, but not the "none" signal. A feed cut after 120 bytes counts like an empty one:
    // no item was found, which is not reported as an error.
    const Case cases[] = {
        {"<rss><channel><item><sparkle:version>1</sparkle:version></item></channel></rss>", false, {"error " + kNone}},
        {"<rss><channel><item><sparkle:version>1</sparkle:version></item></channel></rss>", true, {}},
        {"", false, {"none", "info " + kNone}},
        {"", true, {"none"}},
        {fixtures::appcast({offer("15.0")}).left(120), false, {"none", "info " + kNone}},
    };
    int number = 0;
    for (const Case& c : cases) {
        // The recorder is shared by all cases here, so the lines of the case before must go first.
        record.lines.clear();
        const QString path = QStringLiteral("/broken%1/appcast.xml").arg(++number);
        updater.setFeedURL(server.origin(path));
        server.serve(path, c.document);
        EXPECT_EQ(joined(check(c.silent)), joined(c.expected)) << c.document.toStdString();
    }
    EXPECT_EQ(updater.proposedUpdate(), nullptr);
}

TEST_F(FvUpdaterTest, NetworkErrorsAreReportedEvenInSilentChecks)
{
    server.route(FeedServer::feedPath(), fixtures::ScriptedReply::text(500, "down"));
    const QStringList lines = check(true);
    // Exactly one line: the failure is not followed by "none" or by a second message. Only the
    // start and the full stop of the text are compared, which leaves the network layer's own
    // wording in between free.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith("error Could not check for updates: ")) << lines.first().toStdString();
    EXPECT_TRUE(lines.first().endsWith(".")) << lines.first().toStdString();
}

TEST_F(FvUpdaterTest, RefusesAFeedWithAnUntrustedCertificate)
{
    // Nothing adds this server's certificate to the trusted ones, so the connection fails before
    // any feed is read, and it is announced like other network errors.
    FeedServer tls(FeedServer::Transport::SelfSignedTls);
    tls.serve(FeedServer::feedPath(), {offer("15.0")});
    updater.setFeedURL(tls.feedUrl());
    const QStringList lines = check(true);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith("error Could not check for updates: ")) << lines.first().toStdString();
    EXPECT_EQ(updater.proposedUpdate(), nullptr);
}

TEST_F(FvUpdaterTest, ASecondCheckReplacesTheRunningOne)
{
    // The test relies on the two replies for this path being used in turn: the first request is
    // left hanging and the second gets the feed.
    server.route(FeedServer::feedPath(), fixtures::ScriptedReply::silence());
    server.serve(FeedServer::feedPath(), {offer("15.0")});
    QSignalSpy downloaded(&updater, &FvUpdater::updatesDownloaded);
    ASSERT_TRUE(updater.CheckForUpdates(false));
    // Makes sure the first request has reached the server, so that the second call replaces a
    // check that is really under way.
    ASSERT_TRUE(server.waitForRequests(1));
    ASSERT_TRUE(updater.CheckForUpdates(false));
    // The first check's request is given up at once: only the second runs.
    const QList<QNetworkReply*> replies = updater.findChildren<QNetworkReply*>();
    // Counts unfinished replies instead of all children, since a reply that was given up may
    // remain a child of the updater until it is deleted.
    EXPECT_EQ(std::count_if(replies.begin(), replies.end(), [](const QNetworkReply* reply) { return !reply->isFinished(); }),
              1);
    ASSERT_TRUE(downloaded.wait(fixtures::kBackstopMs));
    // The first check's reply, given up, is released like the second's.
    ASSERT_TRUE(QTest::qWaitFor([this] { return updater.findChildren<QNetworkReply*>().isEmpty(); },
                                fixtures::kBackstopMs));
    // Only the second check reports its end; the replaced one adds neither a signal nor a
    // proposal.
    EXPECT_EQ(downloaded.count(), 1);
    EXPECT_EQ(record.lines.count("available"), 1);
}

TEST_F(FvUpdaterTest, RedirectsStopAfterTenHops)
{
    for (int hops : {10, 11}) {
        FvUpdater fresh;
        UpdaterRecord freshRecord(fresh);
        FeedServer chain;
        // With 10 hops the chain runs from /hop0 to /hop10, where the feed is: ten redirects, all
        // followed. With 11 the feed is at /hop11 and the eleventh redirect is refused. The chain
        // stays on one server, so only the number of hops can stop it, not a change of origin.
        for (int i = 0; i < hops; ++i)
            chain.redirect(QStringLiteral("/hop%1").arg(i), QStringLiteral("/hop%1").arg(i + 1));
        chain.serve(QStringLiteral("/hop%1").arg(hops), {offer("15.0")});
        fresh.setFeedURL(chain.origin("/hop0"));
        QSignalSpy downloaded(&fresh, &FvUpdater::updatesDownloaded);
        ASSERT_TRUE(fresh.CheckForUpdates(true));
        ASSERT_TRUE(downloaded.wait(fixtures::kBackstopMs));
        if (hops == 10)
            EXPECT_TRUE(freshRecord.lines.contains("available")) << joined(freshRecord.lines);
        else
            EXPECT_EQ(joined(freshRecord.lines), "error Could not check for updates: Too many redirects.");
    }
}

// The certificate a server presents, read without checking it.
QSslCertificate presentedCertificate(quint16 port)
{
    QSslSocket socket;
    // The handshake has to finish although nobody trusts the certificate yet; with verification
    // on, a self-signed one would end the connection.
    socket.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    // Waiting this way keeps the event loop turning, so a server living on this thread can answer.
    // On a timeout the result is a null certificate, and the caller's check of the trusted feed
    // then fails.
    if (!QTest::qWaitFor([&socket] { return socket.isEncrypted(); }, fixtures::kBackstopMs)) return QSslCertificate();
    return socket.peerCertificate();
}

TEST_F(FvUpdaterTest, AnHttpsFeedIsNotFollowedToHttp)
{
    FeedServer tls(FeedServer::Transport::SelfSignedTls);
    // The default configuration is process-wide and is put back by the last statement of the test.
    // The steps in between use EXPECT only: a failing ASSERT would return early and leave the
    // extra certificate trusted for later tests.
    const QSslConfiguration previous = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = previous;
    trusting.addCaCertificate(presentedCertificate(tls.port()));
    QSslConfiguration::setDefaultConfiguration(trusting);

    tls.serve(FeedServer::feedPath(), {offer("15.0")});
    updater.setFeedURL(tls.feedUrl());
    EXPECT_EQ(check(true).count("available"), 1);  // the trusted feed itself is read

    record.lines.clear();
    // The plain server has a usable feed ready, so following the redirect would show as version
    // 15.1, not as a failure to connect.
    server.serve(FeedServer::feedPath(), {offer("15.1")});
    tls.redirect(FeedServer::feedPath("beta"), server.feedUrl());
    updater.setFeedURL(tls.feedUrl("beta"));
    EXPECT_EQ(joined(check(true)), "error Could not check for updates: " + tls.feedUrl("beta").toStdString()
                                       + " redirected the request to another origin (" + server.feedUrl().toStdString()
                                       + "); the redirect was refused.");
    // The redirect is refused before any request goes out: the plain server was never contacted.
    EXPECT_TRUE(server.requests().isEmpty());
    QSslConfiguration::setDefaultConfiguration(previous);
}

TEST_F(FvUpdaterTest, WithoutAFeedAddressNothingStarts)
{
    // An updater of its own is needed, because the fixture has already given its updater a feed
    // address.
    FvUpdater fresh;
    EXPECT_FALSE(fresh.CheckForUpdates(false));
    EXPECT_EQ(guitest::takeWarnings("Please set feed URL via setFeedURL() before calling CheckForUpdates()."), 1);
}

// The start of a feed whose first item's description goes on from there.
QByteArray feedUpToTheNotes()
{
    const QByteArray whole = fixtures::appcast({fixtures::offering("15.0", "https://downloads.example/setup.exe")});
    // Cutting just before the notes leaves the description element open, so whatever a server
    // sends next is more text of the same description and the document never comes to an end of
    // its own. The text searched for must match the description that the fixture writes.
    return whole.left(whole.indexOf("Fixes and improvements."));
}

TEST_F(FvUpdaterTest, AFeedPastItsBoundFailsTheCheckSoon)
{
    // The replies are finite, very large and without end, so the bound has to act while data is
    // arriving and cannot depend on the answer being complete.
    const struct {
        const char* name;
        fixtures::ScriptedReply reply;
    } cases[] = {
        {"20 MB", fixtures::ScriptedReply::large(feedUpToTheNotes(), 20 << 20)},
        {"300 MB", fixtures::ScriptedReply::large(feedUpToTheNotes(), qint64(300) << 20)},
        {"endless", fixtures::ScriptedReply::endless(feedUpToTheNotes())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FeedServer feed;
        feed.route(FeedServer::feedPath(), c.reply);
        updater.setFeedURL(feed.feedUrl());
        record.lines.clear();
        EXPECT_EQ(joined(check(true)), "error Could not check for updates: The answer of " + feed.feedUrl().toStdString()
                                           + " was too large (more than 1 MB) and was refused.");
        // Taking the warning here also removes it, so that each case counts only its own log line.
        EXPECT_EQ(guitest::takeWarnings("Could not check for updates: The answer of"), 1);
        // 16 << 20 is 16,777,216 bytes, less than even the smallest reply of 20 MB. The server
        // therefore was stopped part way in every case; the room above the 1 MB bound allows for
        // data already sent or buffered when the check gives up.
        EXPECT_LT(feed.streamedBytesSent(), qint64(16) << 20);
        EXPECT_EQ(updater.proposedUpdate(), nullptr);
    }
}

// A feed server on threads of its own that sends without pause, plain or
// compressed (a thousandfold on expanding).
TEST_F(FvUpdaterTest, AFloodedFeedFailsTheCheckSoonPlainOrCompressed)
{
    // The compressed reply shows that the bound applies to the expanded text as well: few bytes
    // travel, yet the refusal is the same.
    for (const fixtures::FloodReply& reply : {fixtures::FloodReply::endless(feedUpToTheNotes().toStdString()),
                                              fixtures::FloodReply::endlessGzip(feedUpToTheNotes().toStdString())}) {
        SCOPED_TRACE(reply.headers);
        fixtures::FloodingHttpServer feed;
        feed.route(FeedServer::feedPath().toStdString(), reply);
        const QString address = feed.origin(FeedServer::feedPath());
        updater.setFeedURL(address);
        record.lines.clear();
        EXPECT_EQ(joined(check(true)), "error Could not check for updates: The answer of " + address.toStdString()
                                           + " was too large (more than 1 MB) and was refused.");
        EXPECT_EQ(guitest::takeWarnings("Could not check for updates: The answer of"), 1);
        // Neither reply ends by itself, so a count under 32 MB shows that sending stopped with the
        // check. The server has its own threads and can run further ahead than the one in the test
        // above.
        EXPECT_LT(feed.bytesSent(), qint64(32) << 20);
    }
}

TEST_F(FvUpdaterTest, LongReleaseNotesAreCutWithALineSayingSo)
{
    AppcastItem item = offer("15.0");
    // The text fills the limit exactly and then goes eight characters over, so everything in "LEFT
    // OUT" must be missing from the result.
    item.description = QString(FvUpdater::kReleaseNotesChars, QLatin1Char('a')) + QStringLiteral("LEFT OUT");
    checkItem(item, true);
    ASSERT_NE(updater.proposedUpdate(), nullptr);
    const QString notes = updater.proposedUpdate()->releaseNotes();
    const QString cut = "\n\n[The release notes are longer than can be shown here; the rest was left out.]";
    // The notice is added on top of the limit and not taken out of it: the full kReleaseNotesChars
    // characters are kept and the notes end up longer than the limit by the length of the notice.
    EXPECT_EQ(notes.size(), FvUpdater::kReleaseNotesChars + cut.size());
    EXPECT_TRUE(notes.endsWith(cut)) << notes.right(100).toStdString();
    EXPECT_TRUE(record.lines.contains("notes " + notes));
}

TEST_F(FvUpdaterTest, ASilentFeedFailsTheCheckNamingItsAddressAsShown)
{
    // 300 ms appears in the message as "0.3 s".
    updater.setStallTime(300);
    server.route(FeedServer::feedPath(), fixtures::ScriptedReply::silence());
    QUrl secret(server.feedUrl());
    secret.setUserInfo("user:SECRETPW");
    secret.setQuery("token=SECRET");
    updater.setFeedURL(secret.toString());
    // The expected address is the server's plain feed address, so neither the user information nor
    // the query added above may turn up in the message.
    EXPECT_EQ(joined(check(true)), "error Could not check for updates: Nothing moved for 0.3 s: the connection to "
                                       + server.feedUrl().toStdString() + " was given up.");
    EXPECT_EQ(guitest::takeWarnings("Could not check for updates: Nothing moved"), 1);
}

TEST_F(FvUpdaterTest, HeaderLinesThatKeepComingAreNotSilence)
{
    // A head three times as long as the silence time, its lines a tenth of
    // it apart: a loaded machine may delay a line, not by the whole time.
    updater.setStallTime(1000);
    fixtures::ScriptedReply slowHead;
    slowHead.body = fixtures::appcast({offer("15.0")});
    slowHead.headers = {{"Content-Type", "application/xml"}, {"Cache-Control", "no-cache"}, {"X-Mirror", "one"}};
    server.route(FeedServer::feedPath(), fixtures::ScriptedReply::trickled(slowHead, 100, 3000));
    // The feed follows a head that takes 3000 ms against a limit of 1000 ms, so the check can
    // succeed only if arriving header lines put the limit off.
    EXPECT_EQ(check(true).count("available"), 1);
}

}  // namespace
