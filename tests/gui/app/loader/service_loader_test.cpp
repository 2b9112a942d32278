/*
 * Checks the tables that fix which services exist and in what order, then runs ServiceLoader
 * against a real QQmlEngine. Results are read back by two routes: the engine's root context, where
 * QML finds services by name, and ServiceManager::instance(), where C++ finds them by type. That
 * instance is shared by the tests, so each loader lives and dies within one test. The last test
 * calls the port search directly, without a loader.
 */
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTcpServer>

#include "app/framework/campaign_links.h"
#include "app/framework/common_exception.h"
#include "app/framework/usage_events.h"
#include "app/loader/service_loader.h"
#include "app/registry/service_manager.h"
#include "app/settings/settings_service.h"
#include "preview/server/tile_server.h"
#include "guitestkit/message_capture.h"
#include "tasks/task.h"
#include "tasks/tasks_service.h"
#include "tasks/tiler_service.h"

namespace {

// Reads one column of the table in row order, so a single comparison covers both the names and
// their sequence.
QStringList rowNames(const std::vector<ServiceRow>& rows, bool contextNames)
{
    QStringList names;
    for (const ServiceRow& row : rows)
        names.append(QLatin1String(contextNames ? row.contextName : row.className));
    return names;
}

TEST(ServiceLoader, TablesFollowTheFixedOrder)
{
    EXPECT_EQ(rowNames(globalServiceRows(), false),
              QString("TasksService ErrorService SettingsService Namespace AutoUpdateService "
                      "AnalyticsService LinkService TileServer RenderService CloudService "
                      "CrsdexService UTMService PageHistoryService CloudPushMaps "
                      "CloudPushService SRSService WebEngineService ReportService "
                      "RetinaDoubleValidator GeoreferencerService MenuService "
                      "ColorPickerService BasemapService").split(' '));
    // The numbers must run from 1 without gaps: the counter is raised before each comparison, so
    // the first row has to be 1, the second 2.
    int number = 0;
    for (const ServiceRow& row : globalServiceRows()) EXPECT_EQ(row.number, ++number);
    EXPECT_EQ(qmlTypeRows().size(), 45u);
    EXPECT_STREQ(qmlTypeRows().front().name, "SettingsService");
    EXPECT_STREQ(qmlTypeRows().back().name, "Task");
    const QStringList context = rootContextNames();
    EXPECT_EQ(context.size(), 39);
    // Positions count from 0, so these are entries 12, 13 and 14. The placeholders fill the rest
    // from entry 24, which makes 39 - 24 = 15 of them.
    EXPECT_EQ(context.mid(12, 3), QString("report licenseAgreement doubleValidator").split(' '));
    EXPECT_EQ(context.mid(24), rowNames(placeholderRows(), true));
    EXPECT_EQ(context.at(24), QStringLiteral("dummyOutputCoordinatesService"));
}

TEST(ServiceLoader, PublishesEveryServiceAndDeletesThemLastFirst)
{
    QQmlEngine engine;
    auto loader = std::make_unique<ServiceLoader>();
    loader->registerServices(&engine);
    // The first port may be busy on the machine running the test, which is no failure, so the
    // number of warnings is not checked.
    guitest::takeWarnings(QStringLiteral("Couldn't bind TileServer to port"));
    for (const QString& name : rootContextNames()) {
        const QVariant value = engine.rootContext()->contextProperty(name);
        EXPECT_TRUE(value.isValid()) << name.toStdString();
        // The licence is the one name here that holds no QObject; it is read as bytes below.
        if (name != QLatin1String("licenseAgreement")) {
            EXPECT_NE(value.value<QObject*>(), nullptr) << name.toStdString();
        }
    }
    EXPECT_FALSE(engine.rootContext()->contextProperty("licenseAgreement").toByteArray().isEmpty());
    const TileServer* server = ServiceManager::instance()->get<TileServer>();
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->serverAddress(), QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(server->serverPort(), server->port());
    EXPECT_GE(server->port(), ServiceLoader::firstTileServerPort);

    // The services below the support side find its analytics and links by
    // their interfaces, and the tasks follow the settings.
    EXPECT_NE(ServiceManager::instance()->find<UsageEvents>(), nullptr);
    EXPECT_NE(ServiceManager::instance()->find<CampaignLinks>(), nullptr);
    SettingsService* settings = ServiceManager::instance()->get<SettingsService>();
    TasksService* tasks = ServiceManager::instance()->get<TasksService>();
    ASSERT_TRUE(tasks->newTask());
    TilerService* edited = tasks->active()->tiler();
    // One above the setting makes the two values differ, so the equality below can only come from
    // the tiler reacting to defaultsReset.
    edited->setResampling(settings->resampling() + 1);
    emit settings->defaultsReset();
    EXPECT_EQ(edited->resampling(), settings->resampling());

    QStringList deleted;
    for (const ServiceRow& row : globalServiceRows()) {
        const QString name = QLatin1String(row.className);
        QObject* service = engine.rootContext()->contextProperty(row.contextName).value<QObject*>();
        // The name is captured by value because destroyed is emitted from the QObject destructor,
        // when the object can no longer tell its own class. The connections must be made before
        // the loader is reset.
        QObject::connect(service, &QObject::destroyed, [&deleted, name] { deleted.append(name); });
    }
    loader.reset();
    ASSERT_EQ(deleted.size(), 23);
    EXPECT_EQ(deleted.first(), QStringLiteral("BasemapService"));
    EXPECT_EQ(deleted.last(), QStringLiteral("TasksService"));
}

TEST(ServiceLoader, AThrowingConstructorLeavesTheEarlierServicesToTheLoader)
{
    // Row 1 is a real service and row 2 throws, so the loader is interrupted with exactly one
    // service already made.
    const std::vector<ServiceRow> rows{
        globalServiceRows().front(),
        {2, "Failing", "failing", [](QObject*) -> QObject* {
             throw CommonException(QStringLiteral("no service"));
         }}};
    QQmlEngine engine;
    // A QPointer turns null when its object is deleted, so it shows after the inner scope whether
    // the loader's destructor removed the service.
    QPointer<TasksService> tasks;
    {
        ServiceLoader loader;
        EXPECT_THROW(loader.registerServices(&engine, rows), CommonException);
        tasks = ServiceManager::instance()->get<TasksService>();
        EXPECT_NE(tasks, nullptr);
        EXPECT_FALSE(engine.rootContext()->contextProperty("tasks").isValid());
    }
    EXPECT_EQ(tasks, nullptr);
}

TEST(ServiceLoader, TheTileServerTakesTheNextPortWhenOneIsHeld)
{
    // The port after the held one must be free for the server to take it;
    // the neighbour of a port the system hands out may be another program's,
    // so the pair is chosen until it is (the probe lets it go at once).
    QTcpServer holder;
    quint16 held = 0;
    for (int tries = 0; tries < 100 && held == 0; ++tries) {
        ASSERT_TRUE(holder.listen(QHostAddress::LocalHost));
        QTcpServer probe;
        // The limit keeps the sum within 16 bits: 65535 + 1 would wrap to 0, which asks the system
        // for any port. If the system hands out 40000, the probe tries 40001; when that fails, the
        // holder closes so that it can listen again on the next try.
        if (holder.serverPort() < 65535 && probe.listen(QHostAddress::LocalHost, holder.serverPort() + 1))
            held = holder.serverPort();
        else
            holder.close();
    }
    ASSERT_NE(held, 0);
    TileServer server;
    // The holder is still listening, so the first attempt fails with one warning and the second
    // takes held + 1.
    EXPECT_EQ(ServiceLoader::listenTileServer(&server, held), held + 1);
    EXPECT_EQ(server.port(), held + 1);
    EXPECT_EQ(server.serverAddress(), QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(guitest::takeWarnings(QStringLiteral("Couldn't bind TileServer to port %1").arg(held)), 1);
}

}  // namespace
