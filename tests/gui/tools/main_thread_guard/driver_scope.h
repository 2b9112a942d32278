#pragma once
// While a DriverFileScope lives, the main-thread guard (when it is
// preloaded) leaves the calls of the window's thread alone: a walk's driver
// works on the program's own thread, and its checks and pictures are not
// the program's. Without the guard it does nothing.

#include <dlfcn.h>

class DriverFileScope {
public:
    DriverFileScope() { call("velmora_guard_driver_enter"); }
    ~DriverFileScope() { call("velmora_guard_driver_leave"); }
    DriverFileScope(const DriverFileScope&) = delete;
    DriverFileScope& operator=(const DriverFileScope&) = delete;

private:
    static void call(const char* name)
    {
        if (auto* function = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, name))) function();
    }
};
