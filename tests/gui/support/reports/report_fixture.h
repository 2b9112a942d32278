#pragma once
// The report service with the services it finds, registered as the loader
// does (a real task queue, a cloud account the test signs in by hand), the
// cloud site on a loopback support endpoint that checks signatures with the
// program's default key, and every message recorded and answered.

#include <gdal_priv.h>

#include <memory>
#include <string>

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/identity/app_identity.h"
#include "app/identity/namespace.h"
#include "app/messages/error_service.h"
#include "app/pages/page_history_service.h"
#include "app/settings/settings_service.h"
#include "fakes/recording_analytics.h"
#include "fakes/recording_cloud.h"
#include "fakes/recording_cloud_push.h"
#include "preview/server/tile_server.h"
#include "testkit/backstop.h"
#include "testkit/gui/support_endpoint.h"
#include "guitestkit/message_capture.h"
#include "guitestkit/message_recorder.h"
#include "guitestkit/registered_services.h"
#include "guitestkit/slow_read_gate.h"
#include "sources/inputs/list/source_service.h"
#include "sources/inputs/source/source.h"
#include "support/reports/report_service.h"
#include "tasks/render_service.h"
#include "tasks/task.h"
#include "tasks/tasks_service.h"
#include "testkit/backstop.h"

namespace guitest {

// A cloud account with an e-mail and a token, signed in or out by the test.
class AccountCloud : public fakes::RecordingCloudService {
public:
    // Signed in (or out) with the account's e-mail and token in place, as a
    // finished sign-in leaves them.
    void signIn(const QString& hostingKey, bool signedIn = true)
    {
        RecordingCloudService::signIn(hostingKey, signedIn);
        setEmail(signedIn ? mail : QString());
        setAuthToken(signedIn ? token : QString(), false);
    }

    QString mail = QStringLiteral("account@example.org");
    QString token = QStringLiteral("secret-token");
};

class ReportTest : public testing::Test {
protected:
    // The cloud site is the test endpoint's unless another is given.
    explicit ReportTest(const QString& cloudSite = {})
        : endpoint(QStringLiteral("6c1f3e0a-94b2-4d7e-8a53-2f1b9c0d7e46"),
                   QStringLiteral("cb62a19c2127eb6041f76e19b78f7a77029765869249564870b99de7a26ffdac"),
                   QStringLiteral("secret-token"))
    {
        QSettings(QSettings::NativeFormat, QSettings::UserScope, identity::organisationName, identity::productName)
            .setValue(QStringLiteral("services/cloudSite"), cloudSite.isEmpty() ? endpoint.origin() : cloudSite);
        tasks = services.add(new TasksService);
        errors = services.add(new ErrorService);
        services.add(new fakes::RecordingAnalyticsService);
        services.add(new Namespace);
        services.add(new SettingsService)->initialize();
        services.add(new TileServer);
        services.add(new RenderService);
        cloud = services.add(new AccountCloud);
        services.add(new fakes::RecordingCloudPushService);
        services.add(new PageHistoryService);
        tasks->initServices();
        messages = std::make_unique<MessageRecorder>(errors);
        report = services.add(new ReportService);
        report->setUserAgentSource([] { return QStringLiteral("TestAgent/1.0"); });
    }
    ~ReportTest() override { takeWarnings(QStringLiteral("not registered")); }

    // A form that passes every check.
    void fillForm(const QString& email = QStringLiteral("me@example.org"))
    {
        report->setProperty("title", QStringLiteral("Crash"));
        report->setProperty("message", QStringLiteral("It crashed."));
        report->setProperty("email", email);
    }

    // A filled form sent and refused with the server's `errors` answer (a
    // JSON object), its question to save a file answered: the three messages.
    QStringList submitRefused(const char* errors)
    {
        endpoint.script(fixtures::SupportEndpoint::ticketPath, fixtures::ScriptedReply::json(errors, 422));
        report->init();
        fillForm();
        report->submitReport();
        return shownAfter(3);
    }

    // A new task being edited with a 64x64 16-bit GeoTIFF input whose band 1 holds
    // exact statistics.
    Task* taskWithGeoTiff(const QString& name = QStringLiteral("world.tif"))
    {
        if (!tasks->active()) {
            EXPECT_TRUE(tasks->newTask());
        }
        const std::string path = (folder.path() + QLatin1Char('/') + name).toStdString();
        {
            GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
            GDALDatasetUniquePtr dataset(driver->Create(path.c_str(), 64, 64, 1, GDT_UInt16, nullptr));
            double transform[6] = {14.0, 0.01, 0, 50.0, 0, -0.01};
            dataset->SetGeoTransform(transform);
            OGRSpatialReference srs;
            srs.importFromEPSG(4326);
            dataset->SetSpatialRef(&srs);
            dataset->GetRasterBand(1)->SetStatistics(1, 200, 42.5, 3.25);
        }
        EXPECT_TRUE(tasks->active()->sources()->insertInputSource(QString::fromStdString(path), true));
        return tasks->active();
    }

    // Turns the event loop until the condition holds (the test kit's
    // backstop at most).
    template <class Condition>
    bool turnUntil(Condition condition)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > fixtures::kBackstopMs) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    // The report text of the i-th ticket the endpoint received, line ends
    // as sent ("<br>").
    QString sentText(int i) const
    {
        return QJsonDocument::fromJson(endpoint.received()[i].request.body)
            .object()
            .value(QStringLiteral("body"))
            .toString();
    }

    // The texts shown once `count` messages were.
    QStringList shownAfter(int count)
    {
        turnUntil([&] { return messages->shown.size() >= count; });
        return messages->takeTexts();
    }

    QTemporaryDir folder;
    fixtures::SupportEndpoint endpoint;
    RegisteredServices services;
    TasksService* tasks = nullptr;
    ErrorService* errors = nullptr;
    AccountCloud* cloud = nullptr;
    std::unique_ptr<MessageRecorder> messages;
    ReportService* report = nullptr;
};

// A task with the GeoTIFF and an input of the tests' slow driver whose gate
// is closed once both are listed: its open and reads then wait, as those of
// a file on a share that stopped answering would.
class HeldInputReportTest : public ReportTest {
protected:
    static void SetUpTestSuite() { loadSlowReadDriver(); }

    void SetUp() override
    {
        taskWithGeoTiff();
        const std::string held = (folder.path() + QStringLiteral("/held.slowread")).toStdString();
        writeGatedRaster(held, 64, 64, gate);
        SourceService* list = tasks->active()->sources();
        ASSERT_TRUE(list->insertInputSource(QString::fromStdString(held), true));
        ASSERT_TRUE(turnUntil([list] {
            for (Source* source : list->sources())
                if (source->previewLoading()) return false;
            return true;
        }));
        gate.close();
        report->init();
        for (int row = 0; row < report->rows(); ++row)
            if (report->index(row).data().toString() == QStringLiteral("held.slowread")) heldRow = row;
        ASSERT_GE(heldRow, 0);
    }

    // The driver reads the gate's path up to its first blank: a folder
    // without one (the test folder is named after the program).
    QTemporaryDir gateFolder{QDir::tempPath() + QStringLiteral("/velmora-report-gate-XXXXXX")};
    SlowReadGate gate{(gateFolder.path() + QStringLiteral("/gate")).toStdString()};
    int heldRow = -1;
};

}  // namespace guitest
