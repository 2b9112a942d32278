/*
 * Looks up four services in the registry once, at construction, and keeps them as plain pointers
 * that this class never deletes; a service registered later is not picked up.
 */
#include "preview/basemap_service.h"

#include "app/messages/error_service.h"
#include "app/registry/service_manager.h"
#include "app/settings/settings_service.h"
#include "cloud/cloud_service.h"
#include "support/analytics_service.h"

BasemapService::BasemapService(QObject* parent) : QObject(parent)
{
    const ServiceManager* registry = ServiceManager::instance();
    settingsService_ = registry->get<SettingsService>();
    analyticsService_ = registry->get<AnalyticsService>();
    errorService_ = registry->get<ErrorService>();
    cloudService_ = registry->get<CloudService>();
}
