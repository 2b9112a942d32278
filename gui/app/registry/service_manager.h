#pragma once
// The registry of the program's global services: one object of each, found by
// type. The loader fills it in a fixed order at start-up and clears it at
// shutdown; the registry deletes what it holds, the last registered first.
// Main thread only (the instance itself is created thread-safely).

#include <QDebug>
#include <QList>
#include <QObject>

class ServiceManager {
public:
    static ServiceManager* instance();

    ServiceManager() = default;
    virtual ~ServiceManager();
    ServiceManager(const ServiceManager&) = delete;
    ServiceManager& operator=(const ServiceManager&) = delete;

    void registerService(QObject* service);

    // The first registered service that is a T (a subclass matches too), or
    // null with a warning naming T.
    template <class T>
    T* get() const
    {
        if (T* match = find<T>()) return match;
        warnNotRegistered(T::staticMetaObject.className());
        return nullptr;
    }

    // As get(), for callers that do without the service: null, no warning.
    template <class T>
    T* find() const
    {
        for (QObject* service : services_) {
            if (T* match = qobject_cast<T*>(service)) return match;
        }
        return nullptr;
    }

    // Deletes every service, the last registered first; each leaves the list
    // before it is deleted.
    void clear();

private:
    static void warnNotRegistered(const char* className);

    QList<QObject*> services_;
};
