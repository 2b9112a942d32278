#include "sources/crs/crsdex_service.h"

#include "app/registry/service_manager.h"
#include "cloud/cloud_service.h"

CrsdexService::CrsdexService(QObject* parent) : QObject(parent)
{
    const ServiceManager* registry = ServiceManager::instance();
    cloudService_ = registry->get<CloudService>();
}
