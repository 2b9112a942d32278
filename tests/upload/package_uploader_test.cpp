// The ingest client in-process with a recording wait timer: the 500 ms
// status polls, and processing that always ends (cancelled, or out of time).

#include <gtest/gtest.h>

#include <QTest>

#include <memory>

#include "cloud/network/upload_test_support.h"
#include "upload/package_uploader.h"
#include "upload/upload_configuration.h"
#include "upload/upload_harness.h"

namespace {

struct PollCase {
    const char* name;
    QList<QJsonObject> states;
    int timeoutSeconds;
    QList<int> progressWhileProcessing;
    QList<int> waits;
    QString outcome;  // "completed" or the failure message
};

void PrintTo(const PollCase& test, std::ostream* out) { *out << test.name; }

class StatusPolls : public testing::TestWithParam<PollCase> {};

TEST_P(StatusPolls, WaitHalfASecondBetweenStatusRequestsUntilProcessingEnds)
{
    const PollCase& test = GetParam();
    uploadtest::LoopbackCloud cloud;
    cloud.answerStates(test.states);
    QTemporaryDir folder;
    const QString file = cloudtest::makeFile(folder, 300000);

    PackageUploader uploader;
    UploadConfiguration configuration;
    configuration.cloudSite = QUrl(cloud.cloud.origin());
    configuration.ingestService = QUrl(cloud.cloud.origin("/v1"));
    configuration.supportSite = uploadtest::supportSite;
    configuration.processingTimeoutSeconds = test.timeoutSeconds;
    uploader.configure(configuration);
    auto timer = std::make_shared<cloudtest::RecordingDelayTimer>();
    uploader.setDelayTimer(timer);

    QStringList stages;
    QList<int> progress;
    QString outcome;
    QObject::connect(&uploader, &PackageUploader::uploadStatusChanged, [&](const QString& stage) { stages.append(stage); });
    QObject::connect(&uploader, &PackageUploader::statusProgressChanged, [&](int value) {
        if (stages.endsWith("Processing")) progress.append(value);
    });
    QObject::connect(&uploader, &PackageUploader::uploadCompleted, [&] { outcome = "completed"; });
    QObject::connect(&uploader, &PackageUploader::uploadFailed, [&](const QString& message) { outcome = message; });
    uploader.setAuthToken("abc");
    uploader.upload(file);

    ASSERT_TRUE(cloudtest::waitUntil([&] { return !outcome.isEmpty(); }));
    EXPECT_EQ(outcome, test.outcome);
    EXPECT_EQ(stages, (QStringList{"Uploading", "Processing"}));
    EXPECT_EQ(progress, test.progressWhileProcessing);
    EXPECT_EQ(timer->delays, test.waits);
    EXPECT_EQ(cloud.requestsTo(uploadtest::statusPath()).size(), test.waits.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(
    PackageUploader, StatusPolls,
    testing::Values(
        PollCase{"processingThenCompleted",
                 {{{"state", "processing"}, {"progress", 10}}, {{"state", "processing"}, {"progress", 55}},
                  {{"state", "completed"}}},
                 21600, {10, 55}, {500, 500}, "completed"},
        PollCase{"otherStateKeepsPolling", {{{"state", "queued"}}, {{"state", "completed"}}}, 21600, {}, {500},
                 "completed"},
        PollCase{"canceledFails", {{{"state", "processing"}, {"progress", 30}}, {{"state", "canceled"}}}, 21600, {30},
                 {500}, "Processing in Velmora Cloud canceled\n"},
        PollCase{"outOfTimeFails", {{{"state", "processing"}, {"progress", 5}}}, 0, {5}, {},
                 "Processing in Velmora Cloud did not finish in time.\n"}),
    [](const testing::TestParamInfo<PollCase>& info) { return std::string(info.param.name); });

}  // namespace
