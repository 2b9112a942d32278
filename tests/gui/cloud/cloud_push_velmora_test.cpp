// The Velmora Cloud road of the cloud push service with the real account
// client against the loopback cloud stand-in: limits, announce, bytes,
// processing, "Finished" with the links; refusals and errors as the task's
// error; cancel; and the client's signals acting only on the task that
// started the upload.

#include <algorithm>

#include <QFile>
#include <QNetworkReply>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include "app/identity/app_identity.h"
#include "cloud/account/cloud_fixture.h"
#include "cloud/push_fixture.h"
#include "support/link_service.h"
#include "testkit/backstop.h"

namespace {

using fixtures::CloudStandIn;

// The cloud stand-in, with the settings pointing at it and its token stored
// before any service starts.
struct StandInSettings {
    StandInSettings()
    {
        QSettings file(QSettings::NativeFormat, QSettings::UserScope, identity::organisationName,
                       identity::productName);
        file.setValue("services/cloudSite", standIn.origin().toString());
        file.setValue("services/ingest", standIn.ingestBase().toString());
        file.setValue("services/mapApi", "https://maps.example.org");
        file.setValue("services/supportSite", "https://support.example.org");
        file.setValue("velmoraCloud/Token", standIn.account().token);
        file.sync();
    }
    CloudStandIn standIn;
};

// Links named by their parts, so a test can see which one a text holds.
class NamedLinks : public LinkService {
public:
    using LinkService::LinkService;
    QString vlCloud(const QString& link, const QString& medium, const QString& content) const override
    {
        return QStringLiteral("https://cloud.test/%1?m=%2&c=%3").arg(link, medium, content);
    }
};

class VelmoraPush : protected StandInSettings, public guitest::PushTest {
protected:
    VelmoraPush()
    {
        services.add(new NamedLinks);
        cloud = services.add(new CloudService);
        cloud->setDelayTimer(timer);
        addCloudServices();
    }
    // Failed requests leave their log lines, never the token.
    ~VelmoraPush() override
    {
        for (const QString& warning : guitest::drainWarnings()) {
            EXPECT_FALSE(warning.contains(standIn.account().token)) << "the log holds the token";
            EXPECT_TRUE(warning.startsWith("Couldn't connect to Velmora Cloud server") ||
                        warning.startsWith("Status code: ") || warning.startsWith("Reply content: ") ||
                        warning.contains("not registered"))
                << warning.toStdString();
        }
    }

    bool signedIn() const
    {
        return QTest::qWaitFor([this] { return !cloud->requestLocked(); }, fixtures::kBackstopMs) &&
               !cloud->anonymous();
    }
    // Turns the event loop until the account client has no request on its
    // way (each answered or given up, its reply released); its poll waits
    // are held by hand, so nothing else can start one.
    bool cloudQuiet() const
    {
        QCoreApplication::processEvents();
        return turnUntil([this] { return cloud->findChildren<QNetworkReply*>().isEmpty(); });
    }

    // An upload task of the tile set to Velmora Cloud, queued as the pages do.
    Task* queueUpload(const QString& file, const QString& title = QStringLiteral("World"))
    {
        EXPECT_TRUE(tasks->newTask());
        Task* task = tasks->active();
        task->setWorkflow(Task::Uploading);
        EXPECT_TRUE(task->sources()->insertOutputSource(file, true));
        task->makeDefaultTilesetTitle();
        task->setTilesetTitle(title);
        task->setCloud(CloudPushService::CloudVelmora);
        EXPECT_TRUE(push->verifyInputsAndSchedule());
        tasks->enqueueActiveTask();
        return task;
    }
    // Runs the event loop, letting every poll wait pass at once, until the
    // task shows `status` (or ends).
    bool runUntil(Task* task, int status)
    {
        return turnUntil([&] {
            timer->fire();
            return task->status() == status || task->status() >= Task::StateFinished;
        });
    }
    QString uploadSection(const Task* task) const { return task->report().value(Task::SectionUploadStatus); }

    std::shared_ptr<cloudtest::HeldDelayTimer> timer = std::make_shared<cloudtest::HeldDelayTimer>();
    CloudService* cloud = nullptr;
};

TEST_F(VelmoraPush, UploadsAndFinishesWithTheViewerLinkAndIdenticalBytes)
{
    ASSERT_TRUE(signedIn());
    const QString file = tileset("world.mbtiles");
    QList<int> statuses;
    Task* task = queueUpload(file);
    QObject::connect(task, &Task::statusChanged, [&statuses](int status) { statuses.append(status); });
    QList<double> progress;
    QObject::connect(push, &CloudPushService::progressValueChanged, [&progress](double value) { progress.append(value); });
    ASSERT_TRUE(runUntil(task, Task::StateFinished));
    EXPECT_EQ(task->status(), Task::StateFinished) << uploadSection(task).toStdString();
    EXPECT_TRUE(statuses.contains(Task::StateCloudProcessing));
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.last(), 100);

    const QString viewer = standIn.origin().toString() + "/tiles/" + standIn.documentId() + "?key=stand-in-hosting-key";
    EXPECT_EQ(task->browserUrl(), viewer);
    EXPECT_EQ(task->browserUrlBase(), "");
    EXPECT_EQ(task->sources()->remoteSource()->tileJsonUrl(),
              "https://maps.example.org/tiles/" + standIn.documentId() + "/tiles.json?key=stand-in-hosting-key");
    QFile sent(file);
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
    EXPECT_EQ(standIn.uploadedBytes(), sent.readAll());
    EXPECT_EQ(standIn.storedTitle(), "World");
    EXPECT_EQ(analytics->screens, QStringList{"upload-velmora-cloud"});
    EXPECT_FALSE(push->processing());
}

// Refusals and errors of the account become the task's error: texts with
// their links, outside texts escaped and one per line.
TEST_F(VelmoraPush, RefusalsAndErrorsFailTheTaskWithTheirTexts)
{
    const struct {
        const char* name;
        std::function<void(CloudStandIn&)> script;
        const char* part;
    } cases[] = {
        {"tiles", [](CloudStandIn& c) { c.account().tilesCount = c.account().tilesCountLimit; },
         "Please <a href=\"https://cloud.test/settings?m=upload | cloud&amp;c=tiles limit exceeded\">upgrade</a> or "
         "<a href=\"https://cloud.test/tiles?m=upload | cloud&amp;c=tiles limit exceeded\">remove</a> some"},
        {"storage", [](CloudStandIn& c) { c.account().storageLimit = 10; },
         "exceeds Velmora Cloud storage limit. Please <a href=\"https://cloud.test/settings?m=upload | "
         "cloud&amp;c=storage limit exceeded\">upgrade your account user@example.org</a>."},
        {"errors",
         [](CloudStandIn& c) {
             c.failNext(CloudStandIn::Step::Announce, 400,
                        R"({"errors": [{"message": "Tile <size>"}, {"message": "second & last"}]})");
         },
         "Tile &lt;size&gt;<br>second &amp; last"},
    };
    ASSERT_TRUE(signedIn());
    const QString file = tileset("world.mbtiles");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standIn.account() = fixtures::CloudAccount();
        c.script(standIn);
        Task* task = queueUpload(file);
        ASSERT_TRUE(runUntil(task, Task::StateUploadingError));
        EXPECT_EQ(task->status(), Task::StateUploadingError);
        EXPECT_TRUE(uploadSection(task).contains(c.part)) << uploadSection(task).toStdString();
        EXPECT_FALSE(push->processing());
    }
}

// While the account details are missing the task fails at once without a
// request: with the waiting text during a sign-in, with the sign-in's own
// error after a failed one.
TEST_F(VelmoraPush, ALockedAccountFailsTheTaskWithoutAnUpload)
{
    ASSERT_TRUE(signedIn());
    const QString file = tileset("world.mbtiles");
    cloud->setRequestLocked(true);
    Task* waiting = queueUpload(file);
    ASSERT_TRUE(runUntil(waiting, Task::StateUploadingError));
    EXPECT_TRUE(uploadSection(waiting).contains(
        "still didn't receive your Velmora Cloud account details, please wait a few seconds"));

    standIn.failNext(CloudStandIn::Step::SignIn, 401, R"({"errors": [{"message": "token <revoked>"}]})");
    cloud->login(standIn.account().token);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !cloud->signInErrors().isEmpty(); }, fixtures::kBackstopMs));
    const int requests = standIn.requestLines().size();
    Task* failed = queueUpload(file);
    ASSERT_TRUE(runUntil(failed, Task::StateUploadingError));
    EXPECT_TRUE(uploadSection(failed).contains("Unknown error #401")) << uploadSection(failed).toStdString();
    EXPECT_FALSE(uploadSection(failed).contains("please wait"));
    EXPECT_EQ(standIn.requestLines().size(), requests);
    EXPECT_TRUE(analytics->screens.isEmpty());
}

// Cancelled while the cloud processes: the task ends "Cancelled" on the
// cloud's answer and nothing of that upload follows the cancel request.
TEST_F(VelmoraPush, CancellingWhileProcessingEndsCancelledAndQuiet)
{
    ASSERT_TRUE(signedIn());
    standIn.scriptProcessing({{"processing", 10, {}}});
    Task* task = queueUpload(tileset("world.mbtiles"));
    ASSERT_TRUE(runUntil(task, Task::StateCloudProcessing));
    tasks->cancelProcessing();
    EXPECT_TRUE(analytics->screens.contains("upload-velmora-cloud-cancel"));
    ASSERT_TRUE(runUntil(task, Task::StateCancelled));
    EXPECT_EQ(task->status(), Task::StateCancelled);
    EXPECT_TRUE(uploadSection(task).contains("Upload cancelled by user"));
    ASSERT_TRUE(cloudQuiet());
    timer->fire();
    ASSERT_TRUE(cloudQuiet());
    const QStringList lines = standIn.requestLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), "POST /v1/datasets/ingest/" + standIn.ingestId() + "/cancel");
}

// Cancelled at each step of the upload: the task ends "Cancelled" and the
// cloud sees nothing of that upload after the step, but the cancel request.
TEST_F(VelmoraPush, CancellingAtEachStepEndsCancelledAndQuiet)
{
    ASSERT_TRUE(signedIn());
    const QString file = tileset("world.mbtiles");
    standIn.scriptProcessing({{"processing", 10, {}}});
    for (const char* step : {"GET /api/account", "POST /v1/datasets/ingest", "/process", "GET /v1/datasets/ingest/"}) {
        SCOPED_TRACE(step);
        qsizetype trigger = -1;
        QMetaObject::Connection cancelling =
            QObject::connect(&standIn, &CloudStandIn::requestLogged, [&](const QString& line) {
                if (trigger >= 0 || !(line.startsWith(step) || line.endsWith(step))) return;
                trigger = standIn.requestLines().size() - 1;
                QMetaObject::invokeMethod(tasks, [this] { tasks->cancelProcessing(); }, Qt::QueuedConnection);
            });
        Task* task = queueUpload(file);
        ASSERT_TRUE(runUntil(task, Task::StateCancelled));
        QObject::disconnect(cancelling);
        EXPECT_EQ(task->status(), Task::StateCancelled) << uploadSection(task).toStdString();
        ASSERT_TRUE(cloudQuiet());
        for (int i = 0; i < 5 && timer->fire(); ++i) ASSERT_TRUE(cloudQuiet());
        const QStringList after = standIn.requestLines().mid(trigger + 1);
        EXPECT_TRUE(after.isEmpty() || (after.size() == 1 && after.first().endsWith("/cancel")))
            << after.join(" | ").toStdString();
    }
}

// Signals of the account client outside an upload of its own (a late answer,
// the error of a sign-in) leave the other tasks alone.
TEST_F(VelmoraPush, SignalsOutsideItsUploadLeaveOtherTasksAlone)
{
    ASSERT_TRUE(signedIn());
    const QString file = tileset("world.mbtiles");
    standIn.failNext(CloudStandIn::Step::Announce, 400, R"({"errors": [{"message": "first failed"}]})");
    Task* first = queueUpload(file, QStringLiteral("first"));
    ASSERT_TRUE(runUntil(first, Task::StateUploadingError));

    push->setGoogleAccessKey("gak");
    push->setGoogleSecretKey("gsk");
    push->setGoogleBucketName("maps");
    engine.state->hold = true;
    ASSERT_TRUE(tasks->newTask());
    Task* second = tasks->active();
    second->setWorkflow(Task::Uploading);
    ASSERT_TRUE(second->sources()->insertOutputSource(file, true));
    second->makeDefaultTilesetTitle();
    second->setTilesetTitle("second");
    second->setCloud(CloudPushService::CloudGoogle);
    tasks->enqueueActiveTask();
    ASSERT_TRUE(turnUntil([this] { return engine.state->holding.load(); }));

    emit cloud->cloudError({"sign-in failed"});
    emit cloud->stateProcessing(10);
    emit cloud->uploadFinished();
    emit cloud->uploadCancelled();
    EXPECT_EQ(second->status(), Task::StateUploading);
    EXPECT_EQ(push->errorMsg(), "");
    EXPECT_TRUE(push->processing());
    EXPECT_FALSE(uploadSection(first).contains("sign-in failed"));

    engine.state->hold = false;
    ASSERT_TRUE(turnUntil([second] { return second->status() >= Task::StateFinished; }));
    EXPECT_EQ(second->status(), Task::StateFinished);
}

}  // namespace
