// velmora-engine-updater VERSION ADDRESS [IGNORED]   installs VERSION from ADDRESS
// velmora-engine-updater VERSION -cleanup [OLD]       removes the old version, starts the new one

#include <csignal>

#include <QDebug>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QUrl>

#include "app/identity/app_identity.h"
#include "app/identity/program_folder.h"
#include "app/settings/service_address.h"
#include "download_folder.h"
#include "update_downloader.h"
#include "update_installer.h"
#include "updater_service.h"

namespace {

UpdaterService* serviceFor(int argc, char** argv, const QString& folder, QObject* parent)
{
    const QString version = QString::fromUtf8(argv[1]);
    const QString second = QString::fromUtf8(argv[2]);
    const bool cleanUp = second == QLatin1String("-cleanup");
    auto* service = new UpdaterService(cleanUp ? UpdaterService::CleanUpMode : UpdaterService::InstallMode, parent);
    service->installer()->setApplicationFolder(folder);
    service->setToVersion(version);
    if (cleanUp) {
        const QString oldUninstaller = argc == 4 ? QString::fromUtf8(argv[3]) : QString();
        service->setOldBinaryPath(oldUninstaller);
        qInfo().noquote() << QStringLiteral("Cleaning up after the update to %1 (old uninstaller: \"%2\")")
                                 .arg(service->toVersion(), oldUninstaller);
    } else {
        service->setDownloadUrl(second);
        service->downloader()->setStallTime(UpdateDownloader::configuredStallTime());
        qInfo().noquote() << QStringLiteral("Updating to %1 from %2")
                                 .arg(service->toVersion(), ServiceAddress::shown(QUrl(second, QUrl::TolerantMode)));
    }
    return service;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) return -1;
#ifdef SIGPIPE
    // The updater of a new installation inherits the old updater's output,
    // whose reader may be gone by the time it writes its log.
    std::signal(SIGPIPE, SIG_IGN);
#endif

    QGuiApplication application(argc, argv);
    // Where this updater lies, and so where the installations are, is known
    // once, before anything else; without it nothing is touched.
    const ProgramFolder folder = programFolder();
    if (folder.path.isEmpty()) {
        qCritical().noquote() << folder.problem;
        return 1;
    }
    QGuiApplication::setApplicationDisplayName(identity::productName);
    QGuiApplication::setApplicationName(QStringLiteral("Velmora Engine Updater"));
    QGuiApplication::setOrganizationName(identity::organisationName);
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/Platform/Icons/velmora.ico")));

    // Download folders of updaters that were killed go before this one makes its own.
    DownloadFolder::removeAbandoned();
    UpdaterService* service = serviceFor(argc, argv, folder.path, &application);

    QQmlApplicationEngine engine;
    qmlRegisterType<UpdaterService>("Velmora", 1, 0, "UpdaterService");
    engine.rootContext()->setContextProperty(QStringLiteral("updater"), service);
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreated, &application,
        [](QObject* root, const QUrl&) {
            if (!root) QCoreApplication::exit(-1);
        },
        Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/QML/Updater/MainWindow.qml")));
    return QGuiApplication::exec();
}
