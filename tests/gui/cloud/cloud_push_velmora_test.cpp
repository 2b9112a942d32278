// The Velmora Cloud road of the cloud push service: what it asks of the
// account client and how the client's signals end the task that started the
// upload, and no other.

#include <QSignalSpy>

#include "cloud/push_fixture.h"
#include "cloud/cloud_service.h"
#include "support/analytics_service.h"
#include "support/link_service.h"

namespace {

// An account client that records the uploads asked of it; the test sends
// its signals by hand.
class ScriptedCloud : public CloudService {
public:
    using CloudService::CloudService;

    QString email() const override { return accountEmail; }
    bool anonymous() const override { return signedOut; }
    bool requestLocked() const override { return locked; }
    QString signInError() const override { return failedSignIn; }
    void uploadTileset(const QString& title, const QString& filePath) override
    {
        calls.append(QStringLiteral("upload %1 %2").arg(title, filePath));
    }
    void cancelIngest() override { calls.append(QStringLiteral("cancel")); }
    CloudTilesetInfo uploadedTileset() const override { return info; }

    QString accountEmail = QStringLiteral("a<b>@example.test");
    bool signedOut = false;
    bool locked = false;
    QString failedSignIn;
    CloudTilesetInfo info;
    QStringList calls;
};

// Links named by their parts, so a test can see which one a text holds.
class NamedLinks : public LinkService {
public:
    using LinkService::LinkService;
    QString vlCloud(const QString& link, const QString& medium, const QString& content) override
    {
        return QStringLiteral("https://cloud.test/%1?m=%2&c=%3").arg(link, medium, content);
    }
};

class VelmoraPush : public guitest::PushTest {
protected:
    VelmoraPush()
    {
        services.add(new NamedLinks);
        cloud = services.add(new ScriptedCloud);
        addCloudServices();
    }

    // A queued upload task to Velmora Cloud, started by the queue.
    Task* startUpload(const QString& title = QStringLiteral("World"))
    {
        EXPECT_TRUE(tasks->newTask());
        Task* task = tasks->active();
        task->setWorkflow(Task::Uploading);
        task->setTilesetTitle(title);
        task->setCloud(CloudPushService::CloudVelmora);
        task->setUploadOutputFile(QStringLiteral("/data/world.mbtiles"));
        EXPECT_TRUE(push->verifyInputsAndSchedule());
        tasks->enqueueActiveTask();
        EXPECT_TRUE(turnUntil([task] { return task->status() != Task::StateReady; }));
        return task;
    }
    QString uploadSection(const Task* task) const { return task->report().value(Task::SectionUploadStatus); }

    ScriptedCloud* cloud = nullptr;
};

TEST_F(VelmoraPush, UploadsThroughTheAccountAndFinishesWithTheViewerLink)
{
    Task* task = startUpload();
    EXPECT_EQ(cloud->calls, QStringList{"upload World /data/world.mbtiles"});
    EXPECT_TRUE(push->processing());
    EXPECT_EQ(analytics->screens, QStringList{"upload-velmora-cloud"});

    emit cloud->uploadProgressChanged(40);
    EXPECT_EQ(push->progressTo(), 100);
    EXPECT_EQ(task->uploadingProgress(), 40);
    emit cloud->stateProcessing(55);
    EXPECT_EQ(task->status(), Task::StateCloudProcessing);
    EXPECT_EQ(task->uploadingProgress(), 55);

    cloud->info = {"World", "", "", "https://api.test/tiles/d1/tiles.json?key=k", "https://cloud.test/tiles/d1?key=k"};
    emit cloud->uploadFinished();
    EXPECT_EQ(task->status(), Task::StateFinished);
    EXPECT_EQ(task->browserUrl(), "https://cloud.test/tiles/d1?key=k");
    EXPECT_EQ(task->browserUrlBase(), "");
    EXPECT_EQ(task->sources()->remoteSource()->tileJsonUrl(), "https://api.test/tiles/d1/tiles.json?key=k");
    EXPECT_FALSE(push->processing());
}

// Refusals of the account client become the task's error: texts with their
// links, the outside texts escaped.
TEST_F(VelmoraPush, AccountRefusalsFailTheTaskWithTheirTexts)
{
    const struct {
        void (CloudService::*signal)();
        bool anonymous;
        const char* part;
    } cases[] = {
        {&CloudService::tilesLimitExceeded, true, "Get a free <a href=\"openCloudDialog\">Velmora Cloud account</a>"},
        {&CloudService::tilesLimitExceeded, false,
         "Please <a href=\"https://cloud.test/settings?m=upload | cloud&amp;c=tiles limit exceeded\">upgrade</a> or "
         "<a href=\"https://cloud.test/tiles?m=upload | cloud&amp;c=tiles limit exceeded\">remove</a> some"},
        {&CloudService::storageLimitExceeded, false,
         "exceeds Velmora Cloud storage limit. Please <a href=\"https://cloud.test/settings?m=upload | "
         "cloud&amp;c=storage limit exceeded\">upgrade your account a&lt;b&gt;@example.test</a>."},
        {&CloudService::uploadForbidden, false,
         "Account a&lt;b&gt;@example.test cannot upload tiles to Velmora Cloud. Please <a "
         "href=\"https://cloud.test/settings?m=upload | cloud&amp;c=forbidden\">upgrade</a>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        cloud->signedOut = c.anonymous;
        Task* task = startUpload();
        emit(cloud->*c.signal)();
        EXPECT_EQ(task->status(), Task::StateUploadingError);
        EXPECT_TRUE(uploadSection(task).contains(c.part)) << uploadSection(task).toStdString();
        EXPECT_FALSE(push->processing());
    }
}

TEST_F(VelmoraPush, CloudErrorsAreEscapedAndJoinedByLineBreaks)
{
    Task* task = startUpload();
    emit cloud->cloudError({"Tile <size>", "second & last"});
    EXPECT_EQ(task->status(), Task::StateUploadingError);
    EXPECT_EQ(push->errorMsg(), "Tile &lt;size&gt;<br>second &amp; last");
    EXPECT_TRUE(uploadSection(task).contains("Tile &lt;size&gt;<br>second &amp; last"));
}

// While the account details are missing the task fails at once: with the
// waiting text during a sign-in, with the sign-in's own error after a failed one.
TEST_F(VelmoraPush, ALockedAccountFailsTheTaskWithoutAnUpload)
{
    cloud->locked = true;
    const struct {
        const char* signInError;
        const char* text;
    } cases[] = {{"", "still didn't receive your Velmora Cloud account details, please wait a few seconds"},
                 {"Unknown error #401 occurred <x>", "Unknown error #401 occurred &lt;x&gt;"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        cloud->failedSignIn = c.signInError;
        Task* task = startUpload();
        EXPECT_EQ(task->status(), Task::StateUploadingError);
        EXPECT_TRUE(uploadSection(task).contains(c.text)) << uploadSection(task).toStdString();
        EXPECT_TRUE(cloud->calls.isEmpty());
        EXPECT_TRUE(analytics->screens.isEmpty());
    }
}

TEST_F(VelmoraPush, CancellingAsksTheAccountAndEndsOnItsAnswer)
{
    Task* task = startUpload();
    tasks->cancelProcessing();
    EXPECT_EQ(cloud->calls.last(), "cancel");
    EXPECT_TRUE(analytics->screens.contains("upload-velmora-cloud-cancel"));
    EXPECT_FALSE(push->processing());
    emit cloud->uploadCancelled();
    EXPECT_EQ(task->status(), Task::StateCancelled);
    EXPECT_TRUE(uploadSection(task).contains("Upload cancelled by user"));
}

// Signals of the account client outside an upload of its own (a late answer,
// the error of a sign-in) leave the other tasks alone.
TEST_F(VelmoraPush, SignalsOutsideItsUploadLeaveOtherTasksAlone)
{
    Task* first = startUpload(QStringLiteral("first"));
    emit cloud->cloudError({"first failed"});
    ASSERT_EQ(first->status(), Task::StateUploadingError);

    push->setGoogleAccessKey("gak");
    push->setGoogleSecretKey("gsk");
    push->setGoogleBucketName("maps");
    engine.state->hold = true;
    ASSERT_TRUE(tasks->newTask());
    Task* second = tasks->active();
    second->setWorkflow(Task::Uploading);
    ASSERT_TRUE(second->sources()->insertOutputSource(tileset("world.mbtiles"), true));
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
    EXPECT_EQ(first->status(), Task::StateUploadingError);
    EXPECT_FALSE(uploadSection(first).contains("sign-in failed"));

    engine.state->hold = false;
    ASSERT_TRUE(turnUntil([second] { return second->status() >= Task::StateFinished; }));
    EXPECT_EQ(second->status(), Task::StateFinished);
}

}  // namespace
