#include "tasks/render_service.h"

#include "app/messages/error_service.h"
#include "app/registry/service_manager.h"
#include "support/analytics_service.h"

RenderService::RenderService(QObject* parent) : QObject(parent)
{
    const ServiceManager* registry = ServiceManager::instance();
    analyticsService_ = registry->get<AnalyticsService>();
    errorService_ = registry->get<ErrorService>();
}
