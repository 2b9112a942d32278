// velmora-source-info [CALL]... [FILE]: opens FILE as an input of a task
// ("--standalone": outside the task's job), applies each "--CALL ARG..." in
// order through the Source and prints one JSON object: the Source's
// properties, "vectorSummary", "results" (one per call) and "messages" (as
// the program would have shown them). Exit 0 when FILE opened or none was
// given, 1 when it did not open, 2 on a wrong command line.

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>

#include <clocale>
#include <cstdio>

#include "app/identity/app_identity.h"
#include "app/identity/namespace.h"
#include "app/messages/error_service.h"
#include "app/registry/service_manager.h"
#include "app/settings/settings_service.h"
#include "job/tiling_job.h"
#include "sources/crs/srs_service.h"
#include "sources/crs/utm_service.h"
#include "sources/inputs/source/source.h"
#include "source_calls.h"
#include "source_report.h"
#include "guitestkit/message_recorder.h"
#include "tasks/task.h"
#include "tasks/tasks_service.h"

namespace {

// The settings of this run live in a folder of their own, so the tool never
// changes what the user's program keeps.
void useOwnSettingsFolder(const QTemporaryDir& folder)
{
    qputenv("XDG_CONFIG_HOME", (folder.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (folder.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CACHE_HOME", (folder.path() + QStringLiteral("/cache")).toUtf8());
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) qputenv("XDG_RUNTIME_DIR", folder.path().toUtf8());
}

void registerServices()
{
    ServiceManager* registry = ServiceManager::instance();
    registry->registerService(new TasksService);
    registry->registerService(new ErrorService);
    registry->registerService(new Namespace);
    registry->registerService(new SettingsService);
    registry->registerService(new SRSService);
    registry->registerService(new UTMService);
}

QJsonArray messageList(const QList<guitest::ShownMessage>& shown)
{
    QJsonArray messages;
    for (const guitest::ShownMessage& message : shown) {
        messages.append(QJsonObject{{QStringLiteral("type"), message.type},
                                    {QStringLiteral("title"), message.title},
                                    {QStringLiteral("text"), message.text}});
    }
    return messages;
}

int run(const QStringList& arguments)
{
    QString file;
    bool standalone = false;
    QString problem;
    const std::optional<std::vector<SourceCall>> calls = parseSourceCalls(arguments, &file, &standalone, &problem);
    if (!calls) {
        QTextStream(stderr) << "velmora-source-info: " << problem << '\n';
        return 2;
    }
    registerServices();
    guitest::MessageRecorder recorder(ServiceManager::instance()->get<ErrorService>());
    int status = 0;
    QJsonArray results;
    {
        Task task;
        auto* source = new Source(task.sources());
        if (!file.isEmpty() && !source->openFile(file, standalone)) status = 1;
        for (const SourceCall& call : *calls) results.append(runSourceCall(*source, call));
        QJsonObject report = describeSource(*source);
        report.insert(QStringLiteral("results"), results);
        report.insert(QStringLiteral("messages"), messageList(recorder.shown));
        QTextStream(stdout) << QJsonDocument(report).toJson(QJsonDocument::Indented);
    }
    ServiceManager::instance()->clear();
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settingsFolder;
    useOwnSettingsFolder(settingsFolder);
    QApplication application(argc, argv);
    QApplication::setOrganizationName(identity::organisationName);
    QApplication::setApplicationName(identity::productName);
    // Numbers in task files and GDAL texts are written in the C locale.
    std::setlocale(LC_NUMERIC, "C");
    ErrorInfo error;
    if (initGdalEnvironment(&error) != 0) {
        QTextStream(stderr) << "velmora-source-info: " << errorMessage(&error) << '\n';
        return 2;
    }
    return run(QApplication::arguments().mid(1));
}
