#include "cloud/cloud_service.h"

#include "app/identity/namespace.h"
#include "app/messages/error_service.h"
#include "app/registry/service_manager.h"
#include "app/settings/settings_service.h"

CloudService::CloudService(QObject* parent) : QObject(parent)
{
    const ServiceManager* registry = ServiceManager::instance();
    namespace_ = registry->get<Namespace>();
    settingsService_ = registry->get<SettingsService>();
    errorService_ = registry->get<ErrorService>();
}
