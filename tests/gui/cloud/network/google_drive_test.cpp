// The Google Drive sign-in and upload end to end against the Google
// stand-in: consent through the loopback redirect (state and PKCE checked),
// account lookup, replace-or-create in the Drive root, the chunks with the
// bearer token; refused sign-ins; a tile set that is not whole without its
// "-wal" and a cancelled upload's waiting repeat send nothing; nothing
// secret in the log.

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTest>
#include <QUrlQuery>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "cloud/network/upload_test_support.h"
#include "cloud/network/google_drive.h"
#include "cloud/network/google_drive_uploader.h"
#include "cloud/network/o2_gdrive.h"
#include "testkit/gui/google_stand_in.h"
#include "testkit/gui/resumable_upload_endpoint.h"
#include "testkit/gui/wal_tile_set.h"
#include "guitestkit/message_capture.h"

namespace {

using cloudtest::RecordingDelayTimer;
using fixtures::DriveFile;
using fixtures::GoogleStandIn;
using fixtures::ResumableUploadEndpoint;

// The user's browser: opens the consent page and goes where it redirects,
// either to the program's loopback listener or, pasted by hand, to
// `verificateParams`. From a chosen consent on, the pages wait to be opened
// until `release` (the user has not answered yet).
class TestBrowser : public QObject {
public:
    enum class Return { Redirect, Pasted };

    // The paste callback keeps a reference to the drive, so the drive must outlive this browser.
    TestBrowser(GoogleDrive& drive, Return way) : way_(way)
    {
        connect(&drive, &GoogleDrive::openBrowser, this, &TestBrowser::show);
        paste_ = [&drive](const QString& back) { drive.verificateParams(back); };
    }
    // No paste callback is set here, so the way back has to be Redirect: calling the empty
    // function would throw.
    explicit TestBrowser(O2Gdrive& client) : way_(Return::Redirect)
    {
        connect(&client, &O2Gdrive::openBrowser, this, &TestBrowser::show);
    }

    // Consents count from 1: holdFrom(2) opens the first page at once and holds the second, while
    // 0 holds none.
    void holdFrom(int consent) { holdFrom_ = consent; }
    void release()
    {
        // The limit is cleared first so that pages shown from now on open directly. The list is
        // emptied before it is walked, so a page shown meanwhile cannot change the list being
        // iterated.
        holdFrom_ = 0;
        for (const QUrl& url : std::exchange(held_, {})) open(url);
    }
    QNetworkAccessManager& network() { return network_; }

private:
    void show(const QUrl& url)
    {
        // Counted before the comparison, which makes the first page number 1.
        ++shown_;
        if (holdFrom_ > 0 && shown_ >= holdFrom_) held_.append(url);
        else open(url);
    }
    void open(const QUrl& url)
    {
        QNetworkRequest request(url);
        // Qt 6 follows redirects by default. Here the consent answer itself is needed, because its
        // Location header tells where the browser is sent back to.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* consent = network_.get(request);
        // The user may accept a page the program itself must refuse.
        connect(consent, &QNetworkReply::sslErrors, consent, [consent] { consent->ignoreSslErrors(); });
        connect(consent, &QNetworkReply::finished, this, [this, consent] {
            // The reply is still emitting its signal, so it is deleted later from the event loop
            // and stays readable below.
            consent->deleteLater();
            // The header holds percent-encoded bytes; parsing them as encoded keeps the code and
            // state values as they were sent.
            const QUrl back = QUrl::fromEncoded(consent->rawHeader("Location"));
            if (way_ == Return::Pasted) {
                paste_(back.toString(QUrl::FullyEncoded));
                return;
            }
            // This request delivers the sign-in's answer to the program. It starts inside the
            // consent's finished handler, so quiet() sees it in place of the consent reply that
            // has just ended.
            QNetworkReply* page = network_.get(QNetworkRequest(back));
            connect(page, &QNetworkReply::finished, page, &QObject::deleteLater);
        });
    }

    Return way_;
    std::function<void(const QString&)> paste_;
    int shown_ = 0;
    int holdFrom_ = 0;
    QList<QUrl> held_;
    QNetworkAccessManager network_;
};

// Waits until no request of `owner` (the drive or the client, with their
// uploaders) nor of the browser is on its way. The sign-in keeps the token
// answers it read: a finished reply counts as come back.
bool quiet(const QObject& owner, TestBrowser& browser)
{
    // The search is recursive and replies are children of their access manager, so managers
    // anywhere below the object are covered. Finished replies that are still kept do not count.
    const auto waiting = [](const QObject& object) {
        const auto replies = object.findChildren<QNetworkReply*>();
        return std::any_of(replies.cbegin(), replies.cend(), [](const QNetworkReply* reply) { return !reply->isFinished(); });
    };
    // Both sides have to be idle in the same check, since an answer on one side can set off a
    // request on the other.
    return cloudtest::waitUntil([&] { return !waiting(owner) && !waiting(browser.network()); });
}

// The Drive requests that went without a token.
int driveRequestsWithoutToken(GoogleStandIn& google)
{
    int count = 0;
    for (const auto& request : google.server().requests()) {
        const bool drive = request.path().startsWith("/drive/") || request.path().startsWith("/upload/");
        // An empty token leaves just the word "Bearer" once the trailing blank is trimmed. A
        // request with no authorization header at all is not counted.
        if (drive && request.headers.value("authorization").trimmed() == "Bearer") ++count;
    }
    return count;
}

// Where the sign-in and the Drive requests of a test go: the stand-in.
GoogleEndpoints standInEndpoints(const GoogleStandIn& google)
{
    // Sign-in and Drive share one origin, so a single server records the requests of both in their
    // order.
    return {google.origin(), google.origin(), QString::fromLatin1(GoogleStandIn::kClientId),
            QString::fromLatin1(GoogleStandIn::kClientSecret)};
}

// One upload with its servers, file and drive, with the drive's signals gathered as text in
// events. Members are built in this order: the folder must exist before the file is made in it,
// and the upload endpoint before the Google server takes its address.
struct DriveRun {
    QTemporaryDir folder;
    ResumableUploadEndpoint uploads;
    GoogleStandIn google;
    std::shared_ptr<RecordingDelayTimer> timer = std::make_shared<RecordingDelayTimer>();
    std::unique_ptr<GoogleDrive> drive;
    QStringList events;
    QString path;

    explicit DriveRun(const QString& name = QStringLiteral("world.mbtiles"),
                      fixtures::ScriptedHttpServer::Transport transport = fixtures::ScriptedHttpServer::Transport::Plain)
        : google(&uploads, transport), path(cloudtest::makeFile(folder, 600000, name))
    {
        // The timer is shared with the drive, so a test can read the delays asked for and hold the
        // repeats back.
        drive = std::make_unique<GoogleDrive>(standInEndpoints(google), timer);
        // Messages are stored as they are, while logins and ends get a prefix. Tests filter on
        // these prefixes, and comparing the whole list also checks the order across the three
        // signals.
        QObject::connect(drive.get(), &GoogleDrive::message, [this](const QString& text) { events.append(text); });
        QObject::connect(drive.get(), &GoogleDrive::loginChanged, [this](const QString& name) { events.append("login: " + name); });
        QObject::connect(drive.get(), &GoogleDrive::finished, [this](bool ok) { events.append(ok ? "finished: ok" : "finished: failed"); });
        drive->setFilePath(path);
    }

    // Returns true once the upload has ended, whether it succeeded or failed, so callers still
    // have to check the events. An earlier end in the list counts too, which makes this good for
    // one run per object. The account name may arrive later than the end.
    bool run(TestBrowser::Return way = TestBrowser::Return::Redirect)
    {
        // Connected before the start so that the first consent page is not missed. The browser
        // ends with this method, so a consent asked for afterwards finds nobody to open it.
        TestBrowser browser(*drive, way);
        drive->startUpload();
        return cloudtest::waitUntil([this] { return events.filter("finished: ").size() > 0; });
    }
};

// Every message of every category, debug included, while it lives.
class FullLogCapture {
public:
    // The rule turns on debug output, which many categories leave off by default. The previous
    // handler is kept for the destructor and gets no messages while this one is installed.
    FullLogCapture()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
        previous_ = qInstallMessageHandler(&FullLogCapture::capture);
    }
    ~FullLogCapture()
    {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
    }
    static QString text()
    {
        // Messages can come from other threads, so reading takes the same lock as appending.
        std::lock_guard<std::mutex> lock(mutex());
        return lines().join(QLatin1Char('\n'));
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex instance;
        return instance;
    }
    static QStringList& lines()
    {
        static QStringList instance;
        return instance;
    }
    // Qt takes a plain function pointer as handler, so this is static and so is the storage it
    // fills. The lines therefore outlive the capture object and are not cleared between two
    // captures.
    static void capture(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        std::lock_guard<std::mutex> lock(mutex());
        // The category is put in front so that a test can tell which part of Qt wrote a message.
        // It may be null, hence the fallback.
        lines().append(QString::fromLatin1(context.category ? context.category : "") + ": " + message);
    }
    QtMessageHandler previous_ = nullptr;
};

TEST(GoogleDrive, SignsInThroughTheLoopbackRedirectAndUploadsWithTheBearerToken)
{
    for (const auto way : {TestBrowser::Return::Redirect, TestBrowser::Return::Pasted}) {
        DriveRun run;
        ASSERT_TRUE(run.run(way));
        // The account lookup runs beside the upload, so the login can still be missing when the
        // upload has ended.
        ASSERT_TRUE(cloudtest::waitUntil([&run] { return run.events.filter("login: ").size() > 0; }));
        EXPECT_EQ(run.events.filter("finished: "), QStringList{"finished: ok"});
        EXPECT_TRUE(run.events.contains("login: Ada Example, ada@example.org"));
        for (const char* text : {"Starting the upload process...", "The authorization process was successful.",
                                 "Uploading the file ...", "The upload process finished successfuly."})
            EXPECT_TRUE(run.events.contains(text)) << text;
        const QUrlQuery consent(run.google.lastAuthorization());
        EXPECT_EQ(consent.queryItemValue("code_challenge_method"), "S256");
        // S256 sends the SHA-256 of the verifier in unpadded base64url: 32 bytes are 256 bits, at
        // 6 bits a character 43 characters.
        EXPECT_EQ(consent.queryItemValue("code_challenge").size(), 43);
        EXPECT_FALSE(consent.queryItemValue("state").isEmpty());
        EXPECT_TRUE(consent.queryItemValue("redirect_uri", QUrl::FullyDecoded).startsWith("http://127.0.0.1:"));
        EXPECT_EQ(consent.queryItemValue("scope", QUrl::FullyDecoded), "https://www.googleapis.com/auth/drive.file");
        EXPECT_EQ(run.google.uploadOpenings(), QStringList{"POST /upload/drive/v3/files"});
        // Comparing hashes of the whole content shows that the chunks were joined completely and
        // in order.
        EXPECT_EQ(cloudtest::sha256(run.uploads.held()), cloudtest::fileSha256(run.path));
        for (const auto& request : run.uploads.requests())
            EXPECT_EQ(request.authorization, QByteArray("Bearer ") + GoogleStandIn::kAccessToken);
    }
}

TEST(GoogleDrive, ReplacesOnlyASameNamedFileInTheRootThatIsNotTrashed)
{
    struct Case {
        QString name;
        DriveFile existing;
        QString opening;
    };
    // The quote and the backslash both have a meaning inside a Drive query string, so this file is
    // found only if the name is escaped.
    const QString quoted = QStringLiteral("it's a \\ map.mbtiles");
    // Put into the query unescaped, this name would read name='x' or name='other.mbtiles' and
    // match the file id-5, giving a PATCH on a foreign file. The expected POST shows that the name
    // stayed one literal.
    const QString injected = QStringLiteral("x' or name='other.mbtiles");
    for (const Case& test : {
             // A match in the root is replaced by a PATCH on its id. The same name in folder-9, or
             // in the trash, leads to a POST that creates a new file.
             Case{"world.mbtiles", {"id-1", "world.mbtiles"}, "PATCH /upload/drive/v3/files/id-1"},
             Case{"world.mbtiles", {"id-2", "world.mbtiles", "folder-9"}, "POST /upload/drive/v3/files"},
             Case{"world.mbtiles", {"id-3", "world.mbtiles", "root", true}, "POST /upload/drive/v3/files"},
             Case{quoted, {"id-4", quoted}, "PATCH /upload/drive/v3/files/id-4"},
             Case{injected, {"id-5", "other.mbtiles"}, "POST /upload/drive/v3/files"},
         }) {
        DriveRun run(test.name);
        run.google.addFile(test.existing);
        ASSERT_TRUE(run.run());
        EXPECT_EQ(run.events.filter("finished: "), QStringList{"finished: ok"}) << test.name.toStdString();
        // Exactly one search is made per upload. The expected text comes from the program's own
        // driveNameQuery(), so the opening below is the independent check of what that query
        // matches.
        EXPECT_EQ(run.google.driveQueries(), QStringList{driveNameQuery(test.name)});
        EXPECT_EQ(run.google.uploadOpenings(), QStringList{test.opening}) << test.name.toStdString();
    }
}

TEST(GoogleDrive, RefusedSignInEndsWithoutTokenRequest)
{
    const QString failure = QStringLiteral("There seems to be a problem with the authorization process. Please try again.");
    // First the answer comes back with a changed state, then with a refusal instead of a code.
    // Both must stop before the code exchange.
    for (const bool tampered : {true, false}) {
        DriveRun run;
        if (tampered) run.google.tamperState();
        else run.google.denyConsent(QStringLiteral("access_denied"));
        ASSERT_TRUE(run.run());
        // The whole list is compared, so a login or an upload message in between would fail the
        // test as well.
        EXPECT_EQ(run.events, (QStringList{"Starting the upload process...", failure, "finished: failed"}));
        EXPECT_EQ(run.google.tokenRequests(), 0);
        EXPECT_TRUE(run.uploads.requests().isEmpty());
    }
}

TEST(GoogleDrive, SelfSignedTokenEndpointIsRefused)
{
    // The browser ignores the certificate error on the consent page, so the sign-in gets as far as
    // the program's own token request, and that one has to fail.
    DriveRun run(QStringLiteral("world.mbtiles"), fixtures::ScriptedHttpServer::Transport::SelfSignedTls);
    ASSERT_TRUE(run.run());
    EXPECT_EQ(run.events.filter("finished: "), QStringList{"finished: failed"});
    // The handshake breaks off before any HTTP request is sent, so the server counts none.
    EXPECT_EQ(run.google.tokenRequests(), 0);
    EXPECT_TRUE(run.uploads.requests().isEmpty());
    EXPECT_GE(guitest::takeWarnings("SSL handshake failed"), 1);
}

TEST(GoogleDrive, AnUploadLocationOffTheOpeningHostOrOutsideHttpsIsRefused)
{
    // The location the server answers with, and the form shown to the user. The first case shows
    // that the query is cut off, which keeps the upload_id out of the message.
    struct Case {
        QByteArray location;
        QString shown;
    };
    // The cases are a foreign host, a loopback address other than the opening's, and a scheme that
    // is not HTTP at all.
    for (const Case& test : {Case{"http://upload.example.org/session?upload_id=secret", "http://upload.example.org/session"},
                             Case{"http://127.0.0.2/session", "http://127.0.0.2/session"},
                             Case{"file:///tmp/session", "file:///tmp/session"}}) {
        DriveRun run;
        run.google.answerUploadLocation(test.location);
        ASSERT_TRUE(run.run());
        EXPECT_EQ(run.events.filter("finished: "), QStringList{"finished: failed"});
        EXPECT_TRUE(run.events.contains("The upload address " + test.shown +
                                        " was refused: only https on the host of the opening request is allowed."))
            << run.events.join(" | ").toStdString();
        EXPECT_TRUE(run.uploads.requests().isEmpty());
    }
}

TEST(GoogleDrive, WithoutFileNothingStarts)
{
    DriveRun run;
    // Takes back the path that the constructor has set.
    run.drive->setFilePath(QString());
    ASSERT_TRUE(run.run());
    EXPECT_EQ(run.events, (QStringList{"A file was not set properly!", "finished: failed"}));
    // Not even a consent page was asked for, so the file is checked before the sign-in starts.
    EXPECT_TRUE(run.google.server().requests().isEmpty());
}

TEST(GoogleDrive, AccountLookupRepeatsFiveTimesThenEndsTheOperation)
{
    DriveRun run;
    // Keeps the upload from finishing first; otherwise its success could end the operation before
    // the lookup has used up its repeats.
    run.uploads.holdNextChunk();
    // Six failures cover the first attempt and its five repeats. The wait grows by 500 ms each
    // time, from 500 to 2500.
    run.google.failAbout(6, 500);
    ASSERT_TRUE(run.run());
    EXPECT_EQ(run.timer->delays, (QList<int>{500, 1000, 1500, 2000, 2500}));
    EXPECT_EQ(run.events.filter("finished: "), QStringList{"finished: failed"});
    EXPECT_TRUE(run.events.filter("login: ").isEmpty());
}

TEST(GoogleDrive, RejectedTokenOnTheLookupIsRefreshed)
{
    DriveRun run;
    run.google.failAbout(1, 401);
    ASSERT_TRUE(run.run());
    // The first token request exchanges the code and the second is the refresh. The refresh may
    // still be under way when the upload ends, so it is waited for.
    ASSERT_TRUE(cloudtest::waitUntil([&run] { return run.google.tokenRequests() == 2; }));
    EXPECT_EQ(run.events.filter("finished: "), QStringList{"finished: ok"});
}

TEST(GoogleDrive, RefusedRefreshStartsANewSignIn)
{
    DriveRun run;
    // Created here and not through run(), because the browser must still be there for the second
    // consent.
    TestBrowser browser(*run.drive, TestBrowser::Return::Redirect);
    int consents = 0;
    QObject::connect(run.drive.get(), &GoogleDrive::openBrowser, [&consents] { ++consents; });
    run.google.failAbout(1, 401);
    // The lookup's 401 asks for a refresh, the refresh is refused as well, and only then does a
    // second consent page open.
    run.google.answerRefreshWith(401);
    run.drive->startUpload();
    ASSERT_TRUE(cloudtest::waitUntil([&run] { return run.events.filter("finished: ").size() > 0; }));
    // Late requests would otherwise escape the counts below.
    ASSERT_TRUE(quiet(*run.drive, browser));
    EXPECT_EQ(consents, 2);
    EXPECT_EQ(run.events.filter("finished: "), QStringList{"finished: ok"}) << run.events.join(" | ").toStdString();
    EXPECT_EQ(driveRequestsWithoutToken(run.google), 0);
    // The network layer logs the refused refresh.
    EXPECT_GE(guitest::takeWarnings("Host requires authentication"), 1);
}

// The upload of a sign-in whose refresh was refused sends nothing more: a
// repeat of its Drive search coming due while the new sign-in waits for the
// user neither goes without a token nor starts the sign-in over.
TEST(GoogleDrive, TheUploadOfARefusedSignInSendsNothingWhileTheNewOneWaits)
{
    DriveRun run;
    // Repeats now stay in the timer until the test releases them, which fixes the order of the
    // two.
    run.timer->hold = true;
    TestBrowser browser(*run.drive, TestBrowser::Return::Redirect);
    browser.holdFrom(2);
    int consents = 0;
    QObject::connect(run.drive.get(), &GoogleDrive::openBrowser, [&consents] { ++consents; });
    // The first lookup and the first search both fail, so each leaves one repeat waiting.
    run.google.failAbout(1, 500);
    run.google.failFiles(1, 500);
    run.google.answerRefreshWith(401);
    run.drive->startUpload();
    // The repeats of the account lookup and of the Drive search wait.
    ASSERT_TRUE(cloudtest::waitUntil([&run] { return run.timer->held.size() == 2; }));
    // The lookup again: the token is refused, so is the refresh, and the
    // second sign-in waits for the user.
    run.google.failAbout(1, 401);
    // Passing the drive releases the lookup's repeat alone; the search's repeat stays held for the
    // second release.
    run.timer->release(run.drive.get());
    ASSERT_TRUE(cloudtest::waitUntil([&consents] { return consents == 2; }));
    ASSERT_TRUE(quiet(*run.drive, browser));
    // Now the search's repeat comes due.
    run.timer->release();
    ASSERT_TRUE(quiet(*run.drive, browser));
    browser.release();
    ASSERT_TRUE(cloudtest::waitUntil([&run] { return run.events.filter("finished: ").size() > 0; }));
    ASSERT_TRUE(quiet(*run.drive, browser));
    EXPECT_EQ(consents, 2);
    EXPECT_EQ(driveRequestsWithoutToken(run.google), 0);
    EXPECT_EQ(run.events.filter("finished: "), QStringList{"finished: ok"}) << run.events.join(" | ").toStdString();
    // A single opening for two sign-ins: the first sign-in's upload never got that far, and the
    // file went out once.
    EXPECT_EQ(run.google.uploadOpenings(), QStringList{"POST /upload/drive/v3/files"});
    EXPECT_EQ(cloudtest::sha256(run.uploads.held()), cloudtest::fileSha256(run.path));
    EXPECT_GE(guitest::takeWarnings("Host requires authentication"), 1);
}

// A refresh asked while signed out with a sign-in under way (a request that
// went without a token) leaves that sign-in to bring the token.
TEST(GoogleDrive, ARefreshAskedDuringASignInLeavesItToThatSignIn)
{
    ResumableUploadEndpoint uploads;
    GoogleStandIn google(&uploads);
    O2Gdrive client(standInEndpoints(google));
    TestBrowser browser(client);
    // Even the first page waits, so the sign-in is still open when the refresh is asked for.
    browser.holdFrom(1);
    int consents = 0;
    QStringList seen;
    QObject::connect(&client, &O2Gdrive::openBrowser, [&consents] { ++consents; });
    QObject::connect(&client, &O2Gdrive::linkingSucceeded, [&seen] { seen.append("signed in"); });
    QObject::connect(&client, &O2Gdrive::linkingFailed, [&seen] { seen.append("sign-in failed"); });
    QObject::connect(&client, &O2Gdrive::refreshFinished,
                     [&seen](QNetworkReply::NetworkError error) { seen.append(QStringLiteral("refreshed: %1").arg(int(error))); });
    client.link();
    ASSERT_TRUE(cloudtest::waitUntil([&consents] { return consents == 1; }));
    client.refresh();
    browser.release();
    // Waits for whichever signal comes first, so a refresh result or a failed sign-in would end
    // the wait and show up in the comparison.
    ASSERT_TRUE(cloudtest::waitUntil([&seen] { return !seen.isEmpty(); }));
    ASSERT_TRUE(quiet(client, browser));
    EXPECT_EQ(seen, QStringList{"signed in"});
    EXPECT_EQ(consents, 1);
    EXPECT_EQ(client.token(), QString::fromLatin1(GoogleStandIn::kAccessToken));
    // This one request is the code exchange; the refresh sent none of its own.
    EXPECT_EQ(google.tokenRequests(), 1);
}

// A Drive upload cancelled while the repeat of a refused request waits (its
// Drive search, its opening or a chunk), signed out meanwhile as a refused
// refresh leaves it: when the repeat comes due it sends nothing, neither
// without a token nor at all, and no sign-in starts.
TEST(GoogleDrive, TheWaitingRepeatOfACancelledUploadIsNeverSent)
{
    struct Case {
        const char* refused;
        std::function<void(GoogleStandIn&, ResumableUploadEndpoint&)> refuse;
        QString lastDrivePath;  // what the stand-in had last when the repeat waits
        qsizetype chunks;       // and the upload endpoint
    };
    const Case cases[] = {
        {"the Drive search", [](GoogleStandIn& google, ResumableUploadEndpoint&) { google.failFiles(1, 503); },
         "/drive/v3/files", 0},
        {"the opening", [](GoogleStandIn& google, ResumableUploadEndpoint&) { google.failUploadOpenings(1, 503); },
         "/upload/drive/v3/files", 0},
        {"a chunk", [](GoogleStandIn&, ResumableUploadEndpoint& uploads) { uploads.failNext(1); },
         "/upload/drive/v3/files", 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.refused);
        // New servers for each case, so paths and counts start from zero.
        ResumableUploadEndpoint uploads;
        GoogleStandIn google(&uploads);
        O2Gdrive client(standInEndpoints(google));
        TestBrowser browser(client);
        int consents = 0;
        bool signedIn = false;
        QObject::connect(&client, &O2Gdrive::openBrowser, [&consents] { ++consents; });
        QObject::connect(&client, &O2Gdrive::linkingSucceeded, [&signedIn] { signedIn = true; });
        client.link();
        ASSERT_TRUE(cloudtest::waitUntil([&signedIn] { return signedIn; }));

        QTemporaryDir folder;
        GoogleDriveUploader uploader;
        uploader.setGoogleEndpoints(standInEndpoints(google));
        // The uploader gets a pointer to the client, which is declared earlier and so is destroyed
        // after it.
        uploader.setO2GdriveClient(&client);
        auto timer = std::make_shared<RecordingDelayTimer>();
        timer->hold = true;
        uploader.setDelayTimer(timer);
        const cloudtest::UploaderSignals seen(uploader);
        // The refusal is set after the sign-in and before the upload, so it hits the upload's own
        // request.
        test.refuse(google, uploads);
        uploader.upload(cloudtest::makeFile(folder, 600000));
        ASSERT_TRUE(cloudtest::waitUntil([&timer] { return timer->held.size() == 1; }));
        // The counts taken next serve as the reference, so nothing may still be on its way to the
        // servers.
        ASSERT_TRUE(cloudtest::nothingInFlight(uploader));
        const QStringList googleSaw = google.server().paths();
        const qsizetype uploadsSaw = uploads.requests().size();
        // Makes sure that the repeat waits at the intended stage. For the chunk case the last
        // Drive path is the opening and the upload endpoint has seen one request.
        ASSERT_EQ(googleSaw.last(), test.lastDrivePath);
        ASSERT_EQ(uploadsSaw, test.chunks);
        uploader.cancelUpload();
        // Drops the token after the cancel, so a repeat that still ran would show up as a request
        // without a token or as a new consent.
        client.unlink();
        timer->release(&uploader);  // the repeat comes due
        // A request it sent would be in flight until its answer came back.
        ASSERT_TRUE(cloudtest::nothingInFlight(uploader));
        ASSERT_TRUE(quiet(client, browser));
        EXPECT_EQ(google.server().paths(), googleSaw) << google.server().paths().join(" ").toStdString();
        EXPECT_EQ(uploads.requests().size(), uploadsSaw);
        EXPECT_EQ(driveRequestsWithoutToken(google), 0);
        // The only delay is that of the refused request; the released repeat did not schedule
        // another one.
        EXPECT_EQ(timer->delays, QList<int>{250});
        // The observer covers the whole upload, so neither the refusal nor the cancel may be
        // reported as an error or an end.
        EXPECT_TRUE(seen.events.isEmpty()) << seen.events.join("; ").toStdString();
        EXPECT_FALSE(uploader.isUploading());
        EXPECT_EQ(consents, 1);
        EXPECT_EQ(google.tokenRequests(), 1);
    }
}

// A tile set whose "-wal" holds changes its writer has not folded in lacks
// them on its own: the Drive uploader refuses it naming both before any
// request, and the Drive upload after a sign-in ends there, nothing
// searched, opened or sent.
TEST(GoogleDrive, ATileSetWhoseWalHoldsChangesIsRefusedBeforeAnyRequest)
{
    DriveRun run;
    const QString written = run.folder.filePath(QStringLiteral("written.mbtiles"));
    // The writer stays open to the end of the test: SQLite folds the journal in when the last
    // connection closes, and the file would then be whole.
    const fixtures::OpenWalWriter writer(written, 100000);
    ASSERT_TRUE(writer.written());
    const QString refusal = written + ": The tile set has changes in " + writer.journal() +
                            " that are not yet written into it. Close the program that writes it, or open it once "
                            "with SQLite to fold them in, then upload again.";

    // No client is set on this uploader, so the refusal has to come before a token is needed.
    GoogleDriveUploader uploader;
    uploader.setGoogleEndpoints(standInEndpoints(run.google));
    const cloudtest::UploaderSignals seen(uploader);
    uploader.upload(written);
    ASSERT_TRUE(cloudtest::uploadEnded(seen, uploader));
    EXPECT_EQ(seen.events, (QStringList{"message: " + refusal, "error"})) << seen.events.join("; ").toStdString();
    ASSERT_TRUE(cloudtest::nothingInFlight(uploader));
    EXPECT_TRUE(run.google.server().requests().isEmpty()) << run.google.server().paths().join(" ").toStdString();

    run.drive->setFilePath(written);
    ASSERT_TRUE(run.run());
    // Once the name is there, the account lookup has been answered and its path is part of the
    // list checked below.
    ASSERT_TRUE(cloudtest::waitUntil([&run] { return run.events.filter("login: ").size() > 0; }));
    QStringList shown = run.events;
    // The login can arrive at any point among the upload's messages, so it is taken out before the
    // order is compared.
    shown.removeIf([](const QString& event) { return event.startsWith("login: "); });
    EXPECT_EQ(shown, (QStringList{"Starting the upload process...", "The authorization process was successful.",
                                  "Uploading the file ...", refusal, "finished: failed"}))
        << shown.join(" | ").toStdString();
    // Consent, code exchange and account lookup are the sign-in's own requests; a search for the
    // file name would add /drive/v3/files.
    EXPECT_EQ(run.google.server().paths(), (QStringList{"/o/oauth2/auth", "/o/oauth2/token", "/drive/v3/about"}))
        << run.google.server().paths().join(" ").toStdString();
    EXPECT_TRUE(run.uploads.requests().isEmpty());
}

TEST(GoogleDrive, SigningOutReportsAnEmptyLogin)
{
    DriveRun run;
    run.drive->deauthorize();
    // No event loop runs in between, so the signal has to be emitted during the call itself.
    EXPECT_EQ(run.events, QStringList{"login: "});
}

TEST(GoogleDrive, NoTokenCodeOrSecretReachesTheLog)
{
    // Declared before the run, so messages from the drive's construction are captured too.
    FullLogCapture log;
    DriveRun run;
    // The rejected token forces a refresh, which brings the refresh token and the refreshed token
    // into play beside the first one.
    run.google.failAbout(1, 401);
    ASSERT_TRUE(run.run());
    ASSERT_TRUE(cloudtest::waitUntil([&run] { return run.google.tokenRequests() == 2; }));
    const QString text = FullLogCapture::text();
    // Without this check an empty capture would pass the search for secrets below.
    EXPECT_TRUE(text.contains("qt.networkauth")) << "the sign-in's own log was not captured";
    // The word "Bearer" also catches a logged authorization header whose token is none of those
    // listed.
    for (const char* secret : {GoogleStandIn::kAccessToken, GoogleStandIn::kRefreshedToken, GoogleStandIn::kRefreshToken,
                               GoogleStandIn::kCode, GoogleStandIn::kClientSecret, "Bearer"})
        EXPECT_FALSE(text.contains(QLatin1String(secret))) << secret;
}

}  // namespace
