#pragma once
// Registers services for one test and clears the registry at its end (the
// registry deletes them, the last registered first). As at the program's
// exit, they go only once work off the window's thread that may still reach
// them or read the test's files (a preview being made) has ended.

#include "app/framework/waiting_work.h"
#include "app/registry/service_manager.h"

namespace guitest {

class RegisteredServices {
public:
    RegisteredServices() = default;
    ~RegisteredServices()
    {
        waitingWorkEnded(kWaitingWorkBoundMs);
        ServiceManager::instance()->clear();
    }
    RegisteredServices(const RegisteredServices&) = delete;
    RegisteredServices& operator=(const RegisteredServices&) = delete;

    // A test that leaves such work waiting on purpose frees it before its
    // end; this bound only keeps a broken one from hanging the run.
    static constexpr int kWaitingWorkBoundMs = 60000;

    template <class T>
    T* add(T* service)
    {
        ServiceManager::instance()->registerService(service);
        return service;
    }
};

}  // namespace guitest
