#include "support/reports/report_service.h"

#include "app/identity/namespace.h"
#include "app/messages/error_service.h"
#include "app/pages/page_history_service.h"
#include "app/registry/service_manager.h"
#include "cloud/cloud_service.h"
#include "tasks/render_service.h"
#include "tasks/tasks_service.h"

ReportService::ReportService(QObject* parent) : QObject(parent)
{
    const ServiceManager* registry = ServiceManager::instance();
    namespace_ = registry->get<Namespace>();
    tasksService_ = registry->get<TasksService>();
    cloudService_ = registry->get<CloudService>();
    pageHistoryService_ = registry->get<PageHistoryService>();
    renderService_ = registry->get<RenderService>();
    errorService_ = registry->get<ErrorService>();
}
