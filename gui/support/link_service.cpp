#include "support/link_service.h"

#include "app/registry/service_manager.h"
#include "support/analytics_service.h"

LinkService::LinkService(QObject* parent) : QObject(parent)
{
    const ServiceManager* registry = ServiceManager::instance();
    analyticsService_ = registry->get<AnalyticsService>();
}
