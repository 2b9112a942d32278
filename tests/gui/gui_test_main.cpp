#include <gtest/gtest.h>

#include <optional>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include "app/framework/waiting_work.h"
#include "app/identity/app_identity.h"
#include "app/startup/main_application.h"
#include "job/tiling_job.h"
#include "preview/server/gdal_url_scheme.h"
#include "guitestkit/gui_environment.h"
#include "guitestkit/message_capture.h"

int main(int argc, char** argv)
{
    // Headless unless the caller chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A window torn down after its test would write GL's program cache into
    // that test's home once it is gone, making the folder again.
    qputenv("QT_DISABLE_SHADER_DISK_CACHE", "1");
    // Each test gets its own XDG folders; this one serves the start-up.
    std::optional<QTemporaryDir> runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        runtime.emplace(QDir::tempPath() + QStringLiteral("/velmora-gui-tests-XXXXXX"));
        if (runtime->isValid()) qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
    }
    testing::InitGoogleTest(&argc, argv);
    // The web-view tests (on a display) need the web engine set up before
    // the application object.
    if (!qEnvironmentVariableIsEmpty("VELMORA_WEB_VIEW_TEST")) {
        registerGdalUrlScheme();
        QtWebEngineQuick::initialize();
    }
    MainApplication application(argc, argv);
    MainApplication::setOrganizationName(identity::organisationName);
    MainApplication::setApplicationName(identity::productName);
    // The jobs follow the graphical program's rules, as in the program.
    setGraphicalFrontEnd(true);
    ErrorInfo error;
    if (initGdalEnvironment(&error) != 0) return 1;
    guitest::installMessageCapture();
    guitest::installPerTestEnvironment();
    const int result = RUN_ALL_TESTS();
    // A preview still being made on a thread of its own would meet GDAL's
    // and PROJ's globals going at exit.
    waitingWorkEnded(60000);
    return result;
}
