#pragma once
// Registers services for one test and clears the registry at its end (the
// registry deletes them, the last registered first).

#include "app/registry/service_manager.h"

namespace guitest {

class RegisteredServices {
public:
    RegisteredServices() = default;
    ~RegisteredServices() { ServiceManager::instance()->clear(); }
    RegisteredServices(const RegisteredServices&) = delete;
    RegisteredServices& operator=(const RegisteredServices&) = delete;

    template <class T>
    T* add(T* service)
    {
        ServiceManager::instance()->registerService(service);
        return service;
    }
};

}  // namespace guitest
