// The usage event of velmora-upload: one per upload, in the graphical
// program's form, with the client id shared through the settings store.

#include <gtest/gtest.h>

#include <QJsonArray>

#include "upload/upload_harness.h"

namespace {

using uploadtest::LoopbackCloud;
using uploadtest::UploadEnvironment;

uploadtest::ProgramRun uploadOnce(UploadEnvironment& environment, const QString& file, const QString& locale)
{
    QProcessEnvironment variables = environment.environment();
    variables.insert("VELMORA_TOKEN", "abc");
    variables.insert("LC_ALL", locale);
    return uploadtest::runUpload({"upload", file}, variables);
}

QJsonObject params(const QJsonObject& body)
{
    return body.value("events").toArray().first().toObject().value("params").toObject();
}

TEST(UploadEvents, FirstRunStoresTheClientIdAndTheNextRunSendsItAgain)
{
    UploadEnvironment environment;
    const QString file = uploadtest::makeMbtiles(environment.filePath("world.mbtiles"), 1000);
    QList<QJsonObject> bodies;
    QList<QByteArray> agents;
    for (int runNumber = 0; runNumber < 2; ++runNumber) {
        LoopbackCloud cloud;
        cloud.configure(environment);
        EXPECT_EQ(uploadOnce(environment, file, "pt_BR.UTF-8").exitCode, 0);
        // The program ends once its event has left; the collector may read it a moment later.
        ASSERT_TRUE(cloud.collector.waitForRequests(1));
        ASSERT_EQ(cloud.events().size(), 1);
        bodies.append(cloud.events().first());
        agents.append(cloud.collector.requests().first().headers.value("user-agent"));
        EXPECT_EQ(cloud.collector.requests().first().headers.value("content-type"), "application/json");
    }
    const QString stored = environment.setting("AnalyticsCID_v2").toString();
    EXPECT_TRUE(stored.startsWith('{') && stored.endsWith('}')) << stored.toStdString();
    EXPECT_EQ(bodies.at(0).value("client_id").toString(), stored);
    EXPECT_EQ(bodies.at(1).value("client_id").toString(), stored);

    const QJsonObject event = bodies.at(0).value("events").toArray().first().toObject();
    EXPECT_EQ(event.value("name").toString(), "engine-uploader-upload");
    const QJsonObject sent = params(bodies.at(0));
    EXPECT_EQ(sent.value("page_title").toString(), "uploader-upload");
    EXPECT_EQ(sent.value("system_name").toString(), "Linux");
    EXPECT_EQ(sent.value("app_name").toString(), "Velmora Upload");
    EXPECT_EQ(sent.value("app_version").toString(), "14.1.2");
    EXPECT_EQ(sent.value("language").toString(), "pt-br");
    EXPECT_FALSE(sent.value("system_version").toString().contains('('));
    EXPECT_EQ(sent.value("user_agent").toString().toUtf8(), agents.at(0));
    EXPECT_TRUE(agents.at(0).contains("; pt-br) Velmora Upload/14.1.2 GAnalytics/1.0 (Qt/")) << agents.at(0).toStdString();
    EXPECT_EQ(sent.keys(), (QStringList{"aiid", "app_name", "app_version", "batch_id", "language", "page_title",
                                        "system_name", "system_version", "user_agent"}));
    EXPECT_NE(sent.value("batch_id"), params(bodies.at(1)).value("batch_id"));
}

// An upload that fails at once, its cloud refusing the connection, ends the
// program a moment after the event was posted: the event still arrives.
TEST(UploadEvents, AnUploadThatFailsAtOnceStillSendsItsEvent)
{
    LoopbackCloud cloud;
    UploadEnvironment environment;
    cloud.configure(environment);
    environment.setSetting(QStringLiteral("services/cloudSite"), QStringLiteral("http://127.0.0.1:1"));
    environment.setSetting(QStringLiteral("services/ingest"), QStringLiteral("http://127.0.0.1:1/v1"));
    const QString file = uploadtest::makeMbtiles(environment.filePath("world.mbtiles"), 1000);
    for (int run = 0; run < 5; ++run) {
        EXPECT_EQ(uploadOnce(environment, file, "en_US.UTF-8").exitCode, 1);
        // Written out before the program ended, read by the collector here.
        ASSERT_TRUE(cloud.collector.waitForRequests(run + 1)) << "run " << run;
        EXPECT_EQ(cloud.events().size(), run + 1);
    }
}

TEST(UploadEvents, NoCollectorAddressMeansNoEvent)
{
    LoopbackCloud cloud;
    UploadEnvironment environment;
    cloud.configure(environment, false);
    const QString file = uploadtest::makeMbtiles(environment.filePath("world.mbtiles"), 1000);
    EXPECT_EQ(uploadOnce(environment, file, "en_US.UTF-8").exitCode, 0);
    EXPECT_TRUE(cloud.collector.requests().isEmpty());
    EXPECT_FALSE(environment.setting("AnalyticsCID_v2").isValid());
}

}  // namespace
