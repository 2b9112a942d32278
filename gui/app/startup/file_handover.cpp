/*
 * Turns program arguments or a system request into URLs and gives them to the active task's
 * sources. Every route ends in handOverFiles, which looks its services up at each call and does
 * without a missing one, so calls belong after the services are registered.
 */
#include "app/startup/file_handover.h"

#include <QFileInfo>

#include "app/registry/service_manager.h"
#include "sources/inputs/list/source_service.h"
#include "support/analytics_service.h"
#include "tasks/task.h"
#include "tasks/tasks_service.h"

QList<QUrl> commandLineFileUrls(const QStringList& arguments)
{
    for (const QString& argument : arguments.mid(1)) {
        // A relative argument is resolved against the current folder.
        const QFileInfo file(argument);
        if (file.exists()) return {QUrl::fromLocalFile(file.absoluteFilePath())};
    }
    return {};
}

void handOverFiles(const QList<QUrl>& urls, const QString& screen)
{
    const ServiceManager* registry = ServiceManager::instance();
    if (AnalyticsService* analytics = registry->get<AnalyticsService>())
        analytics->sendScreen(screen, QString());
    const TasksService* tasks = registry->get<TasksService>();
    if (Task* task = tasks ? tasks->active() : nullptr) task->sources()->parseAndStart(urls, true);
}

void handOverCommandLineFiles(const QStringList& arguments)
{
    if (arguments.size() < 2) return;
    handOverFiles(commandLineFileUrls(arguments), QStringLiteral("add-file-args"));
}
