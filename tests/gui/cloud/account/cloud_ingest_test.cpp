// The upload side of the cloud client against the loopback cloud stand-in:
// limits, announcement, transfer, processing polls, details and metadata,
// repeats after a new sign-in, and cancellation.
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "cloud/account/cloud_fixture.h"
#include "cloud/network/upload_test_support.h"
#include "testkit/backstop.h"
#include "testkit/gui/resumable_upload_endpoint.h"
#include "testkit/gui/wal_tile_set.h"

namespace {

using fixtures::CloudStandIn;
using fixtures::ProcessingState;

// The %1 takes an HTTP status: 200 when an answer arrived but could not be used, otherwise the
// failing one, such as 500 or 503. The support address is the one start() stores under
// services/supportSite, so the two must change together.
const QString kUnknown = QStringLiteral("Unknown error #%1 occurred during upload. Contact our support at "
                                        "https://support.example.org.");

// A test usually calls upload() and then runToEnd(), and may do so several times on one service:
// upload() signs in only when there is no service yet and forgets the events of the upload before.
class CloudIngestTest : public cloudtest::CloudTest {
protected:
    // Starts the service (or signs in again) and waits for the account.
    void signIn()
    {
        // Only the first call may go through start(), which creates a CloudService and adds it to
        // the registered services. Later calls log in again on that same service.
        if (service) service->login(QStringLiteral("stand-in-token"));
        else start();
        // A failed ASSERT here returns from signIn() only; the calling test goes on and fails at
        // its own checks.
        ASSERT_TRUE(signedIn());
    }
    // Signed in, uploads a file of `size` bytes as "World".
    void upload(qint64 size = 600000)
    {
        ASSERT_TRUE(folder.isValid());
        file = cloudtest::makeFile(folder, size, QStringLiteral("world.mbtiles"));
        if (!service) signIn();
        // ended() looks at all gathered events, so an end left from the last upload would stop
        // runToEnd() at once. The clearing comes before uploadTileset() because a refusal is
        // reported from within that call.
        if (events) events->events.clear();
        service->uploadTileset(QStringLiteral("World"), file);
    }
    // Runs polls until the upload ends (each wait fired by hand), handling
    // events as they come so that the transfer is not held back.
    bool runToEnd()
    {
        // Firing on each pass replaces the real waits: the asked 2000 or 4000 ms are only
        // recorded. fire() empties the held list before it runs the actions, so a poll scheduled
        // by one of them stays for the next pass.
        return cloudtest::waitUntil([this] {
            timer->fire();
            return events->ended();
        }, fixtures::kBackstopMs);
    }
    // Sign-in and account requests go to /api/ paths and are left out; what remains is the traffic
    // of the ingest service.
    QStringList ingestLines() const { return cloud.requestLines().filter(QRegularExpression("/v1/")); }

    QTemporaryDir folder;
    QString file;
};

TEST_F(CloudIngestTest, PublishesTheFileAndReportsTheLinks)
{
    // Three answers mean three status requests with two waits between them; only "completed" ends
    // the polling.
    cloud.scriptProcessing({{"processing", 10, {}}, {"processing", 55, {}}, {"completed", 100, {}}});
    upload(600000);
    ASSERT_TRUE(runToEnd());
    // The leading 0 belongs to none of the scripted answers; the other three values are theirs, in
    // order.
    EXPECT_EQ(events->named("processing"),
              (QStringList{"processing: 0", "processing: 10", "processing: 55", "processing: 100"}));
    // The 0 brings no status text, and the completed answer reads "successful" instead of 100%.
    EXPECT_EQ(events->named("status"),
              (QStringList{"status: Processing in Velmora Cloud 10%", "status: Processing in Velmora Cloud 55%",
                           "status: Processing in Velmora Cloud successful"}));
    EXPECT_EQ(events->events.last(), "finished");
    // The first status request goes out without a wait; the one after the 10% answer waits 2000
    // ms, the one after 55% waits 4000 ms.
    EXPECT_EQ(timer->delays, (QList<int>{2000, 4000}));
    EXPECT_EQ(cloudtest::sha256(cloud.uploadedBytes()), cloudtest::fileSha256(file));
    EXPECT_EQ(cloud.storedTitle(), "World");
    const QString ingest = "/v1/datasets/ingest/" + cloud.ingestId();
    const QString tiles = "/v1/tiles/" + cloud.documentId();
    // The first two requests belong to the sign-in. The transfer of the bytes leaves no line here,
    // so the process request directly follows the announcement.
    EXPECT_EQ(cloud.requestLines().mid(2),
              (QStringList{"GET /api/account", "POST /v1/datasets/ingest", "POST " + ingest + "/process",
                           "GET " + ingest, "GET " + ingest, "GET " + ingest, "GET " + tiles,
                           "POST " + tiles + "/change_metadata"}));
    // Index 3 follows from the order above: two sign-in requests, the account, then the
    // announcement.
    const auto announce = cloud.requests()[3];
    EXPECT_EQ(QJsonDocument::fromJson(announce.body).object().value("size").toInteger(), 600000);
    EXPECT_EQ(QJsonDocument::fromJson(announce.body).object().value("filename").toString(), "world.mbtiles");
    const CloudTilesetInfo info = service->uploadedTileset();
    EXPECT_EQ(info.title, "World");
    EXPECT_EQ(info.description, "Uploaded tile set");
    EXPECT_EQ(info.attribution, "Stand-in attribution");
    // The tile link is built on services/mapApi and the viewer link on the cloud site. start()
    // gives them different addresses, so a mixed-up base would show.
    EXPECT_EQ(info.tileJsonLink,
              "https://maps.example.org/tiles/" + cloud.documentId() + "/tiles.json?key=stand-in-hosting-key");
    EXPECT_EQ(info.viewerLink, cloud.origin().toString() + "/tiles/" + cloud.documentId() + "?key=stand-in-hosting-key");
    EXPECT_TRUE(quiet()) << "finished replies are released";
}

TEST_F(CloudIngestTest, UploadWhileSigningInIsLockedAndSendsNothing)
{
    // start() does not run the event loop, so the sign-in cannot have been answered yet and the
    // service is still locked.
    start();
    ASSERT_TRUE(service->requestLocked());
    // The path does not exist, yet the only event is "locked": the lock is decided before the file
    // is looked at.
    service->uploadTileset(QStringLiteral("World"), QStringLiteral("/nonexistent.mbtiles"));
    EXPECT_EQ(events->events, QStringList{"locked"});
    // Letting the sign-in finish shows that the turned-away upload is not started afterwards.
    ASSERT_TRUE(signedIn());
    ASSERT_TRUE(quiet());
    EXPECT_TRUE(ingestLines().isEmpty());
}

TEST_F(CloudIngestTest, LimitBoundaries)
{
    // The storage rows below are worked out for this size: 24 + 1000 = 1024 just fits the limit of
    // 1024, while 25 + 1000 = 1025 exceeds it.
    const qint64 size = 1000;
    signIn();
    const struct {
        // A count equal to the limit is already full (5 of 5, and 0 of 0), whereas 4 of 5 leaves
        // room for one more. The first two rows have 1 << 20 bytes of storage, so only the count
        // can stop them.
        int count, limit;
        qint64 used, storage;
        const char* outcome;  // the event that ends the limits step, or "announced"
    } cases[] = {
        {5, 5, 0, 1 << 20, "tiles limit"},   {0, 0, 0, 1 << 20, "tiles limit"},
        {4, 5, 24, 1024, "announced"},       {4, 5, 25, 1024, "storage limit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outcome);
        // Each upload asks for the account again before it checks the limits, so these values take
        // effect without a new sign-in.
        cloud.account().tilesCount = c.count;
        cloud.account().tilesCountLimit = c.limit;
        cloud.account().storageUsed = c.used;
        cloud.account().storageLimit = c.storage;
        const qsizetype before = cloud.requestLines().size();
        upload(size);
        if (QLatin1String(c.outcome) == QLatin1String("announced")) {
            // The account request stands at index `before` and the announcement at `before + 1`,
            // hence the wait for two.
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return cloud.requestLines().size() >= before + 2; }, fixtures::kBackstopMs));
            EXPECT_EQ(cloud.requestLines().at(before + 1), "POST /v1/datasets/ingest");
            // This row needs no finished upload; cancelling ends it so that the next row starts
            // with nothing under way.
            service->cancelIngest();
            ASSERT_TRUE(waitForEnd());
        } else {
            ASSERT_TRUE(waitForEnd());
            EXPECT_EQ(events->events, QStringList{c.outcome});
            // One request more, the account, and no announcement: the limit stops the upload
            // before the ingest service hears of it.
            EXPECT_EQ(cloud.requestLines().size(), before + 1);
        }
    }
}

TEST_F(CloudIngestTest, FailedProcessingReportsTheServersErrors)
{
    // This server message is translated into the GeoPackage text below. With an empty error list
    // the unknown-error text appears with 200, because the status request itself succeeded over
    // HTTP.
    const QVariantList srs{QVariantMap{{"message", "invalid SRS authority"}}};
    const struct {
        QVariantList errors;
        QString text;
    } cases[] = {{srs, "Pixels (rasterized) GeoPackage not supported by Velmora Cloud"}, {{}, kUnknown.arg(200)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        cloud.scriptProcessing({{"failed", 0, c.errors}});
        upload();
        ASSERT_TRUE(runToEnd());
        EXPECT_EQ(events->named("error"), QStringList{"error: " + c.text});
        EXPECT_FALSE(events->events.contains("finished"));
        EXPECT_EQ(guitest::takeWarnings("checkProcessingFinished: transaction failed"), 1);
    }
}

TEST_F(CloudIngestTest, AnUnknownStateIsShownAndPollingGoesOn)
{
    // "queued" is not an end state: its name is shown as it came and another poll follows, which
    // gets "completed".
    cloud.scriptProcessing({{"queued", 0, {}}, {"completed", 100, {}}});
    upload();
    ASSERT_TRUE(runToEnd());
    EXPECT_TRUE(events->events.contains("status: Status - queued"));
    EXPECT_EQ(events->events.last(), "finished");
}

// A 500 answer to the process step: a new sign-in, one more process
// request; a second 500 is reported.
TEST_F(CloudIngestTest, ServerErrorRepeatsTheStepOnceAfterANewSignIn)
{
    // Signing in before the loop keeps the first session request out of the counted lines; the one
    // counted below belongs to the repeat.
    signIn();
    for (const int failures : {1, 2}) {
        SCOPED_TRACE(failures);
        cloud.failNext(CloudStandIn::Step::Process, 500, {}, failures);
        const qsizetype before = cloud.requestLines().size();
        upload();
        ASSERT_TRUE(runToEnd());
        const QStringList lines = cloud.requestLines().mid(before);
        // Both rounds give two process requests: 500 then success, or 500 then 500. A second
        // failure must not lead to a third try.
        EXPECT_EQ(lines.filter("/process").size(), 2);
        EXPECT_EQ(lines.filter("POST /api/sessions").size(), 1);
        if (failures == 1) {
            EXPECT_EQ(events->events.last(), "finished");
        } else {
            EXPECT_EQ(events->named("error"), QStringList{"error: " + kUnknown.arg(500)});
        }
    }
}

// A repeat after sign-in that cannot run ends the upload with one error and
// nothing runs later.
TEST_F(CloudIngestTest, ARepeatThatCannotSignInEndsTheUploadOnce)
{
    const struct {
        const char* name;
        std::function<void(CloudStandIn&)> signIn;
        // A sign-in that fails reports its own status, 503. In the second row the sign-in answers
        // 200 but gives no account, so the error keeps the 500 of the process step.
        QString error;
    } cases[] = {
        {"failed", [](CloudStandIn& c) { c.failNext(CloudStandIn::Step::SignIn, 503); }, kUnknown.arg(503)},
        {"anonymous", [](CloudStandIn& c) { c.failNext(CloudStandIn::Step::SignIn, 200, R"({"token": ""})"); },
         kUnknown.arg(500)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before left the service without a usable session. This sign-in must also
        // precede the scripted sign-in answer, which it would otherwise use up before the upload
        // needs it.
        signIn();
        cloud.failNext(CloudStandIn::Step::Process, 500);
        c.signIn(cloud);
        const qsizetype before = cloud.requestLines().size();
        upload();
        ASSERT_TRUE(runToEnd());
        ASSERT_TRUE(quiet());
        // A poll left behind by the ended upload would run now and show up as a second error or
        // process request.
        timer->fire();
        ASSERT_TRUE(quiet());
        EXPECT_EQ(events->named("error"), QStringList{"error: " + c.error});
        EXPECT_EQ(cloud.requestLines().mid(before).filter("/process").size(), 1) << "the step was repeated";
    }
}

TEST_F(CloudIngestTest, ARepeatWithAnUnreachableSignInEndsTheUploadOnce)
{
    // Only the cloud site is unreachable; the ingest service answers.
    start(QStringLiteral("stand-in-token"), QStringLiteral("http://cloud.example.org"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return service->noInternet(); }, fixtures::kBackstopMs));
    file = cloudtest::makeFile(folder, 1000, QStringLiteral("world.mbtiles"));
    // The order matters: under the lock the call stores title and file without starting, and the
    // lock is lifted before the upload is started by hand further down.
    service->setRequestLocked(true);
    service->uploadTileset(QStringLiteral("World"), file);  // locked: only keeps the file
    service->setRequestLocked(false);
    // No account answer can supply the limits here, so they are set directly, with room for one
    // file of 1000 bytes.
    service->setTilesCountLimit(5);
    service->setStorageLimit(1 << 20);
    cloud.failNext(CloudStandIn::Step::Process, 500);
    // An error left from the failed sign-in would make ended() true before the upload has begun.
    events->events.clear();
    // Starting by name skips the account request, which would fail at the unreachable site before
    // the process step is reached. A wrong name would not fail to compile; runToEnd() would time
    // out instead.
    QMetaObject::invokeMethod(service, "startUpload");
    ASSERT_TRUE(runToEnd());
    ASSERT_TRUE(quiet());
    ASSERT_EQ(events->named("error").size(), 1);
    EXPECT_TRUE(events->named("error").first().startsWith("error: Couldn't connect to Velmora Cloud server. "));
    EXPECT_EQ(cloud.requestLines().filter("/process").size(), 1);
}

TEST_F(CloudIngestTest, CancelWhilePollingWithdrawsThePollAndDropsLateAnswers)
{
    cloud.scriptProcessing({{"processing", 10, {}}, {"completed", 100, {}}});
    upload();
    // A held wait means that the first status answer (10%) was handled and the next poll is
    // scheduled but not sent.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !timer->held.isEmpty(); }, fixtures::kBackstopMs));
    // The scheduled poll is withdrawn.
    service->cancelIngest();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(events->events.last(), "cancelled");
    const qsizetype seen = cloud.requestLines().size();
    EXPECT_EQ(cloud.requestLines().last(), "POST /v1/datasets/ingest/" + cloud.ingestId() + "/cancel");
    // Even if the timer still holds the wait, firing it must send nothing: the request count stays
    // at `seen`.
    timer->fire();
    ASSERT_TRUE(quiet());
    EXPECT_EQ(cloud.requestLines().size(), seen);
    EXPECT_EQ(events->events.last(), "cancelled");

    // A status request already sent: its "completed" answer is dropped.
    cloud.scriptProcessing({{"processing", 10, {}}, {"completed", 100, {}}});
    events->events.clear();
    upload();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !timer->held.isEmpty(); }, fixtures::kBackstopMs));
    timer->fire();  // sends the status request that will answer "completed"
    service->cancelIngest();
    ASSERT_TRUE(waitForEnd());
    ASSERT_TRUE(quiet());
    EXPECT_FALSE(events->events.contains("processing: 100"));
    EXPECT_FALSE(events->events.contains("finished"));
    // Tile details and metadata are asked for only after "completed" is accepted, so no such
    // request may exist from either upload.
    EXPECT_EQ(cloud.requestLines().filter("/tiles/").size(), 0);
}

TEST_F(CloudIngestTest, CancelBeforeTheAnnouncementNeedsNoRequest)
{
    upload();  // the ingest id of this upload must not be cancelled later
    ASSERT_TRUE(runToEnd());
    upload();
    // No event loop has run since upload(), so not even the account answer can have been handled.
    service->cancelIngest();
    // The event is checked without waiting: with nothing to cancel at the server, cancelIngest()
    // reports the end before it returns.
    EXPECT_EQ(events->events, QStringList{"cancelled"});
    ASSERT_TRUE(quiet());
    EXPECT_EQ(cloud.requestLines().filter("/cancel").size(), 0);
    // The single announcement is that of the first, finished upload.
    EXPECT_EQ(cloud.requestLines().count("POST /v1/datasets/ingest"), 1);
}

TEST_F(CloudIngestTest, CancelDuringTheTransferStopsTheChunks)
{
    cloud.setUploadPreparation([](fixtures::ResumableUploadEndpoint& endpoint) { endpoint.holdNextChunk(); });
    upload(10000000);
    // The service exists only once upload() has signed in. The transfer needs the event loop, so a
    // spy set up here still sees its first progress.
    QSignalSpy progress(service, &CloudService::uploadProgressChanged);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !progress.isEmpty(); }, fixtures::kBackstopMs));
    service->cancelIngest();
    ASSERT_TRUE(waitForEnd());
    ASSERT_TRUE(quiet());
    // A chunk or poll that outlived the cancelling would add a request after the cancel line,
    // which must stay the last.
    timer->fire();
    ASSERT_TRUE(quiet());
    EXPECT_EQ(events->events.last(), "cancelled");
    EXPECT_EQ(cloud.requestLines().last(), "POST /v1/datasets/ingest/" + cloud.ingestId() + "/cancel");
    EXPECT_EQ(cloud.requestLines().filter("/process").size(), 0);
    ASSERT_NE(cloud.uploads(), nullptr);
    EXPECT_FALSE(cloud.uploads()->complete());
}

// A FIFO given as the tile set (moved over the file the upload page took,
// say) is refused naming it before any request of the upload.
TEST_F(CloudIngestTest, AFifoIsRefusedNamingItBeforeAnyRequest)
{
    // upload() is not used because it would create an ordinary file at this very path.
    signIn();
    const QString fifo = folder.filePath(QStringLiteral("world.mbtiles"));
    // Nobody writes to this FIFO, and a plain open for reading would wait for a writer, so the
    // check has to come before such an open.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    events->events.clear();
    service->uploadTileset(QStringLiteral("World"), fifo);
    EXPECT_EQ(events->events, QStringList{"error: File upload failed:\n" + fifo +
                                          ": Not a regular file. Only a tile set file can be uploaded, not a pipe, a "
                                          "FIFO or a device."});
    // A request sent would be a reply of the service still on its way.
    for (const QNetworkReply* reply : service->findChildren<QNetworkReply*>())
        EXPECT_TRUE(reply->isFinished()) << reply->url().toString().toStdString();
}

// A tile set whose "-wal" holds changes its writer has not folded in lacks
// them on its own: it is refused naming both, before the account request.
TEST_F(CloudIngestTest, ATileSetWhoseWalHoldsChangesIsRefusedBeforeAnyRequest)
{
    signIn();
    const QString written = folder.filePath(QStringLiteral("world.mbtiles"));
    // The writer must live until the end of the test: SQLite folds the "-wal" in when the last
    // connection closes, and then there would be nothing to refuse.
    const fixtures::OpenWalWriter writer(written, 100000);
    ASSERT_TRUE(writer.written());
    // The sign-in's replies must be in before the lines are copied, or a late one would look like
    // a request of the upload.
    ASSERT_TRUE(quiet());
    const QStringList before = cloud.requestLines();
    events->events.clear();
    service->uploadTileset(QStringLiteral("World"), written);
    EXPECT_EQ(events->events, QStringList{"error: File upload failed:\n" + written + ": The tile set has changes in " +
                                          writer.journal() +
                                          " that are not yet written into it. Close the program that writes it, or "
                                          "open it once with SQLite to fold them in, then upload again."});
    ASSERT_TRUE(quiet());
    EXPECT_EQ(cloud.requestLines(), before);
}

TEST_F(CloudIngestTest, AFailedTransferIsReportedWithTheUploadersMessage)
{
    cloud.setUploadPreparation([](fixtures::ResumableUploadEndpoint& endpoint) { endpoint.failNext(6); });
    upload(600000);
    ASSERT_TRUE(runToEnd());
    // An ASSERT, because first() on an empty list is not allowed. Only the fixed heading is
    // compared; the text after it comes from the uploader.
    ASSERT_EQ(events->named("error").size(), 1);
    EXPECT_TRUE(events->named("error").first().startsWith("error: File upload failed:\n"));
}

}  // namespace

namespace {

TEST_F(CloudIngestTest, AnAnswerThatIsNotTheAccountOrNoAnswerAtAllEndsTheUploadWithWhatHappened)
{
    // The "1 s" is the 1000 ms given to setTransferTimeout() below. %1 takes the path of the
    // silent step; the braces are filled in later.
    const QString silence = QStringLiteral("Nothing moved for 1 s: the connection to {origin}%1 was given up");
    // The limit applies to endless answers and to finite ones alike: the status row sends 2 << 20
    // = 2097152 bytes.
    const QString tooLarge = QStringLiteral("The answer of {origin}%1 was too large (more than 1 MB) and was refused");
    const struct {
        const char* name;
        CloudStandIn::Step step;
        fixtures::ScriptedReply reply;
        QString error;  // "{origin}" and "{ingest}" stand for the stand-in's origin and the last ingest id
    } cases[] = {
        {"html account", CloudStandIn::Step::Account,
         fixtures::ScriptedReply::html(200, "<html><body>Maintenance</body></html>"), kUnknown.arg(200)},
        {"account without the limits", CloudStandIn::Step::Account,
         fixtures::ScriptedReply::json(R"({"tiles_count": 0, "storage_used": 0})"), kUnknown.arg(200)},
        {"silent account", CloudStandIn::Step::Account, fixtures::ScriptedReply::silence(), silence.arg("/api/account")},
        {"silent announcement", CloudStandIn::Step::Announce, fixtures::ScriptedReply::silence(),
         silence.arg("/v1/datasets/ingest")},
        {"silent status", CloudStandIn::Step::Status, fixtures::ScriptedReply::silence(),
         silence.arg("/v1/datasets/ingest/{ingest}")},
        {"endless account", CloudStandIn::Step::Account, fixtures::ScriptedReply::endless(R"({"plan_name": ")"),
         tooLarge.arg("/api/account")},
        {"endless announcement", CloudStandIn::Step::Announce, fixtures::ScriptedReply::endless(R"({"id": ")"),
         tooLarge.arg("/v1/datasets/ingest")},
        {"status of two megabytes", CloudStandIn::Step::Status,
         fixtures::ScriptedReply::large(R"({"state": ")", 2 << 20), tooLarge.arg("/v1/datasets/ingest/{ingest}")},
        {"announcement without upload address", CloudStandIn::Step::Announce,
         fixtures::ScriptedReply::json(R"({"id": "ingest-9", "document_id": "doc"})"),
         "The answer of {origin}/v1/datasets/ingest holds no upload address (\"upload_url\")"},
    };
    // The service must exist before its timeout can be set, and this first sign-in still runs with
    // the usual one.
    signIn();
    // Long enough that a loaded machine never ends an answering step as silent.
    service->setTransferTimeout(1000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cloud.answerNext(c.step, c.reply);
        upload(1000);
        ASSERT_TRUE(runToEnd());
        // The ingest id is known only after this row's announcement, so the placeholders are
        // filled once the upload has ended. The origin loses its trailing slash because the paths
        // begin with one.
        const QString error = QString(c.error)
                                  .replace("{origin}", cloud.origin().toString(QUrl::StripTrailingSlash))
                                  .replace("{ingest}", cloud.ingestId());
        // The filter also lets the limit events through, so an account without limits must end in
        // the error alone and not as "tiles limit" or "storage limit".
        EXPECT_EQ(events->events.filter(QRegularExpression("^(error|tiles|storage)")), QStringList{"error: " + error});
    }
}

TEST_F(CloudIngestTest, TheTokenFollowsNoRedirectToAnotherHost)
{
    // A second loopback server has another port and is therefore another origin. It answers any
    // request, so a followed redirect would be recorded.
    fixtures::ScriptedHttpServer elsewhere;
    elsewhere.setHandler([](const fixtures::ReceivedRequest&) { return fixtures::ScriptedReply::json("{}"); });
    signIn();
    for (const auto& [step, path] : {std::pair{CloudStandIn::Step::Account, QStringLiteral("/api/account")},
                                     std::pair{CloudStandIn::Step::Announce, QStringLiteral("/v1/datasets/ingest")}}) {
        cloud.answerNext(step, fixtures::ScriptedReply::redirect(elsewhere.origin("/v1/datasets/ingest").toUtf8()));
        upload(1000);
        ASSERT_TRUE(runToEnd());
        // The error names both the address that redirected and the target.
        EXPECT_EQ(events->named("error"),
                  QStringList{"error: " + cloud.origin().toString(QUrl::StripTrailingSlash) + path
                              + " redirected the request to another origin (" + elsewhere.origin("/v1/datasets/ingest")
                              + "); the redirect was refused"});
    }
    // Checked after both steps: not even a request without the token may have arrived.
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST_F(CloudIngestTest, AnUploadAddressOtherThanHttpsEndsTheTransferAndLeavesLocalFilesAlone)
{
    ASSERT_TRUE(folder.isValid());
    const QString victim = folder.filePath("precious.txt");
    QFile precious(victim);
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.write("keep me");
    // Closing writes the text to disk before the upload starts, so the later read compares real
    // file contents.
    precious.close();
    // QNetworkAccessManager also handles file: addresses, and a put to one writes the local file.
    // The address must therefore be refused before any transfer is tried.
    cloud.setUploadAddress(QUrl::fromLocalFile(victim).toString());
    upload(600000);
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(events->named("error"),
              QStringList{"error: File upload failed:\nThe upload address " + QUrl::fromLocalFile(victim).toString() +
                          " was refused: only https is allowed (plain http only to a loopback host)."});
    ASSERT_TRUE(precious.open(QIODevice::ReadOnly));
    EXPECT_EQ(precious.readAll(), "keep me");
    // A refused address ends the upload at the transfer, so processing is never asked for.
    EXPECT_TRUE(cloud.requestLines().filter("/process").isEmpty());
}

}  // namespace
