#include "sources/crs/utm_service.h"

#include "app/messages/error_service.h"
#include "app/registry/service_manager.h"

UTMService::UTMService(QObject* parent) : QObject(parent)
{
    const ServiceManager* registry = ServiceManager::instance();
    errorService_ = registry->get<ErrorService>();
}
