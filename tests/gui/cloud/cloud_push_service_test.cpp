// The cloud push service: bucket credentials and their check, and the bucket
// road of an upload task over a folder engine (or none).

#include <QSignalSpy>

#include "cloud/push_fixture.h"
#include "preview/sources/remote/remote_source.h"
#include "guitestkit/settings_peers.h"
#include "cloud/push/cloud_push_thread.h"

namespace {

using guitest::PushTest;

// The environment's pair holds unless the store holds both halves.
TEST(CloudPushCredentials, AStoredPairReplacesTheEnvironmentOnlyWhenComplete)
{
    // The middle rows hold half a pair each: a stored "st-ak" alone still yields "env-ak" with
    // "env-sk", so an access key is not joined with a secret from the other source.
    const struct {
        const char* storedAccess;
        const char* storedSecret;
        const char* access;
        const char* secret;
    } cases[] = {{"", "", "env-ak", "env-sk"},
                 {"st-ak", "", "env-ak", "env-sk"},
                 {"", "st-sk", "env-ak", "env-sk"},
                 {"st-ak", "st-sk", "st-ak", "st-sk"}};
    fixtures::ScopedEnv access("AWS_ACCESS_KEY_ID", "env-ak");
    fixtures::ScopedEnv secret("AWS_SECRET_ACCESS_KEY", "env-sk");
    fixtures::ScopedEnv account("AZURE_STORAGE_ACCOUNT", "acct");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.storedAccess) + "/" + c.storedSecret);
        guitest::RegisteredServices services;
        SettingsService* settings = guitest::addSettingsWithPeers(services).settings;
        settings->setAmazonAccessKey(c.storedAccess);
        settings->setAmazonSecretKey(c.storedSecret);
        settings->setAmazonBucketName("stored-bucket");
        // Added after the settings are filled, so the stored values are in place whenever the
        // service first reads them.
        auto* push = services.add(new CloudPushService);
        EXPECT_EQ(push->amazonAccessKey(), c.access);
        EXPECT_EQ(push->amazonSecretKey(), c.secret);
        // The bucket name comes from the store in each case, even where the key pair does not.
        EXPECT_EQ(push->amazonBucketName(), "stored-bucket");
        EXPECT_EQ(push->azureAccessKey(), "acct");
        EXPECT_FALSE(push->cloudPushSupported());
        guitest::takeWarnings(QStringLiteral("not registered"));
    }
}

TEST(CloudPushLookups, PerCloudTextsAndTheCustomS3Host)
{
    guitest::RegisteredServices services;
    auto* push = services.add(new CloudPushService);
    guitest::takeWarnings(QStringLiteral("not registered"));
    EXPECT_EQ(push->urlScheme(CloudPushService::CloudAmazon), "s3://");
    EXPECT_EQ(push->urlScheme(CloudPushService::CloudAzure), "az://");
    // A number that is no known cloud gives an empty scheme.
    EXPECT_EQ(push->urlScheme(9), "");
    EXPECT_EQ(push->cloudTypeName(CloudPushService::CloudGoogle), "Google Cloud services");
    push->setAmazonBucketName("plain");
    push->setAmazonBucketRegion("eu-west-3");
    EXPECT_EQ(push->bucket(CloudPushService::CloudAmazon), "plain");
    EXPECT_EQ(push->amazonBucketRegion(), "eu-west-3");

    QSignalSpy changed(push, &CloudPushService::amazonCustomHostChanged);
    push->setUseAmazonCustomHost(true);
    // With a custom host the bucket is the text after the last slash, so "a/b/c" gives "c";
    // without a slash the whole text is taken. The plain bucket name set above no longer counts.
    const struct {
        const char* host;
        const char* bucket;
    } cases[] = {{"minio.example:9000/maps", "maps"}, {"a/b/c", "c"}, {"nohost", "nohost"}};
    for (const auto& c : cases) {
        push->setAmazonCustomHost(c.host);
        EXPECT_EQ(push->bucket(CloudPushService::CloudAmazon), c.bucket) << c.host;
    }
    // Repeats the value of the last case, so the count stays at the three changes made in the
    // loop.
    push->setAmazonCustomHost("nohost");
    EXPECT_EQ(changed.count(), 3) << "stored and announced only when it changes";
    // The region "eu-west-3" was set above, but the getter hides it while the custom host is on.
    EXPECT_EQ(push->amazonBucketRegion(), "") << "no region with a custom host";
    EXPECT_EQ(push->region(CloudPushService::CloudGoogle), "");
    EXPECT_EQ(push->bucket(CloudPushService::CloudVelmora), "");
}

TEST(CloudPushProgress, ResetKeepsTheStartAndComparesFuzzily)
{
    guitest::RegisteredServices services;
    auto* push = services.add(new CloudPushService);
    guitest::takeWarnings(QStringLiteral("not registered"));
    QSignalSpy value(push, &CloudPushService::progressValueChanged);
    push->setProgressFrom(5);
    push->setProgressTo(100);
    // In doubles this sum is 0.30000000000000004, so an exact comparison would announce 0.3 as a
    // second change.
    push->setProgressValue(0.1 + 0.2);
    push->setProgressValue(0.3);
    EXPECT_EQ(value.count(), 1) << "0.1 + 0.2 counts as 0.3";
    push->resetUpload();
    EXPECT_EQ(push->progressFrom(), 5);
    EXPECT_EQ(push->progressTo(), 0);
    EXPECT_EQ(push->progressValue(), 0);
}

class BucketPush : public PushTest {
protected:
    BucketPush() : BucketPush(true) {}
    explicit BucketPush(bool withEngine)
    {
        // The base fixture is already built here and the cloud services are not, so clearing the
        // factory now leaves them without an engine from their start.
        if (!withEngine) CloudPushThread::setEngineFactory({});
        addCloudServices();
    }

    // An upload task of `cloud` over `file`, checked and queued as the pages do.
    Task* queueUpload(int cloud, const QString& file, const QString& title = QStringLiteral("World"))
    {
        // EXPECT instead of ASSERT, because gtest's fatal checks need a function that returns
        // void.
        EXPECT_TRUE(tasks->newTask());
        Task* task = tasks->active();
        task->setWorkflow(Task::Uploading);
        EXPECT_TRUE(task->sources()->insertOutputSource(file, true));
        task->makeDefaultTilesetTitle();
        // Set after the default title, so that `title` is the one that holds.
        task->setTilesetTitle(title);
        task->setCloud(cloud);
        // Marks the upload as pending, which needs the title, the cloud and that cloud's
        // credentials; a test therefore fills the credentials before it queues.
        EXPECT_TRUE(push->verifyInputsAndSchedule());
        tasks->enqueueActiveTask();
        return task;
    }
    bool ended(Task* task)
    {
        // Failed and cancelled states are numbered above StateFinished, so they end the wait too.
        // A true result means only that the task is over; tests check the exact status themselves.
        return turnUntil([task] { return task->status() >= Task::StateFinished; });
    }
    void fillCredentials()
    {
        push->setAmazonAccessKey("ak");
        push->setAmazonSecretKey("sk");
        push->setAmazonBucketName("maps");
        // Differs on purpose from the "eu-west-1" that the push reports, so a saved region shows
        // which of the two was kept.
        push->setAmazonBucketRegion("us-west-2");
        push->setGoogleAccessKey("gak");
        push->setGoogleSecretKey("gsk");
        push->setGoogleBucketName("gmaps");
        push->setAzureAccessKey("acct");
        push->setAzureSecretKey("ask");
        push->setAzureBucketName("amaps");
    }
};

TEST_F(BucketPush, ChecksTheTitleFirstThenTheCredentialsOfTheTasksCloud)
{
    ASSERT_TRUE(tasks->newTask());
    Task* task = tasks->active();
    task->setCloud(CloudPushService::CloudAmazon);
    // The test has set neither a title nor credentials at this point, yet the message names the
    // title, which shows the order of the checks.
    EXPECT_FALSE(push->verifyInputsAndSchedule());
    EXPECT_EQ(push->inputsCheckError(), "Tileset title is missing");

    task->setTilesetTitle("T");
    const struct {
        int cloud;
        bool custom;
        QStringList fields;  // access, secret, bucket or custom host
        bool complete;
    } cases[] = {{CloudPushService::CloudVelmora, false, {"", "", ""}, true},
                 {CloudPushService::CloudAmazon, false, {"ak", "sk", ""}, false},
                 {CloudPushService::CloudAmazon, false, {"ak", "sk", "b"}, true},
                 {CloudPushService::CloudAmazon, true, {"ak", "sk", ""}, false},
                 {CloudPushService::CloudAmazon, true, {"ak", "", "h/b"}, false},
                 {CloudPushService::CloudAmazon, true, {"ak", "sk", "h/b"}, true},
                 {CloudPushService::CloudGoogle, false, {"", "sk", "b"}, false},
                 {CloudPushService::CloudAzure, false, {"acct", "sk", "b"}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields.join('|').toStdString() + " cloud " + std::to_string(c.cloud));
        // A text left from before: a failed check replaces it, a passed one leaves it as it is.
        push->setInputsCheckError("earlier");
        push->setUseAmazonCustomHost(c.custom);
        push->setAmazonAccessKey(c.fields[0]);
        push->setAmazonSecretKey(c.fields[1]);
        // The field of the other mode is filled and never counts.
        push->setAmazonBucketName(c.custom ? "named" : c.fields[2]);
        push->setAmazonCustomHost(c.custom ? c.fields[2] : "h/x");
        // The same three fields go to each cloud, so the result depends on the cloud the task
        // names. The Google case fails because its access key is empty.
        push->setGoogleAccessKey(c.fields[0]);
        push->setGoogleSecretKey(c.fields[1]);
        push->setGoogleBucketName(c.fields[2]);
        push->setAzureAccessKey(c.fields[0]);
        push->setAzureSecretKey(c.fields[1]);
        push->setAzureBucketName(c.fields[2]);
        task->setCloud(c.cloud);
        EXPECT_EQ(push->verifyInputsAndSchedule(), c.complete);
        // The flag follows the latest check in both directions: the third case sets it, and the
        // fourth, with an empty custom host, clears it on the same task.
        EXPECT_EQ(task->uploadPending(), c.complete);
        EXPECT_EQ(push->inputsCheckError(),
                  c.complete ? "earlier" : "The bucket access credentials are not complete");
    }
}

// A push that works publishes the map's addresses, points the preview at it
// and saves the credentials that worked.
TEST_F(BucketPush, FinishesWithTheMapsAddressesAndSavesTheCredentials)
{
    const QString file = tileset("world.mbtiles");
    fillCredentials();
    const struct {
        int cloud;
        const char* base;
        const char* bucket;
    } cases[] = {{CloudPushService::CloudAmazon, "https://s3.eu-west-1.example.test/maps", "maps"},
                 {CloudPushService::CloudGoogle, "https://storage.googleapis.com/gmaps", "gmaps"},
                 {CloudPushService::CloudAzure, "https://acct.blob.core.windows.net/amaps", "amaps"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        Task* task = queueUpload(c.cloud, file, "World map");
        ASSERT_TRUE(ended(task));
        EXPECT_EQ(task->status(), Task::StateFinished) << task->reportText().toStdString();
        const QString base = QString::fromLatin1(c.base);
        // The base address keeps its placeholders; the full address fills %2 with the title and %3
        // with "ol3".
        EXPECT_EQ(task->browserUrlBase(), base + "/index.html#%2/%3");
        EXPECT_EQ(task->browserUrl(), base + "/index.html#World map/ol3");
        // The title's space is encoded as %20 here, while the browser address above keeps it as
        // typed.
        EXPECT_EQ(task->sources()->remoteSource()->tileJsonUrl(), base + "/World%20map/metadata.json");
        // The file lands in a folder named after the title inside the bucket, under its own file
        // name.
        EXPECT_TRUE(QFileInfo::exists(engine.state->root + '/' + c.bucket + "/World map/world.mbtiles"));
        EXPECT_FALSE(push->processing());
        EXPECT_TRUE(analytics->screens.contains("upload-other-cloud"));
    }
    // Read after the loop, so the store has to hold the credentials of all three clouds side by
    // side; a later push must not wipe those of an earlier one.
    EXPECT_EQ(settings->amazonAccessKey(), "ak");
    EXPECT_EQ(settings->amazonRegion(), "eu-west-1") << "the region the push reported";
    EXPECT_EQ(push->amazonBucketRegion(), "eu-west-1");
    EXPECT_EQ(settings->googleBucketName(), "gmaps");
    EXPECT_EQ(settings->azureSecretKey(), "ask");
}

TEST_F(BucketPush, ACustomS3HostGoesToTheEngineAsEndpointWithoutRegion)
{
    const QString file = tileset("world.mbtiles");
    fillCredentials();
    push->setUseAmazonCustomHost(true);
    push->setAmazonCustomHost("minio.example:9000/custom");
    Task* task = queueUpload(CloudPushService::CloudAmazon, file);
    ASSERT_TRUE(ended(task));
    EXPECT_EQ(task->status(), Task::StateFinished);
    // The host text is split at the slash: "minio.example:9000" becomes the endpoint and "custom"
    // the bucket. The region is empty although fillCredentials set one, and its bucket name "maps"
    // is not used.
    EXPECT_TRUE(engine.state->takeCalls().contains("push custom/World endpoint=minio.example:9000 region="));
    EXPECT_TRUE(settings->useCustomHost());
    // The settings keep the host text whole, with the bucket part.
    EXPECT_EQ(settings->amazonHost(), "minio.example:9000/custom");
}

// Failures of the engine fail the task with their text, escaped, and save nothing.
TEST_F(BucketPush, EngineFailuresFailTheTaskAndSaveNothing)
{
    const QString file = tileset("world.mbtiles");
    fillCredentials();
    // The cases fail in turn while preparing, in the operation, through a mere warning, and
    // through an empty endpoint host, which is reported as invalid credentials. A warning is thus
    // enough to fail the task.
    const struct {
        const char* prepareError;
        const char* operationError;
        const char* warning;
        const char* endpoint;
        const char* report;
    } cases[] = {{"Access <denied>", "", "", "h", "Access &lt;denied&gt;"},
                 {"", "Bucket gone", "", "h", "Bucket gone"},
                 {"", "", "Slow down", "h", "Slow down"},
                 {"", "", "", "", "Invalid AWS credentials!"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        // All four values are set for each case, so a failure scripted for one does not carry over
        // into the next.
        engine.state->prepareError = c.prepareError;
        engine.state->operationError = c.operationError;
        engine.state->pushWarning = c.warning;
        engine.state->endpointHost = c.endpoint;
        Task* task = queueUpload(CloudPushService::CloudAmazon, file);
        ASSERT_TRUE(ended(task));
        EXPECT_EQ(task->status(), Task::StateUploadingError);
        EXPECT_TRUE(task->report().value(Task::SectionUploadStatus).contains(c.report))
            << task->report().value(Task::SectionUploadStatus).toStdString();
        EXPECT_FALSE(push->processing());
        // The service itself holds "ak" from fillCredentials; the store stays empty because no
        // push has succeeded.
        EXPECT_EQ(settings->amazonAccessKey(), "");
    }
}

TEST_F(BucketPush, CancellingStopsThePushAndPublishesNothing)
{
    const QString file = tileset("world.mbtiles");
    fillCredentials();
    engine.state->hold = true;
    Task* task = queueUpload(CloudPushService::CloudGoogle, file);
    // Waits until the engine is really held inside the push, so the cancel meets a running push
    // and not a task that is still queued.
    ASSERT_TRUE(turnUntil([this] { return engine.state->holding.load(); }));
    EXPECT_TRUE(push->processing());
    tasks->cancelProcessing();
    ASSERT_TRUE(ended(task));
    EXPECT_EQ(task->status(), Task::StateCancelled);
    EXPECT_TRUE(task->browserUrl().isEmpty());
    EXPECT_TRUE(analytics->screens.contains("upload-other-cloud-cancel"));
    EXPECT_EQ(settings->googleAccessKey(), "");
}

// A folder of tiles has no tile set to push.
TEST_F(BucketPush, OnlyMBTilesArePushed)
{
    const QString file = tileset("world");
    fillCredentials();
    Task* task = queueUpload(CloudPushService::CloudAzure, file);
    ASSERT_TRUE(ended(task));
    EXPECT_EQ(task->status(), Task::StateUploadingError);
    EXPECT_TRUE(task->report().value(Task::SectionUploadStatus).contains("not suitable for upload"));
    // The refusal comes before the engine is used at all: not even a prepare call is recorded.
    EXPECT_TRUE(engine.state->takeCalls().isEmpty());
}

class BucketPushWithoutEngine : public BucketPush {
protected:
    // Passed as an argument because the factory must be cleared before the base constructor adds
    // the services; the body of this constructor would run too late.
    BucketPushWithoutEngine() : BucketPush(false) {}
};

// This build has no engine: every bucket push fails with the system's text.
TEST_F(BucketPushWithoutEngine, EveryCloudFailsWithTheLinuxText)
{
    const QString file = tileset("world.mbtiles");
    fillCredentials();
    EXPECT_FALSE(push->cloudPushSupported());
    for (int cloud : {CloudPushService::CloudAmazon, CloudPushService::CloudGoogle, CloudPushService::CloudAzure}) {
        SCOPED_TRACE(cloud);
        Task* task = queueUpload(cloud, file);
        ASSERT_TRUE(ended(task));
        EXPECT_EQ(task->status(), Task::StateUploadingError);
        EXPECT_TRUE(task->report().value(Task::SectionUploadStatus)
                        .contains("Upload to cloud is currently not supported on Linux OS!"));
        // The task has ended and the thread is idle, so the next cloud in the loop starts from
        // rest.
        EXPECT_FALSE(push->pushThread()->isRunning());
    }
    EXPECT_EQ(settings->amazonAccessKey(), "");
}

}  // namespace
