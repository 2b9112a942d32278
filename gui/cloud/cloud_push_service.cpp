#include "cloud/cloud_push_service.h"

#include "app/messages/error_service.h"
#include "app/registry/service_manager.h"
#include "app/settings/settings_service.h"
#include "cloud/cloud_service.h"
#include "support/analytics_service.h"
#include "support/link_service.h"
#include "tasks/tasks_service.h"

CloudPushService::CloudPushService(QObject* parent) : QObject(parent)
{
    const ServiceManager* registry = ServiceManager::instance();
    settingsService_ = registry->get<SettingsService>();
    analyticsService_ = registry->get<AnalyticsService>();
    tasksService_ = registry->get<TasksService>();
    linkService_ = registry->get<LinkService>();
    errorService_ = registry->get<ErrorService>();
    cloudService_ = registry->get<CloudService>();
}
