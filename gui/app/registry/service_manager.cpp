/*
 * Keeps the list of services in the order of registration and empties it from the end, either on
 * clear() or when the registry itself is destroyed.
 */
#include "app/registry/service_manager.h"

ServiceManager* ServiceManager::instance()
{
    static ServiceManager registry;
    return &registry;
}

ServiceManager::~ServiceManager()
{
    clear();
}

void ServiceManager::registerService(QObject* service)
{
    services_.append(service);
}

void ServiceManager::clear()
{
    // The list is tested afresh in each round, so a service's destructor may look up or even
    // register others meanwhile.
    while (!services_.isEmpty()) {
        QObject* last = services_.takeLast();
        delete last;
    }
}

void ServiceManager::warnNotRegistered(const char* className)
{
    qWarning().noquote() << QStringLiteral("Service %1 not registered in ServiceManager")
                                .arg(QLatin1String(className));
}
