/*
 * Brings up the program's services and hands them to QML. Global services are created and
 * registered first, then placeholders; only then are settings and tasks connected and initialised,
 * the tile server bound, and the QML types and context names set. The table of published objects,
 * keyed by context name, carries the results from creation to the last step.
 */
#include "app/loader/service_loader.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHostAddress>
#include <QQmlContext>
#include <QQmlEngine>

#include "app/registry/service_manager.h"
#include "app/settings/settings_service.h"
#include "app/utils/temp_folders.h"
#include "job/tiling_job.h"
#include "preview/page/map_page_documents.h"
#include "preview/server/tile_server.h"
#include "tasks/settings_connection.h"
#include "tasks/task.h"
#include "tasks/tasks_service.h"

ServiceLoader::ServiceLoader(QObject* parent) : QObject(parent) {}

// The factories were given the application object as parent, not this loader, so the registry has
// to be cleared explicitly.
ServiceLoader::~ServiceLoader() { ServiceManager::instance()->clear(); }

void ServiceLoader::registerServices(QQmlEngine* engine)
{
    registerServices(engine, globalServiceRows());
}

void ServiceLoader::registerServices(QQmlEngine* engine, const std::vector<ServiceRow>& services)
{
    Published published;
    createServices(services, published);
    createPlaceholders(published);
    finishSetUp();
    if (TileServer* server = ServiceManager::instance()->get<TileServer>())
        listenTileServer(server);
    registerQmlTypes();
    setRootContext(engine, published);
}

void ServiceLoader::createServices(const std::vector<ServiceRow>& rows, Published& published)
{
    ServiceManager* registry = ServiceManager::instance();
    for (const ServiceRow& row : rows) {
        // Each service is registered before the next is created, so a later constructor can look
        // up the earlier ones.
        QObject* service = row.create(QCoreApplication::instance());
        registry->registerService(service);
        published.insert(QLatin1String(row.contextName), service);
        if (row.number == gdalAfterService) {
            ErrorInfo error;
            initGdalEnvironment(&error);
        }
    }
}

void ServiceLoader::createPlaceholders(Published& published)
{
    // Placeholders are published to QML but not registered here.
    for (const ServiceRow& row : placeholderRows())
        published.insert(QLatin1String(row.contextName), row.create(QCoreApplication::instance()));
}

void ServiceLoader::finishSetUp()
{
    const ServiceManager* registry = ServiceManager::instance();
    SettingsService* settings = registry->get<SettingsService>();
    TasksService* tasks = registry->get<TasksService>();
    // Connected before initialize() runs, so whatever it signals finds the connection in place.
    if (settings && tasks) connectSettingsToTasks(*settings, *tasks);
    if (settings) settings->initialize();
    if (tasks) tasks->initServices();
}

quint16 ServiceLoader::listenTileServer(TileServer* server, quint16 first)
{
    for (quint16 port = first;; ++port) {
        server->setPort(port);
        if (server->listen(QHostAddress::LocalHost, port)) return port;
        qWarning().noquote() << QStringLiteral("Couldn't bind TileServer to port %1").arg(port);
        // Tested after the attempt, so 65534 is still tried, and the 16-bit port cannot wrap round
        // to 0. With 30000 taken, the next try is 30001.
        if (port >= 65534) return 0;
    }
}

void ServiceLoader::registerQmlTypes()
{
    for (const QmlTypeRow& row : qmlTypeRows()) row.registerType();
    registerMapPageTypes();
    qRegisterMetaType<Task::Workflow>("Task::Workflow");
}

void ServiceLoader::setRootContext(QQmlEngine* engine, const Published& published)
{
    QQmlContext* context = engine->rootContext();
    for (const QString& name : rootContextNames()) {
        // The one name that stands for a text instead of an object. A name without a published
        // object is set to a null pointer.
        if (name == QLatin1String("licenseAgreement"))
            context->setContextProperty(name, Utils::readFile(QStringLiteral(":/License/LICENSE.txt")));
        else
            context->setContextProperty(name, published.value(name));
    }
}
