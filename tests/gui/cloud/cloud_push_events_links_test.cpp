// The cloud push service's usage events and the account links of its error
// texts, through the real analytics and link services.

#include <QRegularExpression>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

#include "cloud/cloud_push_service.h"
#include "fakes/recording_cloud.h"
#include "guitestkit/analytics_fixture.h"

namespace {

// Uploads to the Velmora cloud through the push service, then checks the links in its error text
// after a refusal and the usage events that reach the collector. startPush wires the services and
// makes one uploading task the running one; a test then signs in, starts the upload and either
// emits a refusal signal on the recording cloud or cancels. hrefs reads the link targets back out
// of the error text. The cloud and push pointers are null until startPush has run, so a test calls
// it first.
class CloudPushEventsTest : public guitest::AnalyticsTest {
protected:
    CloudPushService& startPush()
    {
        startLinks(QStringLiteral("https://docs.test"), collector.origin());
        cloud = services.add(new fakes::RecordingCloudService);
        push = services.add(new CloudPushService);
        Task* task = tasks->addQueued(QStringLiteral("upload"));
        task->setWorkflow(Task::Uploading);
        tasks->setRunning(task);
        return *push;
    }
    // gtest calls this before the fixture is destroyed, so the running task is cleared while the
    // fixture's members still exist.
    void TearDown() override { tasks->setRunning(nullptr); }

    fakes::RecordingCloudService* cloud = nullptr;
    CloudPushService* push = nullptr;
};

// The targets of the links in a rich text, as the text view opens them.
QStringList hrefs(const QString& richText)
{
    QStringList found;
    const QRegularExpression anchor(QStringLiteral("<a href=\"([^\"]*)\">"));
    // The captured attribute is still HTML-escaped; reading it as a fragment turns "&amp;" back
    // into "&", so it can equal a plain address.
    for (auto it = anchor.globalMatch(richText); it.hasNext();)
        found.append(QTextDocumentFragment::fromHtml(it.next().captured(1)).toPlainText());
    return found;
}

TEST_F(CloudPushEventsTest, ErrorTextsLinkToTheTaggedAccountPages)
{
    const QString settings = QStringLiteral("https://cloud.test/account/settings?");
    const struct {
        void (CloudService::*signal)();
        bool signedIn;
        QStringList links;
    } cases[] = {
        {&CloudService::uploadForbidden, true, {settings + guitest::tagged("upload%20%7C%20cloud", "forbidden")}},
        {&CloudService::tilesLimitExceeded, true,
         {settings + guitest::tagged("upload%20%7C%20cloud", "tiles%20limit%20exceeded"),
          "https://cloud.test/tiles/?" + guitest::tagged("upload%20%7C%20cloud", "tiles%20limit%20exceeded")}},
        {&CloudService::tilesLimitExceeded, false, {QStringLiteral("openCloudDialog")}},
        {&CloudService::storageLimitExceeded, true,
         {settings + guitest::tagged("upload%20%7C%20cloud", "storage%20limit%20exceeded")}},
    };
    CloudPushService& service = startPush();
    for (const auto& c : cases) {
        cloud->signIn(QStringLiteral("key"), c.signedIn);
        service.startUploadVelmora();
        emit (cloud->*c.signal)();
        EXPECT_EQ(hrefs(service.errorMsg()), c.links) << service.errorMsg().toStdString();
        // The next case needs a clean upload and a running task again. The refused task is looked
        // up among those queued but not started; that list must not be empty, as first() requires
        // an element.
        service.resetUpload();
        tasks->setRunning(tasks->tasks(fakes::RecordingTasksService::QueuedNotStarted).first());
    }
}

TEST_F(CloudPushEventsTest, UploadAndCancelReachTheCollector)
{
    CloudPushService& service = startPush();
    cloud->signIn(QStringLiteral("key"));
    service.startUploadVelmora();
    service.cancelUpload();
    // The queue adds its own "engine-task-result" for the cancelled task.
    ASSERT_TRUE(collector.waitForRequests(3));
    // Sorted because the check is about which events arrive, not in which order.
    QStringList names = collector.eventNames();
    names.sort();
    EXPECT_EQ(names, (QStringList{"engine-task-result", "engine-upload-velmora-cloud",
                                  "engine-upload-velmora-cloud-cancel"}));
    for (const char* name : {"engine-upload-velmora-cloud", "engine-upload-velmora-cloud-cancel"}) {
        const QJsonObject params = collector.event(QLatin1String(name)).value(QLatin1String("params")).toObject();
        EXPECT_EQ(params.value(QLatin1String("workflow")).toString(), QStringLiteral("uploading")) << name;
        EXPECT_EQ(params.value(QLatin1String("task_id")).toString(), QStringLiteral("none")) << name;
    }
}

}  // namespace
