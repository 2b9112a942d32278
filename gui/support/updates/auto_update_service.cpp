#include "support/updates/auto_update_service.h"

#include <QDebug>

#include "app/identity/namespace.h"
#include "app/registry/service_manager.h"
#include "app/settings/settings_service.h"
#include "tasks/tasks_service.h"

AutoUpdateService::AutoUpdateService(QObject* parent) : QObject(parent)
{
    const ServiceManager* registry = ServiceManager::instance();
    namespace_ = registry->get<Namespace>();
    settingsService_ = registry->get<SettingsService>();
    tasksService_ = registry->get<TasksService>();
}

void AutoUpdateService::checkForUpdates(bool silent)
{
    qInfo().nospace() << "stand-in AutoUpdateService::checkForUpdates(" << silent << ")";
}
