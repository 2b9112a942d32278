#include "app/startup/gui_program.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

#include <QDebug>
#include <QMetaObject>
#include <QQmlApplicationEngine>
#include <QWebEngineUrlScheme>

#include "app/framework/common_exception.h"
#include "app/framework/waiting_work.h"
#include "app/identity/program_folder.h"
#include "app/loader/service_loader.h"
#include "app/registry/service_manager.h"
#include "app/startup/file_handover.h"
#include "app/startup/main_application.h"
#include "app/startup/quit_signals.h"
#include "app/startup/startup_steps.h"
#include "job/tiling_job.h"
#include "preview/server/gdal_url_scheme.h"
#include "preview/server/tile_server.h"
#include "render/platform/sqlite_value_limit.h"
#include "render/sqlite/named_store_bound.h"
#include "tasks/tasks_service.h"

namespace {

// The main window's quit sequence without its question; without a window
// the event loop simply ends.
void quitFromSignal(QQmlApplicationEngine& engine)
{
    const QList<QObject*> roots = engine.rootObjects();
    if (roots.isEmpty() || !QMetaObject::invokeMethod(roots.first(), "quitSequence",
                                                      Q_ARG(QVariant, QStringLiteral("quit")),
                                                      Q_ARG(QVariant, false)))
        QCoreApplication::quit();
}

// Longest wait at exit for the running task's worker to end (after a
// termination signal, the bound on quitting of quit_deadline.h ends the
// program sooner).
constexpr int kQuitWaitMs = 30000;

// The tasks and their jobs go only once the running worker has ended; one
// that does not end in time leaves the program at once, without teardown,
// so that no job is freed under a live thread.
void endRunningTaskOrExit()
{
    TasksService* tasks = ServiceManager::instance()->get<TasksService>();
    if (!tasks) return;
    tasks->cancelProcessing(true);
    if (tasks->waitForRunningTask(kQuitWaitMs)) return;
    std::fflush(nullptr);
    std::_Exit(1);
}

// Longest wait at exit for work that may wait on a file for good (a task's
// loading in the open of a file, a tile set being opened off the window's
// thread) and still reach the services when it ends.
constexpr int kWaitingWorkMs = 3000;

// The services go only once no such work runs; when some still runs, the
// program leaves without teardown, so that the work never meets a freed
// service. Settings are written as they change; nothing waits to be saved.
void endWaitingWorkOrExit(int result)
{
    if (TasksService* tasks = ServiceManager::instance()->get<TasksService>()) tasks->stopLoading();
    // A preview read that waits holds what it reads: it is counted too.
    if (TileServer* server = ServiceManager::instance()->get<TileServer>()) server->retireSources();
    if (waitingWorkEnded(kWaitingWorkMs)) return;
    qWarning("Work that waits on a file did not end in time; the program ends without releasing its services.");
    std::fflush(nullptr);
    std::_Exit(result);
}

// Everything from the services to the end of the event loop; the engine
// goes before the loader, which deletes the services, the last first.
int runWithServices(MainApplication& application,
                    const std::function<void(QQmlApplicationEngine&)>& started)
{
    auto loader = std::make_unique<ServiceLoader>();
    auto engine = std::make_unique<QQmlApplicationEngine>();
    try {
        loader->registerServices(engine.get());
    } catch (const CommonException& error) {
        std::cerr << error.what() << '\n';
        engine.reset();
        loader.reset();
        return -1;
    }
    startup::setUpWebProfile();
    startup::sendStartEvent();
    startup::loadUserInterface(*engine);
    handOverCommandLineFiles(QCoreApplication::arguments());
    if (started) started(*engine);
    QuitSignals quitSignals([&engine] { quitFromSignal(*engine); });
    const int result = application.exec();
    endRunningTaskOrExit();
    endWaitingWorkOrExit(result);
    engine.reset();
    loader.reset();
    return result;
}

}  // namespace

int runGuiProgram(int argc, char** argv) { return runGuiProgram(argc, argv, nullptr); }

int runGuiProgram(int argc, char** argv, const std::function<void(QQmlApplicationEngine&)>& started)
{
    // Every SQLite connection gets the value limit, Qt's SQLite driver's
    // too: the services made before GDAL's environment may open some.
    limitSqliteValueLength();
    // Every job of this program follows the graphical program's rules (no
    // "-o" needed, missing inputs skipped, GeoPackage by default); set
    // before the services make the first job.
    setGraphicalFrontEnd(true);
    // GDAL reads a tile set's description whole: every file it opens for
    // this program (an input, a VRT's source, a watermark, a cutline) is
    // asked first.
    installInputCheck(checkNamedStoreDescriptionBound);
    startup::setQtEnvironment();
    startup::initialiseWebEngine();
    startup::setWebEngineFlags();
    const std::unique_ptr<QWebEngineUrlScheme> qrcScheme = startup::registerQrcScheme();
    startup::useCNumbers();
    registerGdalUrlScheme();
    MainApplication application(argc, argv);
    // The program's own folder (the updater and the fonts lie beside it) is
    // found now, once, while it is surely the one the program started from.
    if (const ProgramFolder& folder = programFolder(); folder.path.isEmpty()) qWarning().noquote() << folder.problem;
    startup::useCNumbers();
    startup::setApplicationIdentity();
    const QStringList installedFamilies = QFontDatabase::families();
    startup::addResourceFonts(installedFamilies);
    startup::setWindowIcon(application);
    startup::applyTlsDefaults();
    return runWithServices(application, started);
}
