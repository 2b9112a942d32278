#include "sources/georef/georeferencer_service.h"

#include "app/identity/namespace.h"
#include "app/messages/error_service.h"
#include "app/registry/service_manager.h"
#include "app/settings/settings_service.h"
#include "cloud/cloud_service.h"

GeoreferencerService::GeoreferencerService(QObject* parent) : JSInjectable(parent)
{
    const ServiceManager* registry = ServiceManager::instance();
    namespace_ = registry->get<Namespace>();
    cloudService_ = registry->get<CloudService>();
    errorService_ = registry->get<ErrorService>();
    settingsService_ = registry->get<SettingsService>();
}
