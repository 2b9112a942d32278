/*
 * Finds an object's task by walking up its QObject parents, starting at the object itself, and
 * looks the task queue up anew on each call.
 */
#include "sources/task/source_task.h"

#include "app/registry/service_manager.h"

SourceTask* owningSourceTask(const QObject* object)
{
    for (QObject* at = const_cast<QObject*>(object); at; at = at->parent()) {
        if (auto* task = qobject_cast<SourceTask*>(at)) return task;
    }
    return nullptr;
}

SourceTaskQueue* sourceTaskQueue()
{
    if (auto* queue = ServiceManager::instance()->find<SourceTaskQueue>()) return queue;
    qWarning("Service SourceTaskQueue not registered in ServiceManager");
    return nullptr;
}
