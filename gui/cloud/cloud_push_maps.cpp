#include "cloud/cloud_push_maps.h"

#include "app/registry/service_manager.h"
#include "tasks/tasks_service.h"

CloudPushMaps::CloudPushMaps(QObject* parent) : QObject(parent)
{
    const ServiceManager* registry = ServiceManager::instance();
    tasksService_ = registry->get<TasksService>();
}
