#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QNetworkReply>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "app/identity/app_identity.h"
#include "app/identity/namespace.h"
#include "app/messages/error_service.h"
#include "app/settings/settings_service.h"
#include "fakes/recording_analytics.h"
#include "fakes/recording_tasks.h"
#include "testkit/backstop.h"
#include "testkit/fixtures.h"
#include "testkit/gui/feed_server.h"
#include "guitestkit/gui_environment.h"
#include "guitestkit/message_capture.h"
#include "guitestkit/registered_services.h"
#include "support/updates/auto_update_service.h"
#include "support/updates/fv_updater.h"

namespace {

using fixtures::FeedServer;

class AutoUpdateServiceTest : public testing::Test {
protected:
    // With the test's download server as the setting, or, without it, the
    // build's default.
    explicit AutoUpdateServiceTest(bool withServer = true)
        : domain_(QCoreApplication::organizationDomain()), version_(QCoreApplication::applicationVersion())
    {
        QCoreApplication::setOrganizationDomain(identity::organisationDomain);
        QCoreApplication::setApplicationVersion(identity::version);
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, identity::organisationName,
                        identity::productName);
        if (withServer) store.setValue(QStringLiteral("services/updates"), server.origin());
        else store.remove(QStringLiteral("services/updates"));
        store.sync();
        tasks = services.add(new fakes::RecordingTasksService);
        errors = services.add(new ErrorService);
        services.add(new fakes::RecordingAnalyticsService);
        services.add(new Namespace);
        settings = services.add(new SettingsService);
        settings->initialize();
    }
    ~AutoUpdateServiceTest() override
    {
        service.reset();
        QCoreApplication::setOrganizationDomain(domain_);
        QCoreApplication::setApplicationVersion(version_);
    }

    AutoUpdateService& start()
    {
        service = std::make_unique<AutoUpdateService>(&updater, nullptr);
        service->setUpdaterProgram(testHome() + QStringLiteral("/velmora-engine-updater"));
        return *service;
    }

    // Serves 15.0 on the release channel and lets the service find it.
    void propose()
    {
        server.serve(FeedServer::feedPath(), {fixtures::offering("15.0", server.installerUrl())});
        QSignalSpy available(service.get(), &AutoUpdateService::updateAvailable);
        service->checkForUpdates(false);
        ASSERT_TRUE(available.wait(fixtures::kBackstopMs));
    }

    // A fake updater that writes its arguments, one a line, beside itself.
    static QString writeFakeUpdater()
    {
        const QString path = testHome() + QStringLiteral("/velmora-engine-updater");
        QFile script(path);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.tmp\" && mv \"$0.args.tmp\" \"$0.args\"\n");
        script.close();
        script.setPermissions(script.permissions() | QFile::ExeOwner);
        return path + QStringLiteral(".args");
    }
    // Runs the event loop until no fake updater runs: an updater is started
    // (its program running) before the call that starts it returns, so any
    // that was started has written its arguments by then.
    static bool fakeUpdatersEnded()
    {
        const QByteArray script = (testHome() + QStringLiteral("/velmora-engine-updater")).toLocal8Bit();
        const auto running = [&script] {
            QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
            while (processes.hasNext()) {
                QFile commandLine(processes.next() + QStringLiteral("/cmdline"));
                if (commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().contains(script)) return true;
            }
            return false;
        };
        return QTest::qWaitFor([&running] { return !running(); }, fixtures::kBackstopMs);
    }

    static QString testHome() { return guitest::testHome(); }

    FeedServer server;
    guitest::RegisteredServices services;
    fakes::RecordingTasksService* tasks = nullptr;
    ErrorService* errors = nullptr;
    SettingsService* settings = nullptr;
    FvUpdater updater;
    std::unique_ptr<AutoUpdateService> service;

private:
    QString domain_;
    QString version_;
};

TEST_F(AutoUpdateServiceTest, FeedAddressFollowsTheChannel)
{
    struct Case {
        const char* testing;
        bool beta;
        QString path;
    };
    const Case cases[] = {
        {"", false, "/engine/release/appcast.xml"},
        {"", true, "/engine/beta/release/appcast.xml"},
        {"1", false, "/engine/testing/release/appcast.xml"},
        {"1", true, "/engine/testing/release/appcast.xml"},  // testing beats beta
    };
    for (const Case& c : cases) {
        const fixtures::ScopedEnv testing("VELMORA_TESTING", c.testing);
        const QSignalBlocker quiet(settings);
        settings->setBetaTester(c.beta);
        start();
        EXPECT_EQ(service->feedUrl(), server.origin(c.path)) << c.testing << c.beta;
        EXPECT_EQ(service->updateUrl(), service->feedUrl());
        EXPECT_EQ(updater.feedURL().toString(), service->feedUrl());
    }
    // Composing the address at start checks nothing: a check started is a
    // request on its way from then on.
    QCoreApplication::processEvents();
    EXPECT_TRUE(updater.findChildren<QNetworkReply*>().isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(service->proposedVersion(), identity::version);
}

TEST_F(AutoUpdateServiceTest, EachBetaToggleStartsOneSilentCheck)
{
    start();
    server.serve(FeedServer::feedPath("beta"), {fixtures::offering("15.0", server.installerUrl())});
    server.serve(FeedServer::feedPath(), {fixtures::offering("14.0", server.installerUrl())});
    QSignalSpy version(service.get(), &AutoUpdateService::proposedVersionChanged);
    settings->setBetaTester(true);
    ASSERT_TRUE(version.wait(fixtures::kBackstopMs));
    EXPECT_EQ(service->proposedVersion(), "15.0");
    settings->setBetaTester(false);
    ASSERT_TRUE(server.waitForRequests(2));
    // Every request of the checks has ended and reached the server by then.
    ASSERT_TRUE(QTest::qWaitFor([this] { return updater.findChildren<QNetworkReply*>().isEmpty(); },
                                fixtures::kBackstopMs));
    EXPECT_EQ(server.paths(), (QStringList{FeedServer::feedPath("beta"), FeedServer::feedPath()}));
}

TEST_F(AutoUpdateServiceTest, ShortLinkDropsTheQueryAndTheUser)
{
    start();
    QSignalSpy link(service.get(), &AutoUpdateService::downloadLinkChanged);
    QSignalSpy shortLink(service.get(), &AutoUpdateService::downloadShortlinkChanged);
    service->setDownloadLink("https://download.velmora.example/setup.exe?src=app&x=1");
    EXPECT_EQ(service->downloadShortlink(), "https://download.velmora.example/setup.exe");
    service->setDownloadLink("https://download.velmora.example/setup.exe?src=app&x=1");
    EXPECT_EQ(link.count(), 1);
    EXPECT_EQ(shortLink.count(), 1);
    service->setDownloadLink("https://download.velmora.example/other.exe");
    EXPECT_EQ(service->downloadShortlink(), "https://download.velmora.example/other.exe");
    service->setDownloadLink("https://user:SECRET@download.velmora.example/x.exe#SECRET");
    EXPECT_EQ(service->downloadShortlink(), "https://download.velmora.example/x.exe");

    QSignalSpy postpone(service.get(), &AutoUpdateService::postponeLimitChanged);
    service->setPostponeLimit("3");
    service->setPostponeLimit("3");
    EXPECT_EQ(postpone.count(), 2);
}

TEST_F(AutoUpdateServiceTest, InstallStartsTheUpdaterWithVersionAndAddress)
{
    start();
    const QString arguments = writeFakeUpdater();
    propose();
    QSignalSpy started(service.get(), &AutoUpdateService::updaterStarted);
    service->installUpdate();
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(service->downloadLink(), server.installerUrl());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(arguments); }, fixtures::kBackstopMs));
    QFile written(arguments);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()), "15.0\n" + server.installerUrl() + "\n");
}

TEST_F(AutoUpdateServiceTest, NothingStartsWithoutAProposedUpdate)
{
    start();
    const QString arguments = writeFakeUpdater();
    QSignalSpy started(service.get(), &AutoUpdateService::updaterStarted);
    service->installUpdate();
    service->launchUpdater(QString());
    EXPECT_EQ(started.count(), 0);
    ASSERT_TRUE(fakeUpdatersEnded());
    EXPECT_FALSE(QFile::exists(arguments));
}

TEST_F(AutoUpdateServiceTest, AnUpdaterThatCannotStartKeepsTheProgram)
{
    // A program folder that vanished under the program reads as "."; an
    // updater there is the working folder's, whatever it is, and never runs.
    struct Case {
        const char* name;
        QString program;
        bool inWorkingFolder;
    };
    const Case cases[] = {
        {"missing", testHome() + "/velmora-engine-updater", false},
        {"found from the working folder", "./velmora-engine-updater", true},
        {"bare name in the working folder", "velmora-engine-updater", true},
    };
    start();
    propose();
    const QString before = QDir::currentPath();
    for (const Case& c : cases) {
        QFile::remove(testHome() + "/velmora-engine-updater");
        if (c.inWorkingFolder) writeFakeUpdater();
        ASSERT_TRUE(QDir::setCurrent(testHome()));
        service->setUpdaterProgram(c.program);
        QSignalSpy started(service.get(), &AutoUpdateService::updaterStarted);
        QSignalSpy error(service.get(), &AutoUpdateService::errorMessage);
        service->installUpdate();
        QDir::setCurrent(before);
        EXPECT_EQ(started.count(), 0) << c.name;
        ASSERT_EQ(error.count(), 1) << c.name;
        EXPECT_EQ(error.first().first().toString(), "The updater could not be started: " + c.program) << c.name;
    }
    QFile::remove(testHome() + "/velmora-engine-updater");
}

TEST_F(AutoUpdateServiceTest, ARunningTaskAsksFirst)
{
    start();
    const QString arguments = writeFakeUpdater();
    propose();
    tasks->setRunning(new Task(tasks));
    QStringList questions;
    ErrorService::UserAnswer answer = ErrorService::No;
    QObject::connect(errors, &ErrorService::showErrorMessage, errors,
                     [&](int, const QString&, const QString& text) {
                         questions.append(text);
                         errors->setAnswer(answer);
                     });
    QSignalSpy started(service.get(), &AutoUpdateService::updaterStarted);
    service->installUpdate();
    EXPECT_EQ(started.count(), 0);
    ASSERT_TRUE(fakeUpdatersEnded());
    EXPECT_FALSE(QFile::exists(arguments));

    answer = ErrorService::Yes;
    service->installUpdate();
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(questions, QStringList(2, "You have unfinished task(s) in the queue.<br/>Do you want to quit anyway?"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(arguments); }, fixtures::kBackstopMs));
    tasks->setRunning(nullptr);
}

TEST_F(AutoUpdateServiceTest, TheFeedsQueueMessageReachesTheTaskList)
{
    start();
    fixtures::AppcastItem item = fixtures::offering("14.1.2", server.installerUrl());
    item.queueMessage = "Servers down <a href=\"https://www.velmora.example/status\">tonight</a>";
    server.serve(FeedServer::feedPath(), {item});
    QSignalSpy queue(tasks, &TasksService::queueMessageChanged);
    service->checkForUpdates(true);
    ASSERT_TRUE(queue.wait(fixtures::kBackstopMs));
    EXPECT_EQ(tasks->queueMessage(), item.queueMessage);
}

// A build configured without a download server has no feed: checks at
// start and from the menu leave a log line and show nothing.
class WithoutDownloadServer : public AutoUpdateServiceTest {
protected:
    WithoutDownloadServer() : AutoUpdateServiceTest(false) {}
};

TEST_F(WithoutDownloadServer, NoCheckAndNoBox)
{
    EXPECT_TRUE(settings->updatesService().isEmpty());
    start();
    EXPECT_TRUE(service->feedUrl().isEmpty());
    QSignalSpy errorsShown(service.get(), &AutoUpdateService::errorMessage);
    QSignalSpy informationShown(service.get(), &AutoUpdateService::informationMessage);
    service->checkForUpdates(true);
    service->checkForUpdates(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(errorsShown.count(), 0);
    EXPECT_EQ(informationShown.count(), 0);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(guitest::takeWarnings(QStringLiteral("Please set feed URL")), 2);
}

}  // namespace
