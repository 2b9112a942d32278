#include "preview/web_engine_service.h"

#include "app/registry/service_manager.h"
#include "cloud/cloud_service.h"

WebEngineService::WebEngineService(QObject* parent) : QObject(parent)
{
    const ServiceManager* registry = ServiceManager::instance();
    cloudService_ = registry->get<CloudService>();
}
